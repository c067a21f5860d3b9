// The CPU draw path: the current draw rendered straight into local memory by the software
// rasterizer, on the calling thread, with the software renderer's own set-up, so that the
// pixels are those the software renderer writes. Compiled once per vector level.
#include "vemux/GS/Renderers/HW/GSRendererHWCpuDraw.h"

#include "vemux/GS/GSClock.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"
#include "vemux/GS/Renderers/SW/GSRasterizerList.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"
#include "vemux/GS/Renderers/SW/SWDrawSetup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace VEMUX_ISA {

namespace {

// The dither table of the last DIMX a CPU draw used.
SWDitherTable g_cpu_dither;

class CpuDrawResources final : public GSCpuDrawResources
{
public:
  std::vector<GSVertexSW> vertices;
  // Level 0, then the mip levels.
  std::unique_ptr<GSTextureCacheSW::Texture> textures[8];
  std::unique_ptr<GSSingleRasterizer> rasterizer;
};

// The draw's sources: the renderer's own textures, rebound to what the draw reads and brought up
// to date at once; the palette and the dither table read where they are.
class CpuDrawSources final : public SWDrawSetupSources
{
public:
  CpuDrawSources(CpuDrawResources& resources, GSLocalMemory& mem, SWDrawConstants& constants)
    : m_resources(resources)
    , m_mem(mem)
    , m_constants(constants)
  {
  }

  GSTextureCacheSW::Texture* TextureLevel(uint32_t level, const GIFRegTEX0& tex0, const GIFRegTEXA& texa,
                                          uint32_t tw0, const GSRect& rect) override
  {
    std::unique_ptr<GSTextureCacheSW::Texture>& t = m_resources.textures[level];
    if (t)
      t->Rebind(tw0, tex0, texa);
    else
      t = std::make_unique<GSTextureCacheSW::Texture>(m_mem, tw0, tex0, texa);
    if (!t->UpdateRect(rect))
      return nullptr;
    m_constants.tex[level] = t->buff;
    m_constants.tex_last[level] = t->LastTexel();
    return t.get();
  }

  uint32_t* PaletteFor(const uint32_t* palette, uint32_t) override { return const_cast<uint32_t*>(palette); }
  uint8_t* DitherTableFor(const uint8_t* table) override { return const_cast<uint8_t*>(table); }

private:
  CpuDrawResources& m_resources;
  GSLocalMemory& m_mem;
  SWDrawConstants& m_constants;
};

// The pixels the draw can write, inside the scissor: points and lines (and edge-antialiased
// triangles) as the rasterizer bounds them, at the pixel each end rounds to; triangles and
// sprites from the pixel under their smallest position to past their largest.
GSRect WrittenArea(const GSRendererHW& r)
{
  const uint32_t prim_class = r.vertex_trace.prim_class;
  GSRect box;
  if (prim_class < 2 || (prim_class == 2 && r.EdgeAntialiasActive()))
  {
    box = SoftwareDrawBoundingBox(r);
  }
  else
  {
    const GSVertexBounds& lo = r.vertex_trace.min;
    const GSVertexBounds& hi = r.vertex_trace.max;
    box = {static_cast<int32_t>(std::floor(lo.p[0])), static_cast<int32_t>(std::floor(lo.p[1])),
           static_cast<int32_t>(std::ceil(hi.p[0])), static_cast<int32_t>(std::ceil(hi.p[1]))};
  }
  const GSRect& s = r.context->scissor;
  return {std::clamp(box.left, s.left, s.right), std::clamp(box.top, s.top, s.bottom),
          std::clamp(box.right, s.left, s.right), std::clamp(box.bottom, s.top, s.bottom)};
}

bool Rasterize(GSRendererHW& r, CpuDrawResources& res, const GSRect& area, bool invalidate_texture_cache,
               bool record_written_area)
{
  const int32_t vertex_count = static_cast<int32_t>(r.vertex_queue->tail);
  res.vertices.resize((static_cast<size_t>(vertex_count) + 1) & ~size_t{1});
  ConvertDrawVertices(r, res.vertices.data());

  GSRasterizerData data;
  data.primclass = r.vertex_trace.prim_class;
  data.vertex = res.vertices.data();
  data.vertex_count = vertex_count;
  data.index = r.index_queue->buffer.get();
  data.index_count = static_cast<int32_t>(r.index_queue->count);
  data.scanmsk = static_cast<uint8_t>(r.active_env->SCANMSK.MSK);
  data.scissor = r.context->scissor;
  data.bbox = SoftwareDrawBoundingBox(r);
  data.counter = g_sw_packet_id++;

  // The set-up classifies the draw's coverage into the state's per-draw rectangles; the draw path
  // goes on with its own when the CPU refuses the draw.
  const GSRect saved_rect = r.renderer_rect, saved_unclipped = r.renderer_rect_unclipped;
  const GSCoverageKind saved_coverage = r.coverage_kind;
  CpuDrawSources sources(res, r.mem, data.global);
  const bool built = BuildSoftwareDrawConstants(r, data, sources, g_cpu_dither);
  r.renderer_rect = saved_rect;
  r.renderer_rect_unclipped = saved_unclipped;
  r.coverage_kind = saved_coverage;
  if (!built)
    return false;

  if (!res.rasterizer)
    res.rasterizer = std::make_unique<GSSingleRasterizer>();
  res.rasterizer->RasterizeTimed(data);

  const SWDrawSelector sel = data.global.sel;
  const GIFRegFRAME frame = r.context->FRAME;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
  if (invalidate_texture_cache)
  {
    r.TextureCache()->InvalidateMemoryRect(fbp, fbw, fpsm, area, true);
    // Depth written on the CPU must not be written back over by a stale depth target.
    if (sel.zwrite)
      r.TextureCache()->InvalidateMemoryRect(static_cast<uint32_t>(r.context->ZBUF.ZBP) * 32, fbw,
                                             static_cast<uint32_t>(r.context->ZBUF.PSM), area, true);
  }
  if (record_written_area)
  {
    const uint64_t dest = fbp | fbw << 16 | fpsm << 24;
    r.draw_transfers.push_back({dest << 32, g_gs_draw_number, area, kGSTransferHostToLocal});
  }
  return true;
}

} // namespace

bool DrawOnCpu(GSRendererHW& renderer, bool invalidate_texture_cache, bool record_written_area)
{
  const int64_t start = GSMonotonicNanoseconds();
  if (!renderer.m_cpu_draw_resources)
    renderer.m_cpu_draw_resources = std::make_unique<CpuDrawResources>();
  CpuDrawResources& res = static_cast<CpuDrawResources&>(*renderer.m_cpu_draw_resources);
  const bool drawn =
    Rasterize(renderer, res, WrittenArea(renderer), invalidate_texture_cache, record_written_area);
  g_gs_cpu_draw_stats.nanoseconds += static_cast<uint64_t>(GSMonotonicNanoseconds() - start);
  g_gs_cpu_draw_stats.calls++;
  return drawn;
}

void InstallDrawOnCpu(GSRendererHW& renderer)
{
  FillVertexConverters();
  renderer.m_cpu_draw_fn = &DrawOnCpu;
}

} // namespace VEMUX_ISA
