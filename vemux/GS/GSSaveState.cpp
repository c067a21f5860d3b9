// The GS state block: registers, the vertex being assembled, the transfer in progress, local
// memory and the GIF path states in one flat little-endian block. Version 9 is written; versions
// 0 to 8 are still read.
#include "vemux/GS/GSState.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFreezeData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kVersion = 9;
// The eight reserved bytes after the vertex carry the staged bytes of an upload's pixel that the
// save cut (the staging buffer itself is not in the block).
constexpr size_t kCutPixelBytes = 8;
// Versions before 9 stop the transfer after x and y.
constexpr int32_t kOldBlockSize = 0x4001C0;
constexpr size_t kContextRegisters = 12;
// PRMODECONT to TRXREG as the block orders them; TRXREG is stored twice.
constexpr size_t kGeneralRegisters = 13;

std::array<uint64_t*, kGeneralRegisters> GeneralRegisters(GSDrawEnvironment& e)
{
  return {&e.PRMODECONT.U64, &e.TEXCLUT.U64,   &e.SCANMSK.U64, &e.TEXA.U64,   &e.FOGCOL.U64,
          &e.DIMX.U64,       &e.DTHE.U64,      &e.COLCLAMP.U64, &e.PABE.U64,  &e.BITBLTBUF.U64,
          &e.TRXDIR.U64,     &e.TRXPOS.U64,    &e.TRXREG.U64};
}

std::array<uint64_t*, kContextRegisters> ContextRegisters(GSDrawContext& c)
{
  return {&c.XYOFFSET.U64, &c.TEX0.U64,    &c.TEX1.U64, &c.CLAMP.U64, &c.MIPTBP1.U64, &c.MIPTBP2.U64,
          &c.SCISSOR.U64,  &c.ALPHA.U64,   &c.TEST.U64, &c.FBA.U64,   &c.FRAME.U64,   &c.ZBUF.U64};
}

// The parts of the queued vertex the block stores, each a run of adjacent members.
struct VertexPart
{
  size_t offset, size;
};
constexpr VertexPart kVertexParts[] = {
  {offsetof(GSDrawVertex, R), 8},    // RGBA and Q
  {offsetof(GSDrawVertex, S), 8},    // S, T
  {offsetof(GSDrawVertex, U), 4},    // U, V
  {offsetof(GSDrawVertex, FOG), 4},
  {offsetof(GSDrawVertex, X), 8},    // X, Y, Z
};
static_assert(offsetof(GSDrawVertex, Q) == offsetof(GSDrawVertex, R) + 4 &&
              offsetof(GSDrawVertex, T) == offsetof(GSDrawVertex, S) + 4 &&
              offsetof(GSDrawVertex, V) == offsetof(GSDrawVertex, U) + 2 &&
              offsetof(GSDrawVertex, Y) == offsetof(GSDrawVertex, X) + 2 &&
              offsetof(GSDrawVertex, Z) == offsetof(GSDrawVertex, X) + 4);

// Bytes of a block of the given version before 9 (later versions have the full size).
int32_t OldBlockSize(uint32_t version)
{
  int32_t size = kOldBlockSize;
  if (version < 7)
    size += 8 + 2 * 8;  // PRMODE after PRIM, and one more register after TEX1 in each context
  if (version < 5)
    size += 2 * 28;
  return size;
}

class BlockWriter
{
public:
  explicit BlockWriter(uint8_t* p) : p_(p) {}
  template <typename T>
  void Put(const T& value)
  {
    Bytes(&value, sizeof(value));
  }
  void Bytes(const void* src, size_t size)
  {
    std::memcpy(p_, src, size);
    p_ += size;
  }
  void Skip(size_t size) { p_ += size; }

private:
  uint8_t* p_;
};

class BlockReader
{
public:
  explicit BlockReader(const uint8_t* p) : p_(p) {}
  template <typename T>
  T Get()
  {
    T value;
    Bytes(&value, sizeof(value));
    return value;
  }
  void Bytes(void* dst, size_t size)
  {
    std::memcpy(dst, p_, size);
    p_ += size;
  }
  const uint8_t* Take(size_t size)
  {
    const uint8_t* p = p_;
    p_ += size;
    return p;
  }
  void Skip(size_t size) { p_ += size; }

private:
  const uint8_t* p_;
};

struct SavedPath
{
  GIFPacketTag tag;
  uint32_t reg;
};

// A block read apart before anything of the state changes, so that a refused block leaves the
// state as it was.
struct SavedState
{
  uint64_t prim;
  uint64_t general[kGeneralRegisters];
  uint64_t contexts[2][kContextRegisters];
  uint8_t vertex[sizeof(GSDrawVertex)];
  uint8_t cut_pixel[kCutPixelBytes];
  GSTransferState transfer;
  bool full_transfer;
  const uint8_t* memory;
  SavedPath paths[4];
  float q;
};

void ReadBlock(const uint8_t* data, uint32_t version, SavedState& out)
{
  BlockReader r(data);
  r.Skip(4);
  out.prim = r.Get<uint64_t>();
  if (version < 7)
    r.Skip(8);
  for (uint64_t& reg : out.general)
    reg = r.Get<uint64_t>();
  // The second copy of TRXREG is the one kept.
  out.general[kGeneralRegisters - 1] = r.Get<uint64_t>();
  for (auto& context : out.contexts)
  {
    for (size_t i = 0; i < kContextRegisters; i++)
    {
      context[i] = r.Get<uint64_t>();
      if (i == 2 && version < 7)
        r.Skip(8);
    }
    if (version < 5)
      r.Skip(28);
  }
  std::memset(out.vertex, 0, sizeof(out.vertex));
  for (const VertexPart& part : kVertexParts)
    r.Bytes(out.vertex + part.offset, part.size);
  r.Bytes(out.cut_pixel, kCutPixelBytes);

  GSTransferState& t = out.transfer;
  t.x = r.Get<int32_t>();
  t.y = r.Get<int32_t>();
  out.full_transfer = version >= 9;
  if (out.full_transfer)
  {
    t.w = r.Get<int32_t>();
    t.h = r.Get<int32_t>();
    t.blit.U64 = r.Get<uint64_t>();
    t.pos.U64 = r.Get<uint64_t>();
    t.reg.U64 = r.Get<uint64_t>();
    t.rect = r.Get<GSRect>();
    t.total = r.Get<int32_t>();
    t.start = r.Get<int32_t>();
    t.end = r.Get<int32_t>();
    t.is_write = r.Get<uint8_t>();
  }
  out.memory = r.Take(kGSLocalMemorySize);
  for (SavedPath& path : out.paths)
  {
    r.Bytes(&path.tag, sizeof(path.tag));
    path.reg = r.Get<uint32_t>();
  }
  out.q = r.Get<float>();
}

// The area a transfer walks: the destination of an upload, the source of a read.
GSRect TransferArea(const GSTransferState& t)
{
  const int32_t left = static_cast<int32_t>(t.is_write ? t.pos.DSAX : t.pos.SSAX);
  const int32_t top = static_cast<int32_t>(t.is_write ? t.pos.DSAY : t.pos.SSAY);
  return {left, top, left + static_cast<int32_t>(t.reg.RRW), top + static_cast<int32_t>(t.reg.RRH)};
}

bool PositionInside(const GSTransferState& t, const GSRect& area)
{
  return t.x >= area.left && t.x <= area.right && t.y >= area.top && t.y <= area.bottom;
}

// A restored transfer goes on from where it stopped, so what it stored must be something a
// transfer can reach: a total beyond the staging buffer is cut to it, but counters outside
// start <= end <= total, or a position outside the transfer's area (the walk never leaves it),
// refuse the block.
bool TransferValid(GSTransferState& t)
{
  const int32_t start = t.start, end = t.end;
  t.ClampRestored();
  return t.start == start && t.end == end && PositionInside(t, TransferArea(t));
}

// The path's tag rebuilt from its live state: loop count, register count (16 stored as 0) and
// register list, the other bits as held.
GIFPacketTag RebuiltTag(const GSGifPath& path)
{
  GIFPacketTag tag;
  tag.U64[0] = path.tag;
  tag.U64[1] = 0;
  tag.NLOOP = path.nloop & 0x7FFF;
  tag.NREG = path.nreg & 0xF;
  for (uint32_t i = 0; i < 16; i++)
    tag.U64[1] |= uint64_t{path.regs[i] & 0xFu} << (4 * i);
  return tag;
}

} // namespace

int GSState::SerializeState(GSFreezeData& data, bool size_only)
{
  if (size_only)
  {
    data.size = kGSStateBlockSize;
    return 0;
  }
  if (!data.data || data.size < kGSStateBlockSize)
    return -1;

  // Pending image data and queued draws reach local memory first.
  FlushPending(GSFlushReason::SAVESTATE);
  if (g_gs_active_options.UserHacks_ReadTCOnClose)
    ReadbackRendererCache();

  BlockWriter w(data.data);
  w.Put(kVersion);
  w.Put(env.PRIM.U64);
  for (const uint64_t* reg : GeneralRegisters(env))
    w.Put(*reg);
  w.Put(env.TRXREG.U64);
  for (GSDrawContext& context : env.CTXT)
  {
    for (const uint64_t* reg : ContextRegisters(context))
      w.Put(*reg);
  }
  const uint8_t* v = reinterpret_cast<const uint8_t*>(&vertex);
  for (const VertexPart& part : kVertexParts)
    w.Bytes(v + part.offset, part.size);
  const GSTransferState& t = transfer;
  // Staged data are written out as whole pixels, so at most the bytes of one pixel are left.
  uint8_t cut_pixel[kCutPixelBytes] = {};
  if (t.is_write && t.end - t.start > 0 && t.end - t.start <= static_cast<int32_t>(kCutPixelBytes))
    std::memcpy(cut_pixel, t.transfer_staging.get() + t.start, static_cast<size_t>(t.end - t.start));
  w.Bytes(cut_pixel, kCutPixelBytes);

  for (const int32_t value : {t.x, t.y, t.w, t.h})
    w.Put(value);
  w.Put(t.blit.U64);
  w.Put(t.pos.U64);
  w.Put(t.reg.U64);
  w.Put(t.rect);
  for (const int32_t value : {t.total, t.start, t.end})
    w.Put(value);
  w.Put(t.is_write);
  w.Bytes(mem.storage, kGSLocalMemorySize);

  for (GSGifPath& path : gif_paths)
  {
    const GIFPacketTag tag = RebuiltTag(path);
    path.tag = tag.U64[0];
    w.Put(tag);
    w.Put(path.reg);
  }
  w.Put(q);
  return 0;
}

int GSState::DeserializeState(const GSFreezeData* data)
{
  if (!data || !data->data || data->size < 4)
    return -1;
  uint32_t version;
  std::memcpy(&version, data->data, sizeof(version));
  if (data->size < (version >= kVersion ? kGSStateBlockSize : OldBlockSize(version)))
    return -1;
  if (version > kVersion)
  {
    LogError("GS: Savestate version is incompatible.  Load aborted.");
    return -1;
  }

  SavedState saved;
  ReadBlock(data->data, version, saved);
  if (saved.full_transfer && !TransferValid(saved.transfer))
    return -1;

  FlushPending(GSFlushReason::LOADSTATE);
  ResetState(true);

  env.PRIM.U64 = saved.prim;
  const auto general = GeneralRegisters(env);
  for (size_t i = 0; i < kGeneralRegisters; i++)
    *general[i] = saved.general[i];
  for (int c = 0; c < 2; c++)
  {
    const auto regs_of_context = ContextRegisters(env.CTXT[c]);
    for (size_t i = 0; i < kContextRegisters; i++)
      *regs_of_context[i] = saved.contexts[c][i];
    // OFX and OFY are 16 bits each.
    env.CTXT[c].XYOFFSET.U64 &= 0x0000FFFF0000FFFFull;
  }
  uint8_t* v = reinterpret_cast<uint8_t*>(&vertex);
  for (const VertexPart& part : kVertexParts)
    std::memcpy(v + part.offset, saved.vertex + part.offset, part.size);

  GSTransferState& t = transfer;
  t.x = saved.transfer.x;
  t.y = saved.transfer.y;
  if (saved.full_transfer)
  {
    // Size and area are what the register copies give; the block's own fields are not trusted,
    // as the sizes and edges computed from them must not overflow.
    t.blit = saved.transfer.blit;
    t.pos = saved.transfer.pos;
    t.reg = saved.transfer.reg;
    t.w = static_cast<int32_t>(t.reg.RRW);
    t.h = static_cast<int32_t>(t.reg.RRH);
    t.is_write = saved.transfer.is_write;
    t.rect = TransferArea(t);
    t.total = saved.transfer.total;
    t.start = saved.transfer.start;
    t.end = saved.transfer.end;
    // The block holds the bytes of a cut pixel, no more staged data than that: more staged
    // bytes come back as zeros, so that the data still to come land in their places.
    if (t.is_write && t.end - t.start > 0)
    {
      const size_t staged = static_cast<size_t>(t.end - t.start);
      std::memset(t.transfer_staging.get() + t.start, 0, staged);
      if (staged <= kCutPixelBytes)
        std::memcpy(t.transfer_staging.get() + t.start, saved.cut_pixel, staged);
    }
  }
  else
  {
    // Older blocks keep only the position: the rest becomes a fresh host-to-local transfer.
    t.w = static_cast<int32_t>(env.TRXREG.RRW);
    t.h = static_cast<int32_t>(env.TRXREG.RRH);
    t.blit = env.BITBLTBUF;
    t.pos = env.TRXPOS;
    t.reg = env.TRXREG;
    t.start = t.end = t.total = 0;
    t.is_write = 1;
    t.rect = TransferArea(t);
    // These blocks keep no area of their own; a position left by an earlier transfer is brought
    // into the rebuilt one.
    t.x = std::clamp(t.x, t.rect.left, t.rect.right);
    t.y = std::clamp(t.y, t.rect.top, t.rect.bottom);
  }

  std::memcpy(mem.storage, saved.memory, kGSLocalMemorySize);

  for (int i = 0; i < 4; i++)
  {
    GSGifPath& path = gif_paths[i];
    const SavedPath& stored = saved.paths[i];
    const uint32_t listed = stored.tag.NREG ? static_cast<uint32_t>(stored.tag.NREG) : 16;
    path.reg = stored.reg;
    if (GSDecodeGifTag(path, stored.tag) && stored.reg < listed)
    {
      // A path saved inside a loop goes on at its next register. A list of repeated triplets
      // walks as loops of three, so the triplets already done count as loops.
      path.reg = stored.reg % path.nreg;
      path.nloop -= stored.reg / path.nreg;
    }
  }
  q = saved.q;

  for (GSDrawContext& context : env.CTXT)
  {
    context.RefreshScissorRects();
    context.UpdateBufferOffsets(mem);
  }
  draw_env = env;
  prim = &env.PRIM;
  SelectContext();
  ApplyPrimHandlers();

  // The CLUT is not in the block: it comes back only through the current TEX0.
  mem.clut.ClearAll();
  const int ctx = static_cast<int>(prim->CTXT);
  ApplyTex0(ctx, env.CTXT[ctx].TEX0);
  g_gs_perf_counters.total_frames = 0;
  if (regs)
    RefreshDisplayCircuits();
  return 0;
}
