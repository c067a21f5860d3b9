#pragma once

#include "vemux/Config/Config.h"
#include "vemux/GS/GSDisplayCircuits.h"
#include "vemux/GS/GSDrawContext.h"
#include "vemux/GS/GSGifTag.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/GSVertexRangeTracker.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class GSDumpBase;
class GSState;
struct GSFreezeData;
struct GSPrivilegedRegs;

// A register handler: packed handlers get a 16-byte PACKED quadword (data[0] bits 0-63, data[1]
// bits 64-127), register handlers a 64-bit register value.
using GSRegisterHandler = void (*)(GSState& gs, const uint64_t* data);
// A run handler takes a whole PACKED tag of STQ, RGBA, XYZF2 (or XYZ2) triplets: the first
// quadword and the quadword count, a positive multiple of 3.
using GSPackedRunHandler = void (*)(GSState& gs, const uint64_t* data, uint32_t qwords);

// The handler of unused table entries.
void GSNoOpHandler(GSState& gs, const uint64_t* data);
// The live run handler while no PRIM type's handlers are installed: the triplets' STQ and RGBA
// reach the current vertex and the positions do nothing, as when the same registers come one by
// one.
void GSIdleRunHandler(GSState& gs, const uint64_t* data, uint32_t qwords);

// The 32-byte queued vertex. The second half (X to FOG) is what a position write stores.
struct alignas(32) GSDrawVertex
{
  float S, T;
  uint8_t R, G, B, A;
  float Q;
  uint16_t X, Y;  // 12.4, XYOFFSET not subtracted
  uint32_t Z;
  uint16_t U, V;  // 10.4
  uint32_t FOG;   // F in bits 0-7
};
static_assert(sizeof(GSDrawVertex) == 32);

// The Q of a PACKED STQ as it is kept pending and stored into vertices, from its raw bits: zero
// becomes the smallest normal float and NaN the largest float, so that no division by Q sees
// either. Single STQ writes and runs of STQ, RGBA, XYZ triplets both take it.
inline uint32_t GSPendingQBits(uint32_t bits)
{
  if (bits == 0)
    return 0x00800000;
  if ((bits & 0x7F800000) == 0x7F800000 && (bits & 0x007FFFFF) != 0)
    return 0x7F7FFFFF;
  return bits;
}

struct GSAlignedFree
{
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using GSAlignedArray = std::unique_ptr<T[], GSAlignedFree>;

// The vertices of one draw slot. head is the first vertex of the primitive being built, tail one
// past the last stored vertex, next one past the last vertex an index names. The ring keeps the
// positions (X - OFX, Y - OFY, X - OFX, Y - OFY, 12.4) of the last four stored vertices, entry
// ring_counter % 4 being the next to write; centre is a triangle fan's first vertex.
struct GSVertexQueue
{
  GSAlignedArray<GSDrawVertex> buffer;
  GSAlignedArray<GSDrawVertex> second;  // same capacity; a rewrite's target, swapped in
  uint32_t head, tail, next, ring_counter;
  alignas(16) int32_t ring[4][4];
  alignas(16) int32_t centre[4];
};

// The 16-bit vertex indices of one draw slot.
struct GSIndexQueue
{
  GSAlignedArray<uint16_t> buffer;
  uint32_t count;
};

// What a draw slot keeps while another slot is being filled.
struct GSDrawSlot
{
  GSDrawEnvironment env;  // the live environment when the slot's draw started (draw buffering)
  int32_t context;        // CTXT of the slot's draw
  uint32_t dirty;         // GSDirtyRegs when the slot was left
  GSRect rect;            // draw rectangle when the slot was left
};

// Register groups written since the queued draw's state was taken, one bit each.
namespace GSDirtyRegs
{
constexpr uint32_t ALPHA = 1u << 0;
constexpr uint32_t CLAMP = 1u << 1;
constexpr uint32_t COLCLAMP = 1u << 2;
constexpr uint32_t DIMX = 1u << 3;
constexpr uint32_t DTHE = 1u << 4;
constexpr uint32_t FBA = 1u << 5;
constexpr uint32_t FOGCOL = 1u << 6;
constexpr uint32_t FRAME = 1u << 7;
constexpr uint32_t MIPTBP1 = 1u << 8;
constexpr uint32_t MIPTBP2 = 1u << 9;
constexpr uint32_t PABE = 1u << 10;
constexpr uint32_t PRIM = 1u << 11;
constexpr uint32_t SCANMSK = 1u << 12;
constexpr uint32_t SCISSOR = 1u << 13;
constexpr uint32_t TEST = 1u << 14;
constexpr uint32_t TEX0 = 1u << 15;
constexpr uint32_t TEX1 = 1u << 16;
constexpr uint32_t TEXA = 1u << 17;
constexpr uint32_t XYOFFSET = 1u << 18;
constexpr uint32_t ZBUF = 1u << 19;
} // namespace GSDirtyRegs

// Why a queued draw is drawn; flags.
namespace GSFlushReason
{
constexpr uint32_t UNKNOWN = 0x1;
constexpr uint32_t RESET = 0x2;
constexpr uint32_t CONTEXTCHANGE = 0x4;
constexpr uint32_t CLUTCHANGE = 0x8;
constexpr uint32_t GSTRANSFER = 0x10;
constexpr uint32_t UPLOADDIRTYTEX = 0x20;
constexpr uint32_t UPLOADDIRTYFRAME = 0x40;
constexpr uint32_t UPLOADDIRTYZBUF = 0x80;
constexpr uint32_t LOCALTOLOCALMOVE = 0x100;
constexpr uint32_t DOWNLOADFIFO = 0x200;
constexpr uint32_t SAVESTATE = 0x400;
constexpr uint32_t LOADSTATE = 0x800;
constexpr uint32_t AUTOFLUSH = 0x1000;
constexpr uint32_t VSYNC = 0x2000;
constexpr uint32_t GSREOPEN = 0x4000;
constexpr uint32_t VERTEXCOUNT = 0x8000;
} // namespace GSFlushReason

// Primitive class of each PRIM type: points 0, lines 1, triangles 2, sprites 3, invalid 7.
constexpr uint8_t kGSPrimClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};

// The image transfer in progress. x and y are the next pixel; start counts staged bytes already
// written to local memory, end the bytes staged (host to local) or handed out (local to host),
// total the size of the whole transfer (0 until first needed, never above the staging size).
struct GSTransferState
{
  int32_t x, y, w, h;
  int32_t start, end, total;
  GSRect rect;
  // Set as whole words: an empty initialiser leaves the registers' unnamed bits undefined, and
  // save states and dumps store these words.
  GIFRegBITBLTBUF blit{.U64 = 0};
  GIFRegTRXPOS pos{.U64 = 0};
  GIFRegTRXREG reg{.U64 = 0};
  uint8_t is_write;
  GSAlignedArray<uint8_t> transfer_staging;  // kGSTransferStagingSize bytes, 32-byte aligned

  // Brings counters restored from outside (save states, dumps) back inside the staging buffer:
  // 0 <= start <= end <= total <= the staging size. True when they already were.
  bool ClampRestored();
};

constexpr int32_t kGSTransferStagingSize = 0x400000;

// Size of the GS state block that save states, renderer re-creation and dumps carry.
constexpr int32_t kGSStateBlockSize = 0x4001FD;

enum GSTransferKind : uint32_t
{
  kGSTransferHostToLocal = 0,
  kGSTransferLocalToLocal = 1,
  kGSTransferClear = 3,
};

// One entry of the list of transfers since the last draw.
struct GSTransferRecord
{
  uint64_t blit;  // BITBLTBUF
  uint64_t draw;  // g_gs_draw_number when made or last merged
  GSRect rect;    // destination rectangle
  uint32_t kind;  // GSTransferKind
};

// The texels a draw can read: rect with exclusive ends; edges bit 0 the draw reaches or passes
// the left edge of the allowed region, 1 the top, 2 the right, 3 the bottom.
struct GSTexCoverage
{
  GSRect rect;
  uint8_t edges;
};

// Whether the primitives of a draw overlap one another.
enum GSPrimOverlap : uint32_t
{
  kGSPrimOverlapUnknown = 0,
  kGSPrimOverlapSome = 1,
  kGSPrimOverlapNone = 2,
};

// How a draw covers its rectangle: with gaps (or not shown to be without), sprites without gaps
// on a rectangle away from the origin, or the whole rectangle.
enum GSCoverageKind : uint32_t
{
  kGSCoverageGaps = 1,
  kGSCoverageSpritesWithoutGaps = 2,
  kGSCoverageFull = 3,
};

// Process-wide counters.
extern uint64_t g_gs_draw_number;          // draws dispatched
extern uint64_t g_gs_transfer_number;      // transfers written or moved
extern uint64_t g_gs_last_transfer_draw;   // draw number at the last upload start or move

// The GS register and primitive state machine. Every renderer derives from it; Draw hands it a
// queued draw. Everything runs on the GS owner thread.
//
// Vertex handler seam. The packet walker never decodes a position: the live entries 0x4, 0x5,
// 0xC, 0xD of packed_handlers and reg_handlers and the two live run handlers are copied from the
// per-PRIM tables (packed_vertex_handlers, reg_vertex_handlers, packed_run_*_handlers) by
// ApplyPrimHandlers at every PRIM write, PACKED tag with PRE and reset. The per-PRIM tables are
// filled by InstallVertexHandlers(auto_flush), which the vertex handler family defines together
// with the members declared under "Vertex handler family" below; the draw queue (FlushPending,
// FlushQueuedDraws, CompactDrawQueue, ReuseMatchingDrawSlot, GrowVertexStorage, FlushPendingWrite)
// is what those members call back into.
class alignas(32) GSState
{
public:
  GSState();
  virtual ~GSState();
  GSState(const GSState&) = delete;
  GSState& operator=(const GSState&) = delete;

  // Virtual operations, in slot order after the destructor.
  virtual bool IsCoverageAlphaSupported();
  virtual void ResetState(bool hardware_reset);
  virtual void OnOptionsChanged(const VemuxConfig::GraphicsOptions& old_options);
  // Draws the queued primitives of the current slot with active_env, prim and context.
  virtual void Draw() = 0;
  virtual void PurgeRendererCaches(bool sources, bool targets, bool hash_cache);
  virtual void ReadbackRendererCache();
  // Told before a transfer writes local memory in rect of the destination buffer of blit.
  virtual void OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect);
  // Told before local memory is read in rect of the source buffer of blit (clut: a CLUT load).
  virtual void OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut);
  virtual void WaitForRendering();
  virtual void MoveLocalToLocal();

  // Handler tables.
  void InstallRegisterHandlers();
  void ApplyPrimHandlers();
  void SelectContext();

  // GIF packets.
  void TransferPackets(const uint8_t* data, uint32_t qwords);
  void ResetGifPaths(uint32_t mask);

  // The PRIM write of a register, a PACKED descriptor or a tag's PRE.
  void WritePrim(uint64_t value);
  // Every change of a context's TEX0 ends here: CLUT load, flushes, store, dirty bit.
  void ApplyTex0(int ctx, GIFRegTEX0 value);
  // Sets or clears one dirty bit from whether the masked values differ.
  void SetDirty(uint32_t bit, uint64_t live, uint64_t queued, uint64_t mask);
  // True when the queued draw uses context ctx (so its context registers compare against it).
  bool DrawUsesContext(int ctx) const { return draw_env.PRIM.CTXT == static_cast<uint32_t>(ctx); }

  // Draw queue.
  void FlushPending(uint32_t reason);
  void FlushQueuedDraws(bool first_only, bool pass_reason, uint32_t reason);
  void DrawSlot(uint32_t reason);
  void CompactDrawQueue();
  void OpenNextDrawSlot();
  bool ReuseMatchingDrawSlot();
  void GrowVertexStorage();
  void EmitDraw();
  // Marks the CLUT dirty when a queued draw writes the blocks of the palette to load.
  void ClutDrawDirtyScan();

  // Image transfers.
  void StartTransfer();
  void WriteTransferData(const uint8_t* data, int len);
  void FlushPendingWrite();
  // Flushes the queued draws that use the area a transfer writes or reads: by default the area
  // the live registers describe, or that of the registers given.
  void CheckTransferOverlap(bool write, bool read);
  void CheckTransferOverlap(bool write, bool read, const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos,
                            const GIFRegTRXREG& reg);
  // Whether a local-to-host transfer is waiting to be read.
  bool FifoReadPending() const;
  void BeginFifoRead(int qwords);
  void ReadFifoBytes(uint8_t* dst, int len);
  void ReadFifo(uint8_t* dst, int qwords);
  bool ReadLocalTransferChecked(uint8_t* dst, uint32_t len, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg);
  void ReadLocalMemoryNow(uint8_t* dst, int qwords, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg);

  // Display circuits, from the privileged registers.
  GSDisplayMode DetectVideoMode() const;
  bool FieldsAlternate() const;
  float FieldRateHz() const;
  void RefreshDisplayCircuits();

  // Vertex handler family. Defined by the family's sources; every member is called by the
  // walker through the tables with the GSState and the register data.
  template <uint32_t Prim, bool NoKick, bool AutoFlush>
  static void PackedXYZFHandler(GSState& gs, const uint64_t* data);
  template <uint32_t Prim, bool NoKick, bool AutoFlush>
  static void PackedXYZHandler(GSState& gs, const uint64_t* data);
  template <uint32_t Prim, bool NoKick, bool AutoFlush>
  static void RegXYZFHandler(GSState& gs, const uint64_t* data);
  template <uint32_t Prim, bool NoKick, bool AutoFlush>
  static void RegXYZHandler(GSState& gs, const uint64_t* data);
  template <uint32_t Prim, bool AutoFlush>
  static void PackedRunXYZFHandler(GSState& gs, const uint64_t* data, uint32_t qwords);
  template <uint32_t Prim, bool AutoFlush>
  static void PackedRunXYZHandler(GSState& gs, const uint64_t* data, uint32_t qwords);
  // Fills packed_vertex_handlers, reg_vertex_handlers and the per-PRIM run tables for all eight
  // PRIM types; auto_flush picks the members with the auto-flush test for LINE to SPRITE.
  void InstallVertexHandlers(bool auto_flush);
  // The first step of every position write: closes the queued draw when registers that matter
  // to it changed (narrow: only a class change or XYOFFSET counts).
  void CheckStateChange(bool narrow);
  // The steps after a position is decoded into vertex: store it and assemble the primitive
  // (skip: store only, form no primitive).
  template <uint32_t Prim, bool NoKick, bool AutoFlush>
  void QueueVertex(bool skip);
  // Whether the primitive about to be queued reads what the queued draw writes.
  template <uint32_t Prim>
  bool AutoFlushTest();
  // Whether the dirty registers make the queued draw unusable for the next primitive; clears
  // the dirty set whenever it answers false.
  bool DrawStateChanged();
  // Draw buffering: whether a primitive of n vertices continuing in a reopened slot must first
  // draw the queue.
  bool PrimitiveNeedsNewDrawSlot(uint32_t n);

  // ---- Register handler family: members beyond the seam ----
  // The first primitive of a draw takes the draw's state: the general registers and the context
  // it draws with.
  void TakeDrawSnapshot();
  // The auto-flush test past its cheap gates, for the n-vertex primitive of the current vertex
  // and the buffer vertices others[0 .. n - 2]; sprites have their own.
  bool AutoFlushOverlap(uint32_t n, const GSDrawVertex* const* others);
  bool SpriteAutoFlushOverlap();
  // Narrow 8-bit texture sprites (the first two vertices of the buffer) or region wrap modes.
  bool AutoFlushT8SpriteExempt() const;
  // TEX0 of the current context for a mip level 0-6; another level logs and keeps TBP0 and TBW.
  GIFRegTEX0 MipLevelTex0(int level) const;
  // PRIM.AA1 on a draw of the line or triangle class.
  bool EdgeAntialiasActive() const;
  // Clamps perspective coordinates whose S/Q or T/Q reaches limits[0] or limits[1] in magnitude
  // (clamp_only: only on axes whose wrap mode clamps); the draw becomes unindexed.
  void RewriteLargeSt(const float limits[4], bool clamp_only);
  // The per-primitive rewrite under both renderers' range limits: the queued primitives become an
  // unindexed list in which each axis whose S/Q or T/Q is NaN, or (where considered) reaches
  // limits[axis] in magnitude, is replaced by that limit (0 when both signs reach it) times Q,
  // with Q 1 when both axes are replaced; a sprite divides by its second vertex's Q. The tracker's
  // texture range follows the new coordinates. `clamped`, when given, receives one flag per
  // primitive. False, with nothing changed, when there are too many indices to rewrite.
  bool ClampTextureCoordinates(const float limits[2], const bool considered[2], std::vector<uint8_t>* clamped);
  // Per-draw bounds of the queued vertices, refreshed before every renderer draw.
  GSVertexRangeTracker vertex_trace{*this};
  // ---- end of the register handler family's members ----

  // Handler tables.
  GSRegisterHandler packed_handlers[16];
  GSRegisterHandler packed_vertex_handlers[8][4];  // XYZF2, XYZF3, XYZ2, XYZ3
  GSRegisterHandler reg_handlers[256];
  GSRegisterHandler reg_vertex_handlers[8][4];     // XYZF2, XYZF3, XYZ2, XYZ3
  GSPackedRunHandler packed_run_xyzf_handler;
  GSPackedRunHandler packed_run_xyz_handler;
  GSPackedRunHandler packed_run_xyzf_handlers[8];
  GSPackedRunHandler packed_run_xyz_handlers[8];

  GSTransferState transfer;

  GSDrawVertex vertex;  // being assembled by the register handlers
  float q;              // Q of the last PACKED STQ
  alignas(16) int32_t xyoffset_pair[4];  // of the current context

  int32_t slot_count;
  int32_t current_slot;
  uint8_t slot_opened;
  uint32_t vertex_limit;  // vertex capacity minus 3
  GSVertexQueue vertex_queues[3];
  GSVertexQueue* vertex_queue;
  GSIndexQueue index_queues[3];
  GSIndexQueue* index_queue;
  GSVertexQueue scratch_vertices;
  GSIndexQueue scratch_indices;
  GSDrawSlot slots[3];

  GSGifPath gif_paths[4];
  GIFRegPRIM* prim;        // PRIM of env, or of draw_env while drawing
  GSPrivilegedRegs* regs;  // owned by the bridge object

  GSLocalMemory mem;
  GSDrawEnvironment env;       // live
  GSDrawEnvironment draw_env;  // of the queued draw
  GSDrawEnvironment backup_env;
  GSDrawEnvironment* active_env;
  GSDrawContext* context;
  GSRect draw_rect;
  uint8_t scissor_empty;

  uint8_t native_scale;
  uint8_t mipmap;
  uint8_t texflush_seen;
  uint8_t uv_from_packed;
  uint8_t clut_changed;
  uint8_t scanmask_used;
  uint32_t dirty;  // GSDirtyRegs
  int32_t draw_context;
  std::vector<GSTransferRecord> draw_transfers;
  GSPerfCounters perf[2];
  uint32_t flush_reason;  // GSFlushReason of the draw being drawn
  GSDisplayCircuits display;
  // The GS dump being recorded, or null: every walked packet and every FIFO read goes into it.
  std::unique_ptr<GSDumpBase> dump;

  // ---- State block, draw analysis and draw dumps --------------------------------------------
  // Defined in GSSaveState.cpp, GSDrawAnalysis.cpp, GSQuadTest.cpp, GSOverlapBatches.cpp,
  // GSGapFreeCoverage.cpp, GSQuadCorners.cpp and GSDrawDumps.cpp; renderers ask the analysis
  // queries from their Draw.


  // The state block (version 9, kGSStateBlockSize bytes): size_only stores the size. 0 on
  // success, -1 when the buffer is missing or too small.
  int SerializeState(GSFreezeData& data, bool size_only);
  // Loads a block of version 0 to 9; -1 (state untouched) for a missing, short, newer or
  // inconsistent block.
  int DeserializeState(const GSFreezeData* data);

  // Draw analysis, asked by the renderers about the draw being drawn (context, prim and
  // vertex_trace). The alpha range is computed once per draw into vertex_trace.alpha.
  void ComputeTextureCoverage(GSTexCoverage& out, GIFRegTEX0 tex0, GIFRegCLAMP clamp, bool linear,
                              bool clamp_to_size);
  // The values (u & mask) | fix takes for u in [u0, u1]: first and end (exclusive). True when
  // some u maps to another value.
  static bool RegionRepeatRange(uint32_t fix, uint32_t mask, int32_t u0, int32_t u1, int32_t& first, int32_t& end);
  // tex_min and tex_max: a known texture alpha range, or 0 and 500 to derive it from the format.
  void UpdateAlphaRange(int32_t tex_min, int32_t tex_max);
  void AlphaRangeAfterTest(uint32_t atst, int32_t aref);
  // True when the alpha test has one outcome for every pixel; its effect is then folded into
  // the frame and depth write masks.
  bool SimplifyAlphaTest(uint32_t& fbmask, uint32_t& zmask);
  bool NeedsCoverageFallback();
  bool ColorIsUniform() const;
  // True when blending cannot change what the draw writes.
  bool DrawIsOpaque();
  bool DrawUsesMipLevels() const;
  bool MipmappingInEffect() const;

  // Primitive shapes of the draw being drawn. The renderer sets renderer_rect and
  // renderer_rect_unclipped before it asks.
  // Whether the triangles pair up into quads (strict: in rows with 8-pixel gaps); cached.
  bool TrianglesFormQuads(bool strict);
  // Splits the primitives into batches without overlap inside a batch; limit (optional) stops
  // the walk after that many batches and returns how many there were.
  GSPrimOverlap BuildOverlapBatches(bool record_batches, bool record_rects, float scale, uint32_t* limit);
  GSPrimOverlap QuickPrimitiveOverlap(bool record_batches);
  bool SpritesCoverWithoutGaps();
  void ClassifyGapFreeCoverage();

  // A draw that is one rectangle (one sprite, or two triangles that make one): its corners a
  // (from the first triangle) and b, its screen rectangle in pixels and its texture rectangle in
  // texels (keep_orientation: the texture follows the corners, so a mirrored one keeps
  // left > right), and both snapped to the pixels the rectangle covers.
  bool QuadFromPrimitive(const GSDrawVertex* vertices, const uint16_t* indices, GSDrawVertex& a, GSDrawVertex& b);
  void RectAndTexRectOfQuad(const GSDrawVertex& a, const GSDrawVertex& b, GSRectF& rect, GSRectF& tex,
                            bool keep_orientation);
  static void SnapRectToPixelGrid(GSRectF& rect, GSRectF& tex, bool restore_orientation);

  // Draw dumps, written into the dump folder of the renderer kind for the draws and frames the
  // dump options select. A file that cannot be written is skipped without a message.
  bool DumpSelected() const;
  // Whether draw `draw` of frame `frame` is dumped (a dump folder is set and the selection takes it).
  bool DumpSelectedAt(int64_t draw, int64_t frame) const;
  std::string MakeDumpPath(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void WriteDrawDumpText(bool context_text, bool vertex_text, bool transfer_text);
  void DumpVertexText(const char* path) const;
  void DumpTransferListText(const char* path) const;
  void DumpTransferImages() const;
  // The source buffer of blit of a local-to-host read from (0, 0) to the far corner of rect.
  void DumpReadImage(const GIFRegBITBLTBUF& blit, const GSRect& rect) const;

  // Per-draw caches, cleared by EmitDraw before every draw.
  uint8_t quads_checked = 0, quads_checked_strict = 0;
  uint8_t quads = 0, quads_strict = 0;
  GSCoverageKind coverage_kind = kGSCoverageGaps;
  GSPrimOverlap prim_overlap = kGSPrimOverlapUnknown;
  GSRect renderer_rect{}, renderer_rect_unclipped{};
  std::vector<uint64_t> batch_sizes;  // primitives per batch
  std::vector<GSRect> batch_rects;    // pixel rectangle per batch

private:
  void TransferPacked(GSGifPath& path, const uint8_t*& p, uint32_t& n);
  void TransferRegList(GSGifPath& path, const uint8_t*& p, uint32_t& n);
  void TransferImage(GSGifPath& path, const uint8_t*& p, uint32_t& n);
  void ReadTag(GSGifPath& path, const uint8_t* p);
  void TakeSlotState(int slot);
  void SwitchToSlot(int slot);
  bool SlotMatchesLiveState(int slot) const;
  bool BlendedTrianglesMayOpenSlot() const;
  bool DrawOverlapsDisplay() const;
  void RecordTransfer(const GSRect& rect, uint32_t kind);
};
