// The getSkipCount fixes that do a draw's work with the renderer's own full-rectangle draws on the
// targets: channel moves and palette lookups the general path cannot express.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

namespace {

using Regs = GSRendererHW::DrawRegisters;
using Target = GSTextureCache::Target;
using Palette = GSTextureCache::Palette;
constexpr uint8_t kWriteRedBlue = 0x5, kWriteRgb = 0x7, kWriteAlpha = 0x8;
constexpr uint32_t kChannelRgb = 5, kChannelGxby = 6;

// GSC_IRem: a page copy is owed to the draw after the next.
bool s_irem_copy_pending = false;
// GSC_PolyphonyDigitalGames: a palette shuffle run is open, with the FBMSK it started with.
bool s_polyphony_active = false;
uint32_t s_polyphony_fbmsk = 0;

GSRect WholeTarget(const Target& t)
{
  return GSRect{0, 0, t.unscaled_size.width, t.unscaled_size.height};
}

// The draw's palette expanded to 32 bits as a palette texture, for TEX0's format.
std::shared_ptr<Palette> PaletteOf(GSRendererHW& r, const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  r.mem.clut.ExpandToRgba32(tex0, texa);
  std::shared_ptr<Palette> p =
    r.TextureCache()->FindPalette(r.mem.clut.palette32, g_gs_format_table[tex0.PSM].pal, true);
  return p && p->texture ? p : nullptr;
}

// One quad over `rect` of target `t` reading `t` itself, moving 16-bit halves of its pixels as
// the shuffle bits say.
void ShuffleOnItself(GSRendererHW& r, Target& t, const GSRect& rect, uint8_t colormask, uint32_t process_ba,
                     uint32_t process_rg, bool rta_correction, bool force_copy)
{
  GSHWDrawDesc* desc = r.PrepareHLEHardwareDraw(t.texture, nullptr, t.scale, t.texture, t.scale, rect);
  desc->colormask = colormask;
  desc->ps.tfx = GSTexFunction::Decal;
  desc->ps.tcc = 1;
  desc->ps.shuffle = 1;
  desc->ps.process_ba = process_ba;
  desc->ps.process_rg = process_rg;
  desc->ps.shuffle_across = 1;
  desc->ps.rta_correction = rta_correction;
  r.EndHLEHardwareDraw(force_copy);
}

// The page of TBP0 inside the target that holds it gets its red and blue moved into the other
// 16-bit half of each pixel.
bool IRemPageCopy(GSRendererHW& r, GSRect rect)
{
  const Regs& d = r.m_draw_regs;
  const GIFRegTEX0 key = GSGameFixes::BufferKey(d.TEX0.TBP0, d.FRAME.FBW, d.FRAME.PSM);
  // The source lookup brings what the target holds of the page up to date first.
  r.TextureCache()->FindOrCreateSource(false, key, d.TEXA, d.CLAMP, GSRect{0, 0, 1, 1}, nullptr, false, false,
                                       d.FRAME, true, true);
  Target* t = GSGameFixes::LookupTarget(r, key, Target::RenderTarget, GSSize{1, 1}, r.GetSourceScale());
  if (!t)
    return false;
  const uint32_t pages = (d.TEX0.TBP0 - static_cast<uint32_t>(t->TEX0.TBP0)) / 32;
  const uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(t->TEX0.TBW), 1);
  const GSExtent page = g_gs_format_table[d.FRAME.PSM].page_size;
  rect.left += static_cast<int32_t>(pages % width * page.x);
  rect.right += static_cast<int32_t>(pages % width * page.x);
  rect.top += static_cast<int32_t>(pages / width * page.y);
  rect.bottom += static_cast<int32_t>(pages / width * page.y);
  ShuffleOnItself(r, *t, rect, kWriteRedBlue, 3, 3, false, false);
  return true;
}

} // namespace

bool GSGameFixes::IRem(GSRendererHW& r, int32_t* skip)
{
  Regs& d = r.m_draw_regs;
  if (*skip > 0)
  {
    if (*skip != 1 || !s_irem_copy_pending)
    {
      (*skip)--;
      return true;
    }
    s_irem_copy_pending = false;
    return IRemPageCopy(r, GSRect{0, 0, 64, 32});
  }

  r.active_env->SCANMSK.U64 &= ~uint64_t{3};
  r.slots[r.current_slot].env.SCANMSK.U64 &= ~uint64_t{3};
  const GSVertexBounds &min = r.vertex_trace.min, &max = r.vertex_trace.max;
  const uint32_t count = r.index_queue->count;
  if (r.prim->TME)
  {
    const GIFRegTEX0& other = r.env.CTXT[r.prim->CTXT].TEX0;
    if (d.TEX0.PSM == GSPsm::P_8 && d.TEX0.TBP0 + 32 == other.TBP0 &&
        r.env.CTXT[r.prim->CTXT].FRAME.FBP == d.FRAME.FBP)
    {
      *skip = 2;
      return false;
    }
    if (d.FRAME.FBP * 32u != d.TEX0.TBP0 && d.FRAME.PSM == GSPsm::C_16S && d.TEX0.PSM == GSPsm::C_16S &&
        max.p[0] == 64.0f && max.p[1] == 64.0f && count == 128)
    {
      // 16-bit halves of a 32-bit page: one 32-bit sprite over half the height.
      d.TEX0.PSM = GSPsm::C_32;
      d.FRAME.PSM = GSPsm::C_32;
      const GSRect rect{static_cast<int32_t>(min.p[0]), static_cast<int32_t>(min.p[1] * 0.5f), 64, 32};
      const GSRect tex{static_cast<int32_t>(min.t[0]), static_cast<int32_t>(min.t[1] * 0.5f),
                       static_cast<int32_t>(max.t[0]), static_cast<int32_t>(max.t[1] * 0.5f)};
      r.CollapseToSingleSprite(rect, tex, GSSize{tex.right - tex.left, tex.bottom - tex.top}, rect);
    }
  }
  if (d.TEX0.TBP0 == d.FRAME.FBP * 32u - 32 && r.vertex_trace.max.p[0] == 64.0f &&
      r.vertex_trace.max.p[1] == 34.0f && r.index_queue->count == 2)
  {
    const GSVertexBounds &lo = r.vertex_trace.min, &hi = r.vertex_trace.max;
    const GSRect rect{static_cast<int32_t>(lo.p[0]), static_cast<int32_t>(lo.p[1] - 2.0f), 64, 32};
    const GSRect tex{static_cast<int32_t>(lo.t[0]), static_cast<int32_t>(lo.t[1]), static_cast<int32_t>(hi.t[0]),
                     static_cast<int32_t>(hi.t[1])};
    r.CollapseToSingleSprite(rect, tex, GSSize{tex.right - tex.left, tex.bottom - tex.top}, rect);
    if (!IRemPageCopy(r, rect))
      return false;
    s_irem_copy_pending = true;
  }
  return true;
}

// A 16-bit draw that writes a C32 frame's alpha from its own colour: the alpha is cleared, then
// taken from the 16-bit data on the GPU, and the draws that finish the effect are skipped.
bool GSGameFixes::DTGames(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip > 0)
  {
    if (d.TEX0.PSM != GSPsm::C_16)
      *skip = 0;
    return true;
  }
  if (!r.prim->TME || d.FRAME.PSM != GSPsm::C_32 || d.TEX0.PSM != GSPsm::C_16 || d.TEX0.TBP0 != d.FRAME.FBP * 32u ||
      (d.TEST.U64 & 0x300F) != 0x1001 || d.FRAME.FBMSK != 0xFFFFFF)
  {
    return true;
  }
  Target* t = LookupTarget(r, BufferKey(d.TEX0.TBP0, d.FRAME.FBW, d.FRAME.PSM), Target::RenderTarget, GSSize{1, 1},
                           r.GetSourceScale());
  if (!t)
    return false;
  const GSRect rect = WholeTarget(*t);
  r.PrepareHLEHardwareDraw(t->texture, nullptr, t->scale, nullptr, 0.0f, rect)->colormask = kWriteAlpha;
  r.EndHLEHardwareDraw(false);
  ShuffleOnItself(r, *t, rect, kWriteAlpha, 2, 1, true, true);
  t->alpha_min = 0;
  t->alpha_max = 255;
  *skip = 69;
  return true;
}

// 8-bit sprite shuffles through a palette: each colour channel goes to the alpha of a target of
// its own, or all three are looked up in place.
bool GSGameFixes::PolyphonyDigitalGames(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (!r.IsT8SpriteShuffle())
  {
    s_polyphony_active = false;
    return false;
  }
  if (s_polyphony_active && d.FRAME.FBMSK == s_polyphony_fbmsk)
  {
    *skip = 1;
    return true;
  }
  Target* t = LookupTarget(r, d.TEX0, Target::RenderTarget, GSSize{1, 1}, r.GetSourceScale());
  if (!t)
    return false;
  const std::shared_ptr<Palette> palette = PaletteOf(r, d.TEX0, d.TEXA);
  if (!palette)
    return false;
  s_polyphony_active = true;
  s_polyphony_fbmsk = d.FRAME.FBMSK;
  *skip = 1;

  const GSRect whole = WholeTarget(*t);
  if (d.FRAME.FBMSK != 0xFFFFFF)
  {
    GSHWDrawDesc* desc = r.PrepareHLEHardwareDraw(t->texture, nullptr, t->scale, t->texture, t->scale, whole);
    desc->palette_texture = palette->texture;
    desc->colormask = kWriteRgb;
    desc->ps.channel = kChannelRgb;
    r.EndHLEHardwareDraw(false);
    t->last_draw = g_gs_draw_number;
    return true;
  }

  const uint32_t half_height_pages = (static_cast<uint32_t>(r.display.OutputResolution().height) / 2 + 31) / 32;
  const uint32_t step = half_height_pages * static_cast<uint32_t>(t->TEX0.TBW) * 32;
  for (uint32_t k = 1; k <= 3; k++)
  {
    const GIFRegTEX0 key = BufferKey(((k - 1) * step) & 0x3FE0, 10, GSPsm::C_32);
    Target* c = LookupTarget(r, key, Target::RenderTarget, t->unscaled_size, t->scale, 0xFFFFFF);
    if (!c)
    {
      c = r.TextureCache()->MakeTarget(key, t->unscaled_size, t->unscaled_size, t->scale, Target::RenderTarget, true,
                                       0xFFFFFF, false, g_gs_active_options.preload_frame_with_gs_data, true, whole,
                                       nullptr);
    }
    if (!c)
      continue;
    c->TEX0.PSM = GSPsm::C_32;
    c->alpha_corrected = false;
    c->alpha_min = 0;
    c->alpha_max = 255;
    c->alpha_range = true;
    c->MarkChannelsWritten(GSPsm::C_32, 0xFFFFFF);
    c->ExtendValidRect(whole, true);
    GSHWDrawDesc* desc = r.PrepareHLEHardwareDraw(c->texture, nullptr, c->scale, t->texture, t->scale, whole);
    desc->palette_texture = palette->texture;
    desc->colormask = kWriteAlpha;
    desc->ps.tfx = GSTexFunction::Decal;
    desc->ps.tcc = 1;
    desc->ps.channel = k;
    r.EndHLEHardwareDraw(false);
    c->last_draw = g_gs_draw_number;
  }
  return true;
}

// 16-bit depth read as an 8-bit palette index: the depth's high byte goes into the frame's alpha,
// which the palette then turns into the alpha the game wants.
bool GSGameFixes::SandGrainGames(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  const GSDrawContext& ctx = r.env.CTXT[r.prim->CTXT];
  if (*skip != 0 || (r.prim->U64 & 0x17) != 0x16 || d.FRAME.PSM != GSPsm::C_16S || d.TEX0.PSM != GSPsm::Z_16S ||
      ctx.TEX0.PSM != GSPsm::P_8H || ctx.TEX0.TBP0 != d.FRAME.FBP * 32u)
  {
    return true;
  }
  GIFRegTEX0 depth_key{};
  depth_key.U64 = d.TEX0.U64 & 0x3FFFFFF;
  Target* s = LookupTarget(r, depth_key, Target::DepthStencil, GSSize{1, 1}, r.GetSourceScale());
  Target* t = LookupTarget(r, BufferKey(d.FRAME.FBP * 32u, d.FRAME.FBW, d.FRAME.PSM), Target::RenderTarget,
                           GSSize{1, 1}, r.GetSourceScale());
  if (!s || !t)
    return false;
  const std::shared_ptr<Palette> palette = PaletteOf(r, ctx.TEX0, r.env.TEXA);
  if (!palette)
    return false;
  {
    const GSRect rect = WholeTarget(*s);
    GSHWDrawDesc* desc = r.PrepareHLEHardwareDraw(t->texture, nullptr, t->scale, s->texture, s->scale, rect);
    desc->colormask = kWriteAlpha;
    desc->ps.channel = kChannelGxby;
    desc->cb_ps.ChannelShuffle[0] = desc->cb_ps.ChannelShuffle[1] = desc->cb_ps.ChannelShuffle[3] = 0;
    desc->cb_ps.ChannelShuffle[2] = 255;
    desc->ps.depth_fmt = 2;
    desc->ps.tfx = GSTexFunction::Decal;
    desc->ps.tcc = 1;
    r.EndHLEHardwareDraw(true);

    desc = r.PrepareHLEHardwareDraw(t->texture, nullptr, t->scale, t->texture, t->scale, rect);
    desc->palette_texture = palette->texture;
    desc->colormask = kWriteAlpha;
    desc->ps.pal_fmt = 3;
    desc->ps.tfx = GSTexFunction::Decal;
    desc->ps.tcc = 1;
    r.EndHLEHardwareDraw(true);
  }
  t->alpha_min = 0;
  t->alpha_max = 128;
  t->alpha_corrected = false;
  t->ApplyAlphaCorrection();
  *skip = t->valid_rect.bottom / 32 * static_cast<int32_t>(t->TEX0.TBW);
  return true;
}
