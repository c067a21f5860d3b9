// The beforeDraw fixes: run once a draw's targets and source are known, they may do the draw's
// work themselves (in local memory or on the targets) so that the draw itself is not drawn.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

namespace {

constexpr uint32_t kAtstNever = 0, kAfailZbOnly = 2;

bool FromTarget(const Source* src)
{
  return src && src->from_target;
}

// Neither a depth test whose outcome depends on the depth buffer nor a depth write that can land.
bool DepthLeftAlone(const GSRendererHW& r, bool alpha_never_writes_depth)
{
  const GIFRegTEST& test = r.m_draw_regs.TEST;
  if (test.ZTE && (test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater))
    return false;
  return !test.ZTE || test.ZTST == GSTestCode::ZtstNever || alpha_never_writes_depth || r.m_draw_regs.ZBUF.ZMSK;
}

uint8_t Channel(uint32_t c, int i)
{
  return static_cast<uint8_t>(c >> (8 * i));
}

} // namespace

bool GSRendererHW::IsSmallQuadBlit()
{
  const GSRect& rect = renderer_rect;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (((rect.left | rect.top | rect.right | rect.bottom) & 1) != 0 || w > 64 || h > 64)
    return false;

  const GSVertexRangeTracker& vt = vertex_trace;
  const uint32_t count = vertex_queue->tail;
  const bool sprite = prim->PRIM == GSPrimType::Sprite && count == 2 && vt.prim_class == 3;
  const bool strip = prim->PRIM == GSPrimType::TriangleStrip && count == 4 && vt.prim_class == 2;
  if (!sprite && !strip)
    return false;
  if (strip && ((prim->IIP && (vt.eq & GSVertexRangeEq::kColour) != GSVertexRangeEq::kColour) ||
                (vt.eq & GSVertexRangeEq::kZ) == 0 || (prim->TME && !prim->FST && (vt.eq & kGSEqualQ) == 0)))
  {
    return false;
  }

  const GIFRegTEST& test = m_draw_regs.TEST;
  if (!DepthLeftAlone(*this, test.ATE && test.ATST == kAtstNever && test.AFAIL != kAfailZbOnly))
    return false;
  if (m_draw_regs.FRAME.PSM != GSPsm::C_32)
    return false;
  if (!prim->TME)
    return true;

  // The quad copies the whole texture 1:1.
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const float tw = static_cast<float>(1 << tex0.TW), th = static_cast<float>(1 << tex0.TH);
  const float du = vt.max.t[0] - vt.min.t[0], dv = vt.max.t[1] - vt.min.t[1];
  return tex0.PSM == GSPsm::C_32 && !DrawUsesMipLevels() && std::fabs(vt.min.t[0]) <= 1.0f &&
         std::fabs(vt.min.t[1]) <= 1.0f && std::fabs(du - tw) <= 1.0f && std::fabs(dv - th) <= 1.0f &&
         std::fabs(du - static_cast<float>(w)) <= 1.0f && std::fabs(dv - static_cast<float>(h)) <= 1.0f;
}

void GSRendererHW::BlendQuadInLocalMemory()
{
  const GSRect& rect = renderer_rect;
  const int32_t w = (rect.right - rect.left) & 0xFFF, h = (rect.bottom - rect.top) & 0xFFF;
  const int32_t tu = (2 * static_cast<int32_t>(vertex_trace.min.t[0] * 0.5f)) & 0x7FE;
  const int32_t tv = (2 * static_cast<int32_t>(vertex_trace.min.t[1] * 0.5f)) & 0x7FE;
  uint32_t flat = 0;
  if (index_queue->count != 0)
  {
    const GSDrawVertex& v = vertex_queue->buffer[index_queue->buffer[index_queue->count - 1]];
    flat = v.R | v.G << 8 | v.B << 16 | static_cast<uint32_t>(v.A) << 24;
  }

  const GIFRegTEX0& tex0 = context->TEX0;
  const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
  if (prim->TME)
    m_texture_cache->WriteBackBeforeRead(tbp, tbw, static_cast<uint32_t>(tex0.PSM), GSRect{tu, tv, tu + w, tv + h},
                                         false);

  const GSFormatInfo& c32 = g_gs_format_table[GSPsm::C_32];
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  const uint32_t full = fbmsk + ((frame.PSM & 0xF) == 2 ? 0x00070707u : 0u);
  const bool blend = prim->ABE && full != 0xFFFFFFFFu;
  const bool read_frame = fbmsk != 0 || blend;
  const GIFRegALPHA alpha = context->ALPHA;
  const bool clamp = active_env->COLCLAMP.CLAMP != 0;
  for (int32_t y = 0; y < h; y++)
  {
    for (int32_t x = 0; x < w; x++)
    {
      const int32_t px = rect.left + x, py = rect.top + y;
      uint32_t s = flat;
      if (prim->TME)
      {
        s = c32.read_pixel(mem, tu + x, tv + y, tbp, tbw);
        if (tex0.TFX == GSTexFunction::Modulate)
        {
          uint32_t m = 0;
          for (int i = 0; i < 4; i++)
            m |= std::min(255u, (static_cast<uint32_t>(Channel(s, i)) * Channel(flat, i)) >> 7) << (8 * i);
          s = m;
        }
        if (!tex0.TCC)
          s = (s & 0xFFFFFF) | (flat & 0xFF000000u);
      }
      const uint32_t d = read_frame ? c32.read_pixel(mem, px, py, fbp, fbw) : 0;
      uint32_t result = s;
      if (blend)
      {
        const auto pick = [&](uint32_t sel, int i) -> int32_t {
          return sel == GSBlendSel::Cs ? Channel(s, i) : sel == GSBlendSel::Cd ? Channel(d, i) : 0;
        };
        const int32_t c = alpha.C == GSBlendSel::As   ? Channel(s, 3)
                          : alpha.C == GSBlendSel::Ad ? Channel(d, 3)
                                                      : static_cast<int32_t>(alpha.FIX);
        result = s & 0xFF000000u;
        for (int i = 0; i < 3; i++)
        {
          int32_t v = pick(alpha.D, i) + (((pick(alpha.A, i) - pick(alpha.B, i)) * c) >> 7);
          v = clamp ? std::clamp(v, 0, 255) : (v & 0xFF);
          result |= static_cast<uint32_t>(v) << (8 * i);
        }
      }
      c32.write_pixel(mem, px, py, (d & fbmsk) | (result & ~fbmsk), fbp, fbw);
    }
  }
  m_texture_cache->InvalidateMemoryRect(context->frame_offset.bp, static_cast<uint32_t>(context->FRAME.FBW),
                                        context->frame_offset.psm, rect, true);
}

// Palettes built as point lists: each point goes straight into local memory.
bool GSGameFixes::PointListPalette(GSRendererHW& r, GSTexture*, GSTexture*, Source*)
{
  const GSVertexRangeTracker& vt = r.vertex_trace;
  const GSRect& rect = r.renderer_rect;
  const GIFRegPRIM& prim = *r.prim;
  const GIFRegALPHA alpha = r.context->ALPHA;
  const GIFRegTEST& test = r.m_draw_regs.TEST;
  const bool alpha_one_value = alpha.A == alpha.B && alpha.D == GSBlendSel::Cs;
  if (vt.prim_class != 0 || prim.TME || rect.right - rect.left > 64 || rect.bottom - rect.top > 64 ||
      r.vertex_queue->tail > 256 || (prim.ABE && !alpha_one_value) || r.context->FRAME.PSM != GSPsm::C_32 ||
      prim.FGE || prim.AA1 || prim.FIX || r.active_env->DTHE.DTHE || test.ATE || test.DATE ||
      !DepthLeftAlone(r, false) ||
      r.m_draw_regs.TEX0.CSM != 0 || r.active_env->PABE.PABE || r.context->FBA.FBA || r.m_draw_regs.FRAME.FBMSK != 0)
  {
    return true;
  }
  if (vt.min.p[0] == vt.max.p[0] && vt.min.p[1] == vt.max.p[1])
    return true;

  const GSFormatInfo& c32 = g_gs_format_table[GSPsm::C_32];
  const uint32_t fbp = static_cast<uint32_t>(r.m_draw_regs.FRAME.FBP) * 32;
  const uint32_t fbw = static_cast<uint32_t>(r.m_draw_regs.FRAME.FBW);
  const int32_t ofx = static_cast<int32_t>(r.context->XYOFFSET.OFX);
  const int32_t ofy = static_cast<int32_t>(r.context->XYOFFSET.OFY);
  const GSDrawVertex* v = r.vertex_queue->buffer.get();
  for (uint32_t i = 0; i < r.vertex_queue->tail; i++)
  {
    const int32_t x = (v[i].X - ofx) / 16, y = (v[i].Y - ofy) / 16;
    // The rectangle's far edges are included: a point there belongs to the palette too.
    if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom)
      continue;
    c32.write_pixel(r.mem, x, y, v[i].R | v[i].G << 8 | v[i].B << 16 | static_cast<uint32_t>(v[i].A) << 24, fbp, fbw);
  }
  r.TextureCache()->InvalidateMemoryRect(r.context->frame_offset.bp, static_cast<uint32_t>(r.context->FRAME.FBW),
                                         r.context->frame_offset.psm, rect, true);
  return false;
}

bool GSGameFixes::DBZBTGames(GSRendererHW& r, GSTexture*, GSTexture*, Source* src)
{
  const GSRect& rect = r.renderer_rect;
  const bool size_fits = GSRects::Equal(rect, GSRect{0, 0, 16, 16}) || GSRects::Equal(rect, GSRect{0, 0, 64, 64});
  if (FromTarget(src) || !size_fits || !r.IsSmallQuadBlit())
    return true;
  r.BlendQuadInLocalMemory();
  return false;
}

// Two untextured draws that only clear buffers; neither is drawn, whether or not the buffer it
// clears is held on the GPU.
bool GSGameFixes::RozenMaidenGebetGarden(GSRendererHW& r, GSTexture*, GSTexture*, Source*)
{
  const GSRendererHW::DrawRegisters& d = r.m_draw_regs;
  if (r.prim->TME)
    return true;
  const uint32_t fbp = d.FRAME.FBP, zbp = d.ZBUF.ZBP;
  if (fbp == 0x46 && zbp == 0xD2)
  {
    const GSSize size = r.DrawTargetSize(nullptr, false, false);
    const GIFRegTEX0 key = GSGameFixes::BufferKey(0x1A40, d.FRAME.FBW, d.FRAME.PSM);
    Target* t = GSGameFixes::LookupTarget(r, key, Target::RenderTarget, size, r.GetSourceScale());
    if (t)
    {
      g_active_gs_device->QueueTargetClear(t->texture, 0);
      t->ExtendDrawnRect(t->valid_rect, true);
      t->alpha_min = t->alpha_max = 0;
      t->alpha_range = false;
    }
    return false;
  }
  if (fbp == 0 && zbp == 0x8C)
  {
    const GSSize size = r.DrawTargetSize(nullptr, false, false);
    const GIFRegTEX0 key = GSGameFixes::BufferKey(0, d.FRAME.FBW, d.ZBUF.PSM);
    Target* t = GSGameFixes::LookupTarget(r, key, Target::DepthStencil, size, r.GetSourceScale());
    if (t)
      g_active_gs_device->QueueDepthClear(t->texture, 0.0f);
    return false;
  }
  return true;
}

// A 16-bit copy between two buffers of 32-bit data becomes a colour copy between their targets.
bool GSGameFixes::SonicUnleashed(GSRendererHW& r, GSTexture* rt, GSTexture*, Source*)
{
  const GSRendererHW::DrawRegisters& regs = r.m_draw_regs;
  if (!rt || !r.prim->TME || g_gs_format_table[regs.TEX0.PSM].bpp != 16 ||
      g_gs_format_table[regs.FRAME.PSM].bpp != 16 || regs.TEX0.TBP0 == regs.FRAME.FBP * 32u ||
      (regs.FRAME.FBW != 16 && regs.TEX0.TBW != 16))
  {
    return true;
  }
  Target* s = GSGameFixes::LookupTarget(r, regs.TEX0, Target::RenderTarget, GSSize{1, 1}, r.GetSourceScale());
  if (!s)
    return true;
  const GIFRegTEX0 frame = GSGameFixes::BufferKey(regs.FRAME.FBP * 32u, regs.FRAME.FBW, regs.FRAME.PSM);
  Target* d = GSGameFixes::LookupTarget(r, frame, Target::RenderTarget, s->unscaled_size, s->scale);
  // Without the frame's target there is nothing to copy into: the draw goes on as it is.
  if (!d)
    return true;

  GSDevice& device = *g_active_gs_device;
  if ((d->TEX0.PSM & 3) == 2)
  {
    // The 16-bit target holds 32-bit data at twice its height: it becomes a C32 target.
    GSTexture* c32 = device.GetTextureLikeWithSize(d->texture, d->texture->GetWidth(), d->texture->GetHeight(),
                                                   false, true);
    if (!c32)
      return false;
    const GSRect valid = d->valid_rect;
    const GSRectF from = GSRects::Normalized(valid, static_cast<float>(d->unscaled_size.width),
                                             static_cast<float>(d->unscaled_size.height));
    GSRectF to = GSRects::Scaled(valid, d->scale);
    to.top /= 2;
    to.bottom /= 2;
    device.StretchRectBetweenFormats(d->texture, from, c32, to, false, 32, 32);
    device.ReturnToPool(d->texture);
    d->texture = c32;
    d->valid_rect.top /= 2;
    d->valid_rect.bottom /= 2;
    d->TEX0.PSM = GSPsm::C_32;
  }
  const GSSize ss = s->unscaled_size, ds = d->unscaled_size;
  if (ds.width < ss.width || ds.height < ss.height)
  {
    const int32_t w = std::max(ds.width, ss.width), h = std::max(ds.height, ss.height);
    if (d->ResizeTexture(w, h, true, false, GSRect{}, false))
      d->ExtendDrawnRect(GSRect{0, 0, w, h}, true);
  }
  const GSRect both{0, 0, std::min(ss.width, d->unscaled_size.width), std::min(ss.height, d->unscaled_size.height)};
  device.StretchRectBetweenFormatsMasked(
    s->texture, GSRects::Normalized(both, static_cast<float>(ss.width), static_cast<float>(ss.height)), d->texture,
    GSRects::Scaled(both, d->scale), true, true, true, false, 32, 32);
  return false;
}

bool GSGameFixes::ArTonelico2(GSRendererHW& r, GSTexture*, GSTexture* ds, Source*)
{
  if (ds && r.vertex_queue->tail == 2 && !r.prim->TME && r.m_draw_regs.FRAME.FBW == 10 &&
      r.vertex_queue->buffer[0].Z == 0 && r.m_draw_regs.TEST.ZTST == GSTestCode::ZtstAlways)
  {
    g_active_gs_device->QueueDepthClear(ds, 0.0f);
  }
  return true;
}

bool GSGameFixes::BurnoutGamesBeforeDraw(GSRendererHW& r, GSTexture* rt, GSTexture* ds, Source* src)
{
  if (!PointListPalette(r, rt, ds, src))
    return false;
  if (FromTarget(src) || !r.IsSmallQuadBlit() || !r.prim->TME)
    return true;
  r.BlendQuadInLocalMemory();
  return false;
}
