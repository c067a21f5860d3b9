// The moveHandler fixes: local-to-local moves between buffers the GPU holds, done between the
// targets' textures instead of through local memory.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <array>
#include <memory>

using Target = GSTextureCache::Target;

namespace {

// The GS draw at which a moveHandler fix last did a move; one move per draw is enough.
uint64_t s_last_move_draw = ~uint64_t{0};

int32_t TargetType(const GIFRegTEX0& key)
{
  return g_gs_format_table[key.PSM].depth ? Target::DepthStencil : Target::RenderTarget;
}

} // namespace

bool GSRendererHW::FindMoveTargets(const GIFRegTEX0& src_key, const GIFRegTEX0& dst_key, Target** src, Target** dst)
{
  GSTextureCache& cache = *m_texture_cache;
  Target* s = GSGameFixes::LookupTarget(*this, src_key, TargetType(src_key), GSSize{1, 1}, GetSourceScale());
  if (!s)
    return false;
  const int32_t type = TargetType(dst_key);
  Target* d = GSGameFixes::LookupTarget(*this, dst_key, type, s->unscaled_size, s->scale);
  if (!d)
  {
    const GSRect rect{0, 0, s->unscaled_size.width, s->unscaled_size.height};
    d = cache.MakeTarget(dst_key, s->unscaled_size, s->unscaled_size, s->scale, type, true, 0, false,
                         g_gs_active_options.preload_frame_with_gs_data, true, rect, nullptr);
  }
  if (!d)
    return false;
  // Whatever the other kind of target held at the destination is overwritten by the move.
  const int32_t other = type == Target::DepthStencil ? Target::RenderTarget : Target::DepthStencil;
  cache.UpdateTargetChannelValidity(other, static_cast<uint32_t>(dst_key.TBP0), 0, 0, false);
  d->dirty.clear();
  d->ExtendDrawnRect(d->valid_rect, true);
  *src = s;
  *dst = d;
  return true;
}

// A 32 x 16 move of a C32 buffer stands for a copy of the whole colour target into the depth
// buffer.
bool GSGameFixes::Growlanser(GSRendererHW& r)
{
  const GIFRegBITBLTBUF& blit = r.env.BITBLTBUF;
  if (r.env.TRXREG.RRW != 32 || r.env.TRXREG.RRH != 16 || blit.SPSM != GSPsm::C_32 || blit.DPSM != GSPsm::C_32)
    return false;
  if (g_gs_draw_number == s_last_move_draw)
    return true;
  Target *s, *d;
  if (!r.FindMoveTargets(GSGameFixes::BufferKey(blit.SBP, blit.SBW, GSPsm::C_32),
                         GSGameFixes::BufferKey(blit.DBP, blit.DBW, GSPsm::Z_32), &s, &d))
  {
    return false;
  }
  const GSRect rect = GSRects::ClampInto(GSRect{0, 0, s->unscaled_size.width, s->unscaled_size.height},
                                         GSRect{0, 0, d->unscaled_size.width, d->unscaled_size.height});
  d->TEX0.TBW = s->TEX0.TBW;
  d->ExtendValidRect(rect, true);
  g_active_gs_device->StretchRectBetweenFormats(
    s->texture,
    GSRects::Normalized(rect, static_cast<float>(s->unscaled_size.width), static_cast<float>(s->unscaled_size.height)),
    d->texture, GSRects::Scaled(rect, d->scale), false, 32, 32);
  s_last_move_draw = g_gs_draw_number;
  return true;
}

// Depth moved into a colour buffer: the high byte of each depth value becomes the colour's alpha,
// drawn from the depth target through a palette that maps k to alpha k.
bool GSGameFixes::Ico(GSRendererHW& r)
{
  const GIFRegBITBLTBUF& blit = r.env.BITBLTBUF;
  const GIFRegTRXREG& reg = r.env.TRXREG;
  if (g_gs_draw_number == s_last_move_draw && blit.SPSM == GSPsm::P_4 && blit.DPSM == GSPsm::P_4)
    return true;
  if (blit.SPSM != GSPsm::Z_32 || blit.DPSM != GSPsm::C_32 || reg.RRW < 512 || reg.RRH < 448)
    return false;
  Target *s, *d;
  if (!r.FindMoveTargets(GSGameFixes::BufferKey(blit.SBP, blit.SBW, GSPsm::Z_32),
                         GSGameFixes::BufferKey(blit.DBP, blit.DBW, GSPsm::C_32), &s, &d))
  {
    return false;
  }
  alignas(64) static const std::array<uint32_t, 256> kAlphaRamp = [] {
    std::array<uint32_t, 256> ramp{};
    for (uint32_t k = 0; k < 256; k++)
      ramp[k] = k << 24;
    return ramp;
  }();
  const std::shared_ptr<GSTextureCache::Palette> palette = r.TextureCache()->FindPalette(kAlphaRamp.data(), 256, true);
  if (!palette || !palette->texture)
    return false;
  const int32_t w = static_cast<int32_t>(reg.RRW), h = static_cast<int32_t>(reg.RRH);
  if ((d->unscaled_size.width < w || d->unscaled_size.height < h) &&
      !d->ResizeTexture(std::max(d->unscaled_size.width, w), std::max(d->unscaled_size.height, h), true, false,
                        GSRect{}, false))
  {
    return false;
  }
  const GSRect rect =
    GSRects::ClampInto(GSRect{0, 0, w, h}, GSRect{0, 0, d->unscaled_size.width, d->unscaled_size.height});
  d->MarkChannelsWritten(0, 0);
  d->ExtendValidRect(rect, true);
  d->RemoveAlphaCorrection();
  d->alpha_min = 0;
  d->alpha_max = 255;
  GSHWDrawDesc* desc = r.PrepareHLEHardwareDraw(d->texture, nullptr, d->scale, s->texture, s->scale, rect);
  desc->palette_texture = palette->texture;
  desc->ps.channel = 3;
  desc->ps.depth_fmt = 1;
  desc->ps.tfx = 1;
  desc->ps.tcc = 1;
  r.EndHLEHardwareDraw(false);
  s_last_move_draw = g_gs_draw_number;
  return true;
}
