// Images of the render target, depth buffer and texture of a draw selected for dumping, taken
// straight from local memory before and after the draw.
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

namespace VEMUX_ISA {

void GSRendererSW::SaveDrawTargets(bool after, const GSRect& r) const
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const long long draw = static_cast<long long>(g_gs_draw_number);
  const long long frame = static_cast<long long>(g_gs_perf_counters.total_frames);
  const GIFRegFRAME& fb = context->FRAME;
  const GIFRegZBUF& zb = context->ZBUF;
  const GIFRegTEX0& tex0 = context->TEX0;
  const uint32_t fpsm = static_cast<uint32_t>(fb.PSM);
  const uint32_t zpsm = static_cast<uint32_t>(zb.PSM);
  const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM);
  const uint32_t fbp = static_cast<uint32_t>(fb.FBP << 5) & 0x3FE0;
  const uint32_t zbp = static_cast<uint32_t>(zb.ZBP << 5) & 0x3FE0;
  const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0) & 0x3FFF;
  const uint32_t fbw = static_cast<uint32_t>(fb.FBW);
  // A shuffle moves 16-bit channels through a 32-bit view of the same pages: those targets are
  // dumped as 32-bit pixels.
  const bool shuffle = (fpsm & 2) != 0 && (tpsm & 3) == 2 && vertex_trace.prim_class == 3;
  const uint32_t rt_psm = shuffle ? 0 : fpsm;
  const char* rt_name = shuffle ? "32bits" : GSInfo::PsmName(fpsm);
  const char* stage = after ? "1" : "0";

  if (!after && options.SaveTexture && prim->TME)
  {
    const uint32_t psm = shuffle ? 0 : tpsm;
    const std::string path =
      shuffle ? MakeDumpPath("%05lld_f%05lld_itexraw_%05x_32bits.bmp", draw, frame, tbp)
              : MakeDumpPath("%05lld_f%05lld_itexraw_%05x_%s.bmp", draw, frame, tbp, GSInfo::PsmName(tpsm));
    mem.DumpRegionToImage(path.c_str(), tbp, static_cast<uint32_t>(tex0.TBW), psm, 1 << tex0.TW, 1 << tex0.TH, 0,
                          0);
  }
  if (options.SaveRT)
  {
    const std::string path = MakeDumpPath("%05lld_f%05lld_rt%s_%05x_%s.bmp", draw, frame, stage, fbp, rt_name);
    mem.DumpRegionToImage(path.c_str(), fbp, fbw, rt_psm, r.right, r.bottom, 0, 0);
  }
  if (options.SaveDepth)
  {
    const std::string path =
      MakeDumpPath("%05lld_f%05lld_rz%s_%05x_%s.bmp", draw, frame, stage, zbp, GSInfo::PsmName(zpsm));
    mem.DumpRegionToImage(path.c_str(), zbp, fbw, zpsm, r.right, r.bottom, 0, 0);
  }
}

void GSRendererSW::SaveDisplayTexture(int circuit, GSTexture* texture, uint32_t fbp, uint32_t psm)
{
  if (!g_gs_active_options.SaveFrame || !DumpSelected())
    return;
  const long long draw = static_cast<long long>(g_gs_draw_number);
  const long long frame = static_cast<long long>(g_gs_perf_counters.total_frames);
  texture->SaveToImageFile(
    MakeDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", draw, frame, circuit, fbp << 5, GSInfo::PsmName(psm)).c_str());
}

} // namespace VEMUX_ISA
