// How the vertex shader maps GS positions (12.4, offset by XYOFFSET) into the target's clip space.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

void GSRendererHW::SetupVertexTransform(const GSTextureCache::Target* target, float scale, const int32_t target_size[2],
                                        const int32_t native_size[2], float* unit_x, float* unit_y)
{
  GSHWDrawDesc::VertexShaderKey& vs = m_draw_desc.vs;
  GSHWDrawDesc::VSConstantBuffer& cb = m_draw_desc.cb_vs;
  vs.tme = m_texture_in_use;
  vs.fst = prim->FST;

  const float ofs[2] = {static_cast<float>(context->XYOFFSET.OFX), static_cast<float>(context->XYOFFSET.OFY)};
  const uint8_t hpo = g_gs_active_options.UserHacks_HalfPixelOffset;
  float shift[2];
  if (scale > 1.0f && (hpo < 4 || m_shuffle_kind != 0))
  {
    float k = target ? target->pixel_offset : GetScaledPixelOffset();
    k = std::max(k, 1.0f);
    for (int i = 0; i < 2; i++)
    {
      cb.vertex_scale[i] = 2.0f * scale / (16.0f * static_cast<float>(target_size[i]));
      shift[i] = -k / static_cast<float>(target_size[i]);
    }
  }
  else
  {
    for (int i = 0; i < 2; i++)
    {
      cb.vertex_scale[i] = 2.0f / (16.0f * static_cast<float>(native_size[i]));
      shift[i] = hpo == 5 ? -1.0f / (static_cast<float>(native_size[i]) * scale)
                          : -1.0f / static_cast<float>(native_size[i]);
    }
    // A textured sprite placed half a pixel or more into its pixel moves with it.
    if (hpo == 5 && vertex_trace.prim_class == 3 && m_texture_in_use && scale > 1.0f && prim->FST &&
        vertex_queue->tail >= 2)
    {
      const GSDrawVertex& v = vertex_queue->buffer[1];
      const int32_t delta[2] = {static_cast<int32_t>(v.X) - static_cast<int32_t>(context->XYOFFSET.OFX),
                                static_cast<int32_t>(v.Y) - static_cast<int32_t>(context->XYOFFSET.OFY)};
      for (int i = 0; i < 2; i++)
      {
        if (delta[i] & 8)
          shift[i] *= 1.0f + static_cast<float>(16 - (delta[i] & 15)) * 0.125f * scale;
      }
    }
  }
  *unit_x = cb.vertex_scale[0];
  *unit_y = cb.vertex_scale[1];
  for (int i = 0; i < 2; i++)
    cb.vertex_offset[i] = ofs[i] * cb.vertex_scale[i] + shift[i] + 1.0f;

  vs.iip = !ColorIsUniform();
  vs.zelt_snap = m_sprite_cov_snap;
  if (m_sprite_cov_snap)
  {
    cb.point_size[0] = static_cast<float>(target_size[0]) * 0.5f;
    cb.point_size[1] = static_cast<float>(target_size[1]) * 0.5f;
    cb.line_aa1_width = -1.0f;
  }
  else if (cb.line_aa1_width < 0.0f)
  {
    cb.line_aa1_width = 0.0f;
  }
}
