// Debug dumps around a hardware draw: the textures it reads and the targets before and after it,
// and the text form of its draw description, for the draws and frames selected for dumping.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <string>

namespace {

long long DrawCounter()
{
  return static_cast<long long>(g_gs_draw_number);
}

long long FrameCounter()
{
  return static_cast<long long>(g_gs_perf_counters.total_frames);
}

} // namespace

void GSRendererHW::DumpBeforeDraw(const GSHWDrawState& d)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (!DumpSelected())
    return;
  const long long draw = DrawCounter(), frame = FrameCounter();
  if (o.SaveTexture && d.src && d.src->texture)
  {
    const GSTextureCache::Source& src = *d.src;
    const GIFRegCLAMP& clamp = m_draw_regs.CLAMP;
    const uint32_t origin = src.from_target ? src.from_target_TEX0.TBP0 : src.TEX0.TBP0;
    src.texture->SaveToImageFile(
      MakeDumpPath("%05lld_f%05lld_itex_%s_%05x(%05x)_%s_%d%d_%02x_%02x_%02x_%02x.dds", draw, frame,
                   src.from_target ? "tgt" : "gs", static_cast<uint32_t>(m_draw_regs.TEX0.TBP0), origin,
                   GSInfo::PsmName(m_draw_regs.TEX0.PSM), static_cast<int>(clamp.WMS), static_cast<int>(clamp.WMT),
                   static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU),
                   static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV))
        .c_str());
    if (src.palette_texture)
    {
      src.palette_texture->SaveToImageFile(MakeDumpPath("%05lld_f%05lld_itpx_%05x_%s.dds", draw, frame,
                                                        static_cast<uint32_t>(m_draw_regs.TEX0.CBP),
                                                        GSInfo::PsmName(m_draw_regs.TEX0.CPSM))
                                             .c_str());
    }
  }
  DumpTargets(d, false);
}

void GSRendererHW::DumpTargets(const GSHWDrawState& d, bool after)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const long long draw = DrawCounter(), frame = FrameCounter();
  // A kept channel-shuffle draw has not been drawn yet: its run writes the target's dump.
  if (o.SaveRT && d.rt && d.rt->texture && !(after && m_shuffle_run_width != 0))
  {
    d.rt->texture->SaveToImageFile(MakeDumpPath("%05lld_f%05lld_rt%d_%05x_(%05x)_%s.bmp", draw, frame, after ? 1 : 0,
                                                static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32,
                                                static_cast<uint32_t>(d.rt->TEX0.TBP0),
                                                GSInfo::PsmName(m_draw_regs.FRAME.PSM))
                                     .c_str());
  }
  GSTexture* depth = m_temporary_depth ? m_texture_cache->GetTemporaryTexture() : (d.ds ? d.ds->texture : nullptr);
  if (!o.SaveDepth || !d.ds || !depth)
    return;
  const uint32_t zbp = static_cast<uint32_t>(m_draw_regs.ZBUF.ZBP) * 32;
  const char* zpsm = GSInfo::PsmName(m_draw_regs.ZBUF.PSM);
  const std::string path =
    after ? MakeDumpPath("%05lld_f%05lld_rz1_%05x_%s.bmp", draw, frame, zbp, zpsm)
          : MakeDumpPath("%05lld_f%05lld_rz0_%05x_(%05x)_%s.bmp", draw, frame, zbp,
                         static_cast<uint32_t>(d.ds->TEX0.TBP0), zpsm);
  depth->SaveToImageFile(path.c_str());
}

void GSRendererHW::DumpDrawDescription()
{
  if (!g_gs_active_options.SaveHWConfig || !DumpSelected())
    return;
  GSHWDrawDesc::DumpToFile(MakeDumpPath("%05d_hwconfig.txt", static_cast<int>(g_gs_draw_number)).c_str(),
                           m_draw_desc, true, true, true, true, true, true, true, true, true);
}

void GSRendererHW::DumpAfterDraw(const GSHWDrawState& d)
{
  if (!DumpSelected())
    return;
  GSDevice& device = *g_active_gs_device;
  if (GSTexture* colclip = device.GetColorClipTexture(); colclip && d.rt)
  {
    // What the draw blended in the wide colour-clip texture shows in the target's dump.
    const GSRect& dirty = m_draw_desc.colclip_dirty_rect;
    const GSRectF src = GSRects::Normalized(dirty, static_cast<float>(colclip->GetWidth()),
                                            static_cast<float>(colclip->GetHeight()));
    device.StretchRectConvert(colclip, src, d.rt->texture, GSRects::Scaled(dirty, 1.0f),
                              GSConvertKey(ShaderConvert::COLCLIP_RESOLVE, 0xF), false);
  }
  DumpTargets(d, true);
}
