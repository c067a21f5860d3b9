// How large the draw's frame target must be, in GS pixels.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

namespace {

int32_t RoundUp(int32_t v, int32_t unit)
{
  return (v + unit - 1) / unit * unit;
}

} // namespace

GSSize GSRendererHW::GetValidSize(const GSTextureCache::Source* src, bool force_half)
{
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  const int32_t pw = static_cast<int32_t>(ff.page_size.x), ph = static_cast<int32_t>(ff.page_size.y);
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP), fbw = static_cast<uint32_t>(frame.FBW);

  int32_t h = std::min(renderer_rect.bottom, context->scissor.bottom);
  // A copy one page row at a time whose next row follows with the same setup takes the scissor's
  // whole height at once.
  if (fbw >= 2 && renderer_rect.bottom - renderer_rect.top == ph)
  {
    const uint32_t last = GSLocalMemory::LastBlockOfRect(fbp * 32, fbw, static_cast<uint32_t>(frame.PSM), renderer_rect);
    const uint32_t n = (last - fbp * 32 + 1) / 32;
    if (n % fbw == 0 && env.CTXT[draw_context & 1].FRAME.FBP == fbp + n && !IsT8SpriteShuffle() &&
        NextContextSameSetup())
    {
      h = std::max(h, context->scissor.bottom);
    }
  }
  int32_t w = std::min(context->scissor.right, static_cast<int32_t>(std::max(fbw, 1u) * 64));

  const auto texture_size = [&]() -> GSSize {
    if (src->from_target)
      return {src->from_target->valid_rect.right, src->from_target->valid_rect.bottom};
    return src->unscaled_size;
  };
  if (m_shuffle_run_open || (src && prim->TME && NextDrawContinuesShuffle()))
  {
    GSSize t = texture_size();
    if (g_gs_format_table[src->TEX0.PSM].bpp == 8)
      t = {t.width >> 1, t.height >> 1};
    w = RoundUp(std::max(w, t.width), pw);
    h = RoundUp(std::max(h, t.height), ph);
  }
  int32_t W = RoundUp(w, pw), H = RoundUp(h, ph);

  if (src && vertex_trace.prim_class == GSPrimClass::Sprite && ff.bpp == 16 &&
      g_gs_format_table[m_draw_regs.TEX0.PSM].bpp == 16)
  {
    const bool half = force_half || src->is_32bit_format ||
                      (m_draw_regs.TEX0.TBP0 != fbp * 32 && DrawIsOpaque() && (context->TEX1.U64 & 0x40) == 0 &&
                       frame.FBMSK != 0 && m_texture_cache->PromoteTargetAtBase(fbp * 32));
    if (half)
    {
      const GSSize t = texture_size();
      if (src->TEX0.TBW == static_cast<uint32_t>((W + pw - 1) / pw) / 2)
        W = std::min(t.width, W / 2);
      else
        H = std::min(t.height, H / 2);
    }
  }

  if (W > 2047 || H > 2047)
  {
    LogVerboseWarning("Warning: GetValidSize out of bounds, X:%d Y:%d", W, H);
    W = std::min(W, 2047);
    H = std::min(H, 2047);
  }
  return {W, H};
}

GSSize GSRendererHW::DrawTargetSize(const GSTextureCache::Source* src, bool grow, bool force_half)
{
  const GSSize valid = GetValidSize(src, force_half);
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  return m_texture_cache->GetRememberedTargetSize(static_cast<uint32_t>(frame.FBP) * 32,
                                                  static_cast<uint32_t>(frame.FBW), static_cast<uint32_t>(frame.PSM),
                                                  valid.width, valid.height, grow);
}
