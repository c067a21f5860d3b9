#pragma once

#include "common/VectorIsa.h"
#include "vemux/GS/GSRingHeap.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/GSTextureCacheSW.h"
#include "vemux/GS/Renderers/SW/SWDrawSetup.h"

#include <atomic>
#include <cstdint>
#include <memory>

class GSTexture;

// Fills the vertex converter table of one vector level.
VEMUX_DECLARE_PER_ISA(void FillVertexConverters();)

namespace VEMUX_ISA {

class IRasterizer;

// Converts count queued vertices of a draw into software vertices.
using GSVertexConverter = void (*)(const GSDrawContext& ctx, GSVertexSW* dst, const GSDrawVertex* src,
                                   int32_t count);

// Indexed by primitive class x 8 + PRIM.TME x 4 + PRIM.FST x 2 + q-divide; filled by
// GSRendererSW::InitStaticTables before a software renderer exists.
extern GSVertexConverter g_sw_vertex_converters[32];

// The number the next draw packet takes.
extern int32_t g_sw_packet_id;

// The software GS renderer: it draws every primitive on the processor straight into GS local
// memory. Each flushed draw becomes a packet (LimitTextureCoordinates, CreateDrawPacket,
// BuildScanlineGlobalData) that holds everything the rasterizer needs, with the draw's selector
// and constants; the packet's texture levels come from the software texture cache and are
// brought up to date just before the packet is queued (SharedData::UpdateSources).
class GSRendererSW : public GSRenderer
{
public:
  class SharedData;

  // Page kinds of UsePages and ReleasePages.
  enum PageUse : int
  {
    kFramePages = 0,
    kDepthPages = 1,
    kTexturePages = 2,
  };

  // thread_count extra worker threads draw the packets; 0 draws them on the calling thread.
  explicit GSRendererSW(int32_t thread_count = 0);
  ~GSRendererSW() override;

  void Draw() override;
  void ResetState(bool hardware_reset) override;
  void OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect) override;
  void OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut) override;
  void WaitForRendering() override;
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override;
  GSTexture* GetFeedbackDisplayTexture(float* scale) override;
  void ShutdownRenderer() override;
  void OnVSync(uint32_t field, bool registers_written, bool idle) override;

  // Waits until every queued draw is drawn and counts its pixels in the fill counter.
  void Sync();
  // True when a queued draw uses the target pages in a way this draw must wait for.
  bool CheckTargetPages(const GSPageCoverage* fb, const GSPageCoverage* zb, const GSRect& r);
  // True when a queued draw writes pages this packet reads as a texture.
  bool CheckSourcePages(SharedData& data);
  void QueueDraw(const GSRingHeap::SharedPtr<SharedData>& data);
  IRasterizer* Rasterizer() const { return rasterizer.get(); }

  // Edge antialiasing draws coverage for lines and triangles with AA1.
  bool IsCoverageAlphaSupported() override;

  // Fills g_sw_vertex_converters of the vector level in use.
  static void InitStaticTables();

  // Rewrites the queued primitives of a perspective-textured draw whose coordinates leave the
  // range the pipeline can step through, clamping them per primitive; the draw becomes
  // unindexed. One instance per primitive class (0 point, 1 line, 2 triangle, 3 sprite).
  template <uint32_t PrimClass>
  void LimitTextureCoordinates();

  // A packet of the queued draw: its converted vertices and indices, its bounding box, scissor
  // and frame number. Empty when the ring heap has no memory.
  GSRingHeap::SharedPtr<SharedData> CreateDrawPacket();

  // The packet's selector, scanline constants and texture levels. False when the draw cannot
  // change memory, which drops it.
  bool BuildScanlineGlobalData(SharedData& data);

  // For a draw selected for dumping: the texture (before only), render target and depth buffer
  // as images, over the area from (0, 0) to the draw's right and bottom.
  void SaveDrawTargets(bool after, const GSRect& r) const;
  // The display texture of a circuit as an image, when frames are dumped and the draw is selected.
  void SaveDisplayTexture(int circuit, GSTexture* texture, uint32_t fbp, uint32_t psm);

  // Counts the pages of a queued draw in (or out of) the per-page use counters. Any thread.
  void UsePages(const GSPageCoverage& pages, PageUse kind);
  void ReleasePages(const GSPageCoverage& pages, PageUse kind);

  std::unique_ptr<IRasterizer> rasterizer;
  std::unique_ptr<GSTextureCacheSW> texture_cache;
  // Packets, their vertex blocks and their palette and dither copies.
  GSRingHeap vertex_heap;
  // Per 8 KiB page: queued draws using it as frame (low 16 bits) and as depth buffer (high 16).
  std::atomic<uint32_t> fzb_pages[512];
  // Per page: queued draws reading it as a texture.
  std::atomic<uint16_t> tex_pages[512];
  // The dither table of the last DIMX drawn with; the zero table is that of DIMX 0.
  SWDitherTable dither;
  GSTexture* display_textures[2] = {};
  // Display read-back: 1024 pixels of 4 bytes per row, more for wider frame buffers.
  std::unique_ptr<uint8_t[]> output;
  size_t output_size = 0;
  // The frame/depth pair of the last target check, the area drawn into it since and the pages
  // already checked for it.
  const void* fzb = nullptr;
  GSRect fzb_bbox{};
  uint32_t fzb_cur_pages[16] = {};

private:
  // Adds (sign 1) or takes away (sign -1) one use of each page of the list.
  void CountPages(const GSPageCoverage& pages, PageUse kind, int sign);
};

// The packet of one software draw, and the bookkeeping that ties it to the local-memory pages
// it uses. Whichever holder drops the last reference destroys it, usually a rasterizer thread.
class GSRendererSW::SharedData final : public GSRasterizerData
{
public:
  enum SyncPoint : uint32_t
  {
    kSyncNone = 0,
    kSyncSource = 1,  // wait before the texture levels are read from local memory
    kSyncTarget = 2,  // wait before the packet is queued
  };

  // One texture level: the texels it reads and its cache texture.
  struct alignas(32) TextureLevel
  {
    GSRect r;
    GSTextureCacheSW::Texture* t;
  };

  explicit SharedData(GSRendererSW& owner);
  // Gives the page counts back, then the palette, dither and vertex blocks.
  ~SharedData() override;

  // Brings every texture level up to date and stores the level buffers in global.tex; a level
  // that cannot be updated draws the packet untextured.
  void UpdateSources();

  GSRendererSW* renderer;
  GSPageCoverage fb_pages{};
  GSPageCoverage zb_pages{};
  uint32_t fpsm = 0;
  uint32_t zpsm = 0;
  uint8_t using_pages = 0;
  // The list ends at the first level without a texture, so at most 7 are used.
  TextureLevel tex[8] = {};
  uint32_t syncpoint = kSyncNone;
};

} // namespace VEMUX_ISA
