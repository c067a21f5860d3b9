// The getSkipCount fixes that render their draw on the CPU, straight into local memory, and skip
// it on the device: draws into narrow buffers the games read back or use as textures at once.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

namespace {

using Regs = GSRendererHW::DrawRegisters;

bool CpuDraw(GSRendererHW& r, bool invalidate_texture_cache)
{
  return r.m_cpu_draw_fn(r, invalidate_texture_cache, false);
}

} // namespace

bool GSGameFixes::SacredBlaze(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  const uint32_t fbp = d.FRAME.FBP * 32u, tbp = d.TEX0.TBP0;
  if (*skip != 0 || !(fbp == 0x2680 || fbp == 0x26C0 || fbp == 0x2780 || fbp == 0x2880 || fbp == 0x2A80) ||
      d.TEX0.PSM != GSPsm::C_32 || d.FRAME.FBW >= 3 || (r.prim->TME && tbp != 0 && tbp != 0xE00 && tbp != 0x3E00))
  {
    return true;
  }
  CpuDraw(r, tbp >= 0x1001);
  *skip = 1;
  return true;
}

// The depth under the draw is cleared in local memory before the draw goes there.
bool GSGameFixes::GuitarHero(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip != 0 || d.TEX0.TBW > 4 || !r.prim->TME || d.FRAME.FBW > 4 || (r.context->TEX1.U64 & 0x40) != 0)
    return true;
  // The fix runs before the draw path has worked out the draw rectangle.
  if (r.ComputeDrawRect())
    r.FillLocalMemoryRect(r.context->depth_offset, r.renderer_rect, 0);
  CpuDraw(r, d.FRAME.FBP != 0x16E);
  *skip = 1;
  return true;
}

// Sky and glow sprites modulated from 8- and 4-bit textures, blended as Cs.
bool GSGameFixes::BlackAndBurnoutSky(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  const GIFRegALPHA alpha = r.context->ALPHA;
  if (*skip != 0 || (r.prim->U64 & 0x5FF) != 0x56 || alpha.A != alpha.B || alpha.D != GSBlendSel::Cs ||
      d.FRAME.PSM != GSPsm::C_32 || !d.TEX0.TCC || d.TEX0.TFX != GSTexFunction::Modulate || d.TEX0.CPSM != 0 || d.TEX0.CSM != 0)
  {
    return true;
  }
  if ((d.TEX0.U64 & 0x3FFFC000) == 0x29340000 && d.TEX0.TH > 6 && d.FRAME.FBW == 16)
  {
    CpuDraw(r, true);
    *skip = 1;
  }
  const uint32_t psm = d.TEX0.PSM, fbw = d.FRAME.FBW;
  if ((d.TEX0.U64 & 0x3C0FC000) == 0x1C008000 && ((psm == GSPsm::P_8 && fbw == 2) || (psm == GSPsm::P_4 && fbw == 3)) &&
      d.TEX0.TH == 6 && (d.FRAME.FBMSK & 0xFFFFFF) == 0xFFFFFF)
  {
    CpuDraw(r, true);
    *skip = 1;
  }
  return true;
}

bool GSGameFixes::BlueTongueGames(GSRendererHW& r, int32_t* skip)
{
  Regs& d = r.m_draw_regs;
  const GSDisplaySize out = r.display.OutputResolution();
  if (r.prim->TME && d.TEX0.TW == 3 && d.TEX0.TH == 3 && d.TEX0.PSM == GSPsm::C_32 && d.FRAME.FBMSK == 0xFFFFFF &&
      d.FRAME.FBW == 8 && out.width > 512)
  {
    // A 512-pixel-wide image drawn as 32-pixel sprite columns, its last four columns repeated
    // where a wider output needs them.
    GSDrawVertex* v = r.vertex_queue->buffer.get();
    const uint16_t* index = r.index_queue->buffer.get();
    for (uint32_t i = 0; i + 1 < r.index_queue->count; i += 2)
    {
      if (((v[index[i + 1]].X - v[index[i]].X + 8) & ~15) != 512)
        return false;
    }
    const uint32_t count = r.vertex_queue->tail;
    const int32_t width = out.width, height = out.height;
    GSVertexRangeTracker& vt = r.vertex_trace;
    r.renderer_rect = {static_cast<int32_t>(vt.min.p[0]), static_cast<int32_t>(vt.min.p[1]), width, height};
    if (count >= 40)
    {
      const uint16_t ofx = static_cast<uint16_t>(r.context->XYOFFSET.OFX);
      const uint16_t ofy = static_cast<uint16_t>(r.context->XYOFFSET.OFY);
      for (uint32_t k = 0; k < 4; k++)
      {
        GSDrawVertex& a = v[32 + 2 * k];
        GSDrawVertex& b = v[33 + 2 * k];
        a.X = static_cast<uint16_t>(ofx + 8184 + 512 * k);
        b.X = static_cast<uint16_t>(ofx + 8696 + 512 * k);
        a.Y = ofy;
        b.Y = static_cast<uint16_t>(ofy + 16 * height + 8);
        a.U = static_cast<uint16_t>(8192 + 512 * k);
        b.U = static_cast<uint16_t>(8704 + 512 * k);
        a.V = 0;
        b.V = static_cast<uint16_t>(16 * height);
      }
    }
    vt.max.p[0] = vt.max.t[0] = static_cast<float>(width);
    vt.max.p[1] = vt.max.t[1] = static_cast<float>(height);
    r.context->scissor.right = width;
    r.context->scissor.bottom = height;
    d.FRAME.FBW = 10;
  }

  const GIFRegFRAME& frame = r.context->FRAME;
  if ((frame.PSM == GSPsm::C_32 || frame.PSM == GSPsm::C_24 || frame.PSM == GSPsm::C_16S) && frame.FBW <= 5)
  {
    CpuDraw(r, true);
    *skip = 1;
    return true;
  }
  if (frame.FBW == 8 && r.index_queue->count == 32 && r.prim->TME && r.context->TEX0.TBW == 1)
    CpuDraw(r, false);
  return false;
}
