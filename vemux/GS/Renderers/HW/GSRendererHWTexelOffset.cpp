// Texture-coordinate offsets of upscaled draws: sprites that sample at texel centres on the GS
// keep hitting the same texels when the target is drawn at a higher resolution.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

std::array<float, 2> GSRendererHW::UpscaleTexelOffset(const GSTextureCache::Source* src)
{
  const float upscale = GetUpscaleFactor();
  if (m_dof_blur_kind != 0)
  {
    const float v = 8.0f - 8.0f / upscale;
    return {v, v};
  }
  const uint8_t option = g_gs_active_options.UserHacks_HalfPixelOffset;
  if ((option != 2 && option != 3) || upscale == 1.0f || m_native_scale_draw || !src || src->scale == 1.0f ||
      m_shuffle_kind != 0)
  {
    return {0.0f, 0.0f};
  }
  const GSDrawVertex& first = vertex_queue->buffer[index_queue->buffer[0]];
  if (prim->FST)
  {
    // The GS's own filter decision: the texels it samples are what the offset keeps.
    const bool linear = vertex_trace.filter.lod_linear;
    if (first.U == 8 && !linear)
    {
      const float e = option == 3 ? 8.0f : 8.0f - 8.0f / src->scale;
      return {e, e};
    }
    if (first.U == 16 && linear)
    {
      const float e = option == 3 ? 16.0f : 16.0f - 16.0f / src->scale;
      return {e, e};
    }
    return vertex_trace.min.p[0] == -0.5f ? std::array<float, 2>{8.0f, 8.0f} : std::array<float, 2>{0.0f, 0.0f};
  }
  if ((vertex_trace.eq & kGSEqualQ) == 0)
    return {0.0f, 0.0f};
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  return {first.Q * 0.5f / static_cast<float>(1 << tex0.TW), first.Q * 0.5f / static_cast<float>(1 << tex0.TH)};
}

void GSRendererHW::SetViewTexelOffset(const GSTextureCache::Source& src)
{
  float* offset = m_draw_desc.cb_vs.texture_offset;
  const std::array<float, 2> o = UpscaleTexelOffset(&src);
  offset[0] = o[0];
  offset[1] = o[1];
  ApplyHalfPixelOffsetAtScale(src);
  if (prim->FST)
  {
    // UV offsets count sixteenths of a texel; the vertex shader adds them to normalised ones.
    const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
    offset[0] /= 16.0f * static_cast<float>(1 << tex0.TW);
    offset[1] /= 16.0f * static_cast<float>(1 << tex0.TH);
  }
}

void GSRendererHW::ApplyHalfPixelOffsetAtScale(const GSTextureCache::Source& src)
{
  float* offset = m_draw_desc.cb_vs.texture_offset;

  const GSFormatInfo& ff = g_gs_format_table[m_draw_regs.FRAME.PSM];
  const GSRect& r = renderer_rect;
  const bool beyond_page =
    r.right - r.left > static_cast<int32_t>(ff.page_size.x) || r.bottom - r.top > static_cast<int32_t>(ff.page_size.y);
  if (g_gs_active_options.UserHacks_HalfPixelOffset != 5 || !beyond_page || src.scale <= 1.0f)
    return;
  const GSDrawVertex& v1 = vertex_queue->buffer[index_queue->buffer[1]];
  if (!prim->FST)
  {
    if (vertex_trace.eq & kGSEqualQ)
    {
      const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
      offset[0] = 0.5f * v1.Q / static_cast<float>(1 << tex0.TW);
      offset[1] = 0.5f * v1.Q / static_cast<float>(1 << tex0.TH);
    }
    return;
  }
  // A sprite edge on a whole pixel samples half a texel in at the GS's scale.
  const float e = 8.0f * (1.0f - 0.5f / src.scale);
  if (((static_cast<int32_t>(v1.X) - static_cast<int32_t>(context->XYOFFSET.OFX)) & 8) == 0)
    offset[0] = e;
  if (((static_cast<int32_t>(v1.Y) - static_cast<int32_t>(context->XYOFFSET.OFY)) & 8) == 0)
    offset[1] = e;
}
