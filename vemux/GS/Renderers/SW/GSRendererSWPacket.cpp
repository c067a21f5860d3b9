#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"
#include "vemux/GS/Renderers/SW/SWDrawSetup.h"
#include "vemux/GS/Renderers/SW/SWHeapBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draw packets: how a queued draw becomes one, and how the last holder gives back what it uses.

namespace VEMUX_ISA {

int32_t g_sw_packet_id = 0;

namespace {

int32_t FloorToInt(float v)
{
  return static_cast<int32_t>(std::floor(v));
}

int32_t CeilToInt(float v)
{
  return static_cast<int32_t>(std::ceil(v));
}

} // namespace

void ConvertDrawVertices(GSState& gs, GSVertexSW* dst)
{
  // Coordinates are divided once here when Q is constant (and not 1), and always for sprites,
  // whose pairs take the second vertex's Q; mip levels need the per-pixel Q.
  const uint32_t prim_class = gs.vertex_trace.prim_class;
  const bool sprite = prim_class == 3;
  uint32_t q_divide = 0;
  if (!gs.MipmappingInEffect())
  {
    if (gs.vertex_trace.eq & (1u << 22))
      q_divide = gs.vertex_trace.min.t[2] == 1.0f ? 0 : 1;
    else
      q_divide = sprite ? 1 : 0;
  }
  const uint32_t slot = (prim_class & 3) * 8 + static_cast<uint32_t>(gs.prim->TME) * 4 +
                        static_cast<uint32_t>(gs.prim->FST) * 2 + q_divide;
  g_sw_vertex_converters[slot](*gs.context, dst, gs.vertex_queue->buffer.get(),
                               static_cast<int32_t>(gs.vertex_queue->tail));
}

GSRect SoftwareDrawBoundingBox(const GSState& gs)
{
  const uint32_t prim_class = gs.vertex_trace.prim_class;
  const GSVertexBounds& lo = gs.vertex_trace.min;
  const GSVertexBounds& hi = gs.vertex_trace.max;
  GSRect box;
  if (prim_class == 0 || prim_class == 1)
    box = {FloorToInt(lo.p[0] + 0.5f), FloorToInt(lo.p[1] + 0.5f), FloorToInt(hi.p[0] + 0.5f),
           FloorToInt(hi.p[1] + 0.5f)};
  else
    box = {CeilToInt(lo.p[0]), CeilToInt(lo.p[1]), FloorToInt(hi.p[0]), FloorToInt(hi.p[1])};
  if (gs.prim->AA1 && (prim_class == 1 || prim_class == 2))
    box = {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
  box.right += 1;
  box.bottom += 1;
  return box;
}

bool GSRendererSW::IsCoverageAlphaSupported()
{
  return EdgeAntialiasActive();
}

void GSRendererSW::UsePages(const GSPageCoverage& pages, PageUse kind)
{
  CountPages(pages, kind, 1);
}

void GSRendererSW::ReleasePages(const GSPageCoverage& pages, PageUse kind)
{
  CountPages(pages, kind, -1);
}

void GSRendererSW::CountPages(const GSPageCoverage& pages, PageUse kind, int sign)
{
  // Counters wrap as unsigned values, so adding the negated step takes one away.
  const uint32_t frame_step = kind == kDepthPages ? 0x10000 : 1;
  GSForEachPage(pages, [&](uint32_t page) {
    if (kind == kTexturePages)
      tex_pages[page].fetch_add(static_cast<uint16_t>(sign));
    else
      fzb_pages[page].fetch_add(static_cast<uint32_t>(sign) * frame_step);
  });
}

GSRingHeap::SharedPtr<GSRendererSW::SharedData> GSRendererSW::CreateDrawPacket()
{
  const uint32_t prim_class = vertex_trace.prim_class;
  GSRingHeap::SharedPtr<SharedData> packet = GSRingHeap::SharedPtr<SharedData>::Make(vertex_heap, *this);
  if (!packet)
    return packet;
  SharedData& data = *packet;
  data.counter = g_sw_packet_id++;
  data.primclass = prim_class;

  // One 64-byte aligned block: the vertices (an even count of them), then 4 bytes per index.
  const int32_t vertex_count = static_cast<int32_t>(vertex_queue->tail);
  const int32_t index_count = static_cast<int32_t>(index_queue->count);
  const size_t vertex_bytes = ((static_cast<size_t>(vertex_count) + 1) & ~size_t{1}) * sizeof(GSVertexSW);
  void* block = SWHeapBlock::Allocate(vertex_heap, vertex_bytes + static_cast<size_t>(index_count) * 4, 63);
  if (!block)
  {
    packet.reset();
    return packet;
  }
  data.buff = block;
  data.vertex = static_cast<GSVertexSW*>(block);
  data.vertex_count = vertex_count;
  data.index = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(block) + vertex_bytes);
  data.index_count = index_count;
  data.scanmsk = static_cast<uint8_t>(active_env->SCANMSK.MSK);

  ConvertDrawVertices(*this, data.vertex);
  std::memcpy(data.index, index_queue->buffer.get(), static_cast<size_t>(index_count) * sizeof(uint16_t));

  data.bbox = SoftwareDrawBoundingBox(*this);
  data.scissor = context->scissor;
  data.frame = g_gs_perf_counters.total_frames;
  return packet;
}

GSRendererSW::SharedData::SharedData(GSRendererSW& owner)
  : renderer(&owner)
{
}

GSRendererSW::SharedData::~SharedData()
{
  if (using_pages)
  {
    const SWDrawSelector sel = global.sel;
    if (sel.fwrite || sel.ftest)
      renderer->ReleasePages(fb_pages, kFramePages);
    if (sel.zwrite || sel.ztest)
      renderer->ReleasePages(zb_pages, kDepthPages);
    for (const TextureLevel& level : tex)
    {
      if (!level.t)
        break;
      renderer->ReleasePages(level.t->pages, kTexturePages);
    }
    using_pages = 0;
  }
  SWHeapBlock::Release(global.clut);
  SWHeapBlock::Release(global.dimx);
}

} // namespace VEMUX_ISA
