#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPngWriter.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <cstdio>

// The texture levels of a packet are read from local memory just before it is queued, after any
// wait for queued draws that render into them.

namespace VEMUX_ISA {

void GSRendererSW::SharedData::UpdateSources()
{
  for (int i = 0; i < 7 && tex[i].t; i++)
  {
    GSTextureCacheSW::Texture* t = tex[i].t;
    if (t->UpdateRect(tex[i].r))
    {
      global.tex[i] = t->buff;
      global.tex_last[i] = t->LastTexel();
      t->oom_reported = 0;
      continue;
    }
    // The draw still runs, untextured; the log says once per texture why its pixels are wrong.
    if (!t->oom_reported)
    {
      std::puts("GS: out-of-memory, texturing temporarily disabled");
      LogWarning("GS: no memory for the %ux%u pixels of texture %05x %s; draws that sample it are untextured.",
                 1u << t->TEX0.TW, 1u << t->TEX0.TH, static_cast<unsigned>(t->TEX0.TBP0),
                 GSInfo::PsmName(static_cast<uint32_t>(t->TEX0.PSM)));
      t->oom_reported = 1;
    }
    global.sel.tfx = 4;
  }

  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  if (!options.SaveTexture || !renderer->DumpSelected())
    return;
  const long long draw = static_cast<long long>(g_gs_draw_number);
  const long long frame_number = static_cast<long long>(g_gs_perf_counters.total_frames);
  for (int i = 0; i < 7 && tex[i].t; i++)
  {
    const GIFRegTEX0 level_tex0 = renderer->MipLevelTex0(i);
    tex[i].t->Save(renderer->MakeDumpPath("%05lld_f%05lld_itex%d_%05x_%s.bmp", draw, frame_number, i,
                                          static_cast<unsigned>(level_tex0.TBP0),
                                          GSInfo::PsmName(static_cast<uint32_t>(level_tex0.PSM))));
  }
  if (global.clut)
  {
    const GIFRegTEX0 tex0 = renderer->context->TEX0;
    GSPngWriter::Save(options.SaveAlpha ? kGSPngRgbAlpha : kGSPngRgb,
                      renderer->MakeDumpPath("%05lld_f%05lld_itexp_%05x_%s.bmp", draw, frame_number,
                                             static_cast<unsigned>(tex0.CBP),
                                             GSInfo::PsmName(static_cast<uint32_t>(tex0.CPSM)))
                        .c_str(),
                      reinterpret_cast<const uint8_t*>(global.clut), 256, 1, 1024, options.png_compression_level,
                      false);
  }
}

} // namespace VEMUX_ISA
