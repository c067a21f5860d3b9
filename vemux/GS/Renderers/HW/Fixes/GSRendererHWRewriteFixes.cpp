// The getSkipCount fixes that rewrite the draw before the draw path sees it: moved to another
// part of its buffer, or collapsed into one sprite.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cmath>

namespace {

using Regs = GSRendererHW::DrawRegisters;
using Target = GSTextureCache::Target;

// The live context the draw context index selects: it already holds what the game wrote for the
// next draw. Null when no draw is in progress.
const GSDrawContext* LiveContext(const GSRendererHW& r)
{
  return r.draw_context < 0 ? nullptr : &r.env.CTXT[r.draw_context & 1];
}

// GSC_BurnoutGames walks a post-processing sequence over several draws.
struct BurnoutState
{
  int32_t state = 0;
  GSSize size{};
  uint32_t k1_base = 0, k2_base = 0;
};
BurnoutState s_burnout;

} // namespace

// Depth drawn as colour into the right half of a buffer twice as wide: the draw moves there.
bool GSGameFixes::MetalGearSolid3(GSRendererHW& r, int32_t*)
{
  const Regs& d = r.m_draw_regs;
  if (d.FRAME.PSM != GSPsm::Z_24 || d.TEX0.PSM != GSPsm::Z_24 || !r.prim->TME)
    return false;
  if (!d.ZBUF.ZMSK)
  {
    uint32_t fm = d.FRAME.FBMSK, zm = 0;
    if (!d.TEST.ATE)
      return false;
    r.SimplifyAlphaTest(fm, zm);
    if (zm != 0xFFFFFFFF)
      return false;
  }
  const uint32_t half = d.FRAME.FBW / 2;
  r.SetWorkingFrame(((d.FRAME.FBP + half) & 0x1FF) * 32, d.FRAME.FBW, d.FRAME.PSM);
  GSDrawVertex* v = r.vertex_queue->buffer.get();
  for (uint32_t i = 0; i < r.vertex_queue->tail; i++)
    v[i].X = static_cast<uint16_t>(v[i].X - half * 1024);
  // The draw rectangle is taken from the vertex range later on, so the range moves too.
  const int32_t dx = static_cast<int32_t>(half) * 64;
  r.vertex_trace.min.p[0] -= static_cast<float>(dx);
  r.vertex_trace.max.p[0] -= static_cast<float>(dx);
  r.renderer_rect.left -= dx;
  r.renderer_rect.right -= dx;
  return true;
}

// Upscaled sprites placed at half pixels: one sprite at a pixel fraction becomes a single sprite
// over whole pixels; otherwise every sprite's first corner moves up half a pixel.
bool GSGameFixes::NamcoGames(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip != 0 || r.native_scale || (r.prim->U64 & 0x17) != 0x16 || d.TEX0.TFX != GSTexFunction::Decal ||
      d.FRAME.PSM != GSPsm::C_32 || d.TEX0.PSM != GSPsm::C_32 || d.FRAME.FBMSK != 0xFF000000 ||
      r.index_queue->count < 3)
  {
    return true;
  }
  GSDrawVertex* v = r.vertex_queue->buffer.get();
  if ((v[0].X & 0xF) != 0)
  {
    const GSVertexBounds &min = r.vertex_trace.min, &max = r.vertex_trace.max;
    const GSRect rect{static_cast<int32_t>(min.p[0]), static_cast<int32_t>(min.p[1]),
                      static_cast<int32_t>(max.p[0] + 1.0f), static_cast<int32_t>(max.p[1] + 1.0f)};
    const GSRect tex{static_cast<int32_t>(min.t[0]), static_cast<int32_t>(min.t[1]),
                     static_cast<int32_t>(max.t[0] + 0.5f), static_cast<int32_t>(max.t[1] + 0.5f)};
    r.CollapseToSingleSprite(rect, tex, GSSize{tex.right - tex.left, tex.bottom - tex.top}, rect);
    return true;
  }
  for (uint32_t i = 0; i < r.index_queue->count; i += 2)
    v[i].Y = static_cast<uint16_t>(v[i].Y - 8);
  return true;
}

// A full-screen strip 512 pixels wide, drawn through an 8-page frame, that clears a 10-page one.
bool GSGameFixes::Turok(GSRendererHW& r, int32_t*)
{
  Regs& d = r.m_draw_regs;
  const GSDrawContext* next = LiveContext(r);
  if (r.index_queue->count != 6 || (r.prim->U64 & 0x17) != 4 || d.FRAME.FBMSK != 0xFFFFFF ||
      std::floor(r.vertex_trace.max.p[0]) != 512.0f || !next || next->FRAME.FBW != 10 || d.FRAME.FBW != 8 ||
      d.FRAME.PSM != GSPsm::C_32 || (d.TEST.U64 & 0xF) != 0xB)
  {
    return true;
  }
  d.FRAME.FBW = 10;
  const uint32_t rows = static_cast<uint32_t>((std::floor(r.vertex_trace.max.p[1]) + 31.0f) / 4.0f);
  const uint32_t pages = (rows + 9) / 10 * 10;
  r.CollapseToSpriteSameRect(GSPageRunRect(10, GSPsm::C_32, pages), GSSize{1, 1});
  return true;
}

bool GSGameFixes::BurnoutGames(GSRendererHW& r, int32_t* skip)
{
  if (*skip != 0)
    return true;
  Regs& d = r.m_draw_regs;
  BurnoutState& b = s_burnout;
  const GSRect whole{0, 0, b.size.width, b.size.height};
  switch (b.state)
  {
    case 0:
    {
      const GSDrawContext* next = LiveContext(r);
      Target* t = nullptr;
      if (d.FRAME.FBW == 2 && d.FRAME.FBP == d.ZBUF.ZBP && !r.prim->TME && next)
      {
        t = GSGameFixes::LookupTarget(r, next->TEX0, Target::RenderTarget, GSSize{1, 1}, r.GetSourceScale());
      }
      if (!t)
        return BlackAndBurnoutSky(r, skip);
      b.size = t->unscaled_size;
      d.FRAME.FBW = t->TEX0.TBW;
      d.ZBUF.ZMSK = 1;
      r.CollapseToSpriteSameRect(GSRect{0, 0, b.size.width, b.size.height}, b.size);
      b.k1_base = d.FRAME.FBP * 32u;
      b.state = 1;
      return true;
    }
    case 1:
      r.CollapseToSpriteSameRect(whole, b.size);
      d.ZBUF.ZMSK = 1;
      b.state = 2;
      return true;
    case 2:
    {
      const GSRect half{0, 0, b.size.width / 2, b.size.height / 2};
      r.CollapseToSingleSprite(half, whole, b.size, half);
      b.k2_base = d.FRAME.FBP * 32u;
      d.TEX0.TBW = 2 * d.FRAME.FBW;
      b.state = 3;
      return true;
    }
    case 3:
      r.TextureCache()->UpdateTargetChannelValidity(Target::RenderTarget, b.k1_base, 0, 0, false);
      b.state = 4;
      [[fallthrough]];
    default:
      if (r.prim->TME && d.TEX0.TBP0 == b.k2_base)
      {
        *skip = 0;
        b.state = 0;
      }
      else
      {
        *skip = 1;
      }
      return true;
  }
}
