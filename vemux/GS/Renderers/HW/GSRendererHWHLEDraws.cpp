// Draws the renderer makes of its own: one quad over a rectangle of a render or depth target,
// optionally sampling a texture, with shader bits the caller picks between preparing and ending.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include <algorithm>

namespace {

// Two triangles over the rectangle: top-left, top-right, bottom-left, bottom-right. Only XY and
// UV are ever written, UV equal to XY.
alignas(32) GSDrawVertex s_hle_vertices[4] = {};
uint16_t s_hle_indices[6] = {0, 1, 2, 2, 1, 3};

constexpr uint32_t kTfxNone = 4;

bool IsSecondSourceFactor(uint8_t factor)
{
  return factor == HWBlendState::SRC1_COLOR || factor == HWBlendState::INV_SRC1_COLOR ||
         factor == HWBlendState::SRC1_ALPHA || factor == HWBlendState::INV_SRC1_ALPHA;
}

} // namespace

GSHWDrawDesc* GSRendererHW::PrepareHLEHardwareDraw(GSTexture* render_target, GSTexture* depth_target, float scale,
                                                   GSTexture* source, float source_scale, const GSRect& rect)
{
  // The colour-clip target lives from draw to draw; everything before it is the draw's own.
  const GSHWDrawDesc::ColClipMode colclip_mode = m_draw_desc.colclip_mode;
  const uint64_t colclip_frame = m_draw_desc.colclip_frame;
  const GSRect colclip_dirty = m_draw_desc.colclip_dirty_rect;
  m_draw_desc = GSHWDrawDesc{};
  m_draw_desc.colclip_mode = colclip_mode;
  m_draw_desc.colclip_frame = colclip_frame;
  m_draw_desc.colclip_dirty_rect = colclip_dirty;
  GSHWDrawDesc& desc = m_draw_desc;

  const uint16_t x0 = static_cast<uint16_t>(rect.left << 4), y0 = static_cast<uint16_t>(rect.top << 4);
  const uint16_t x1 = static_cast<uint16_t>(rect.right << 4), y1 = static_cast<uint16_t>(rect.bottom << 4);
  const uint16_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 4; i++)
  {
    s_hle_vertices[i].X = s_hle_vertices[i].U = corners[i][0];
    s_hle_vertices[i].Y = s_hle_vertices[i].V = corners[i][1];
  }

  desc.render_target = render_target;
  desc.depth_target = depth_target;
  desc.source_texture = source;
  desc.vertex_data = s_hle_vertices;
  desc.index_data = s_hle_indices;
  desc.vertex_count = 4;
  desc.index_count = 6;
  desc.prim_index_count = 3;
  const GSTexture* target = render_target ? render_target : depth_target;
  const int32_t w = target->GetWidth(), h = target->GetHeight();
  desc.scissor_rect = desc.drawarea = GSRect{0, 0, w, h};
  desc.topology = GSHWDrawDesc::Topology::Triangle;
  desc.colormask = 0xF;
  // The HLE draws leave depth alone: the test always passes and nothing is written.
  desc.depth.ztst = GSTestCode::ZtstAlways;

  desc.vs.fst = 1;
  desc.vs.iip = 1;
  desc.vs.tme = source != nullptr;
  desc.ps.iip = 1;
  desc.ps.fst = 1;
  desc.ps.tfx = source ? GSTexFunction::Decal : kTfxNone;
  if (source)
  {
    const float uw = static_cast<float>(source->GetWidth()) / source_scale;
    const float uh = static_cast<float>(source->GetHeight()) / source_scale;
    desc.cb_ps.WH[0] = uw;
    desc.cb_ps.WH[1] = uh;
    desc.cb_ps.WH[2] = static_cast<float>(source->GetWidth());
    desc.cb_ps.WH[3] = static_cast<float>(source->GetHeight());
    desc.cb_ps.STScale[0] = desc.cb_ps.STScale[1] = 1.0f;
    desc.cb_vs.texture_scale[0] = 0.0625f / uw;
    desc.cb_vs.texture_scale[1] = 0.0625f / uh;
  }
  desc.cb_vs.vertex_scale[0] = 2.0f * scale / (16.0f * static_cast<float>(w));
  desc.cb_vs.vertex_scale[1] = 2.0f * scale / (16.0f * static_cast<float>(h));
  desc.cb_vs.vertex_offset[0] = 1.0f - 1.0f / static_cast<float>(w);
  desc.cb_vs.vertex_offset[1] = 1.0f - 1.0f / static_cast<float>(h);
  return &desc;
}

void GSRendererHW::EndHLEHardwareDraw(bool force_copy)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSDevice& device = *g_active_gs_device;
  const bool reads_rt = desc.source_texture && desc.source_texture == desc.render_target;
  const bool reads_ds = desc.source_texture && desc.source_texture == desc.depth_target;

  // A draw reading its own target reads a copy of it, or the frame in the shader.
  bool copy_target = false;
  if (reads_rt || reads_ds)
  {
    if (force_copy)
    {
      copy_target = true;
    }
    else if (reads_rt)
    {
      // The barrier flag also tells the device to bind the frame for reading; one that fetches
      // the frame in order leaves the barrier itself out.
      desc.source_texture = nullptr;
      desc.ps.tex_is_fb = 1;
      desc.require_one_barrier = true;
    }
    else
    {
      copy_target = !device.Features().test_and_sample_depth || desc.depth.zwe;
    }
  }

  GSTexture* copy = nullptr;
  if (copy_target)
  {
    GSTexture* target = desc.source_texture;
    copy = device.GetPooledTexture(target->GetWidth(), target->GetHeight(), 1, target->GetFormat(), true);
    if (!copy)
    {
      LogError("HW: Texture allocation failure in EndHLEHardwareDraw()");
      return;
    }
    const GSRect area{std::max(desc.drawarea.left, 0), std::max(desc.drawarea.top, 0),
                      std::min(desc.drawarea.right, target->GetWidth()),
                      std::min(desc.drawarea.bottom, target->GetHeight())};
    device.CopyTextureRegion(target, copy, {0, 0, area.right - area.left, area.bottom - area.top},
                             static_cast<uint32_t>(area.left), static_cast<uint32_t>(area.top));
    desc.source_texture = copy;
  }

  desc.ps.no_color = desc.render_target == nullptr;
  desc.ps.no_color1 = !desc.render_target || !desc.blend.enable ||
                      !(IsSecondSourceFactor(desc.blend.src_factor) || IsSecondSourceFactor(desc.blend.dst_factor));
  device.ExecuteHWDraw(desc);
  device.ReturnToPool(copy);
}
