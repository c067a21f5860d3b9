// The getSkipCount fixes that work on the draw's registers and vertices alone. Each runs before a
// draw: it may set how many draws to skip (the current one included), or rewrite the draw.
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

namespace {

using Regs = GSRendererHW::DrawRegisters;

bool Tme(GSRendererHW& r)
{
  return r.prim->TME != 0;
}

bool Manhunt2(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip == 0 && Tme(r) && d.FRAME.FBP == 0x1E1 && d.FRAME.PSM == GSPsm::C_32 && d.TEX0.TBP0 == 0x1400 &&
      d.TEX0.PSM == GSPsm::P_8)
  {
    *skip = 640;
  }
  return true;
}

bool MidnightClub3(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip == 0 && Tme(r) && d.FRAME.PSM == GSPsm::C_32 && d.FRAME.FBP >= 0xE9 && d.FRAME.FBP <= 0x150 &&
      d.TEX0.PSM == GSPsm::P_8H)
  {
    *skip = 1;
  }
  return true;
}

// Sprite lists drawn as one: the first sprite stretches to the last one's bottom.
bool SFEX3(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip != 0 || !Tme(r) || d.FRAME.FBP != 0x28 || d.FRAME.PSM != GSPsm::C_16 || d.TEX0.TBP0 != 0xF00 ||
      d.TEX0.PSM != GSPsm::C_16 || r.index_queue->count < 2)
  {
    return true;
  }
  GSDrawVertex* v = r.vertex_queue->buffer.get();
  const GSDrawVertex& last = v[r.vertex_queue->tail - 1];
  v[1].Y = static_cast<uint16_t>(v[1].Y + (last.Y - r.context->XYOFFSET.OFY));
  v[1].V = last.V;
  r.vertex_queue->head = r.vertex_queue->tail = r.vertex_queue->next = 2;
  r.index_queue->count = 2;
  return true;
}

// Later matches overwrite the count of earlier ones.
bool TalesOfLegendia(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip != 0)
    return true;
  const uint32_t fbp = d.FRAME.FBP, fpsm = d.FRAME.PSM, tbp = d.TEX0.TBP0, tpsm = d.TEX0.PSM;
  const uint32_t fbmsk = d.FRAME.FBMSK;
  if (Tme(r))
  {
    if ((fbp == 0x1FC || fbp == 0x1FD) && fpsm == GSPsm::C_32 && tpsm == GSPsm::P_8)
      *skip = 3;
    if (fbp == 0x1C0 && fpsm == GSPsm::C_32 && tpsm == GSPsm::Z_32)
      *skip = 2;
    if (fbp != 0 && fpsm == GSPsm::C_32 && tbp == 0x3D80)
      *skip = 1;
    if (fbp == 0xE0 && (tbp == 0x2E80 || tbp == 0x2D80) && tpsm == GSPsm::C_32 && fbmsk == 0xFF000000)
      *skip = 1;
  }
  else if (fbp == 0x150 && tbp == 0x1C00 && tpsm == GSPsm::C_32 && fbmsk == 0xFFFFFF)
  {
    *skip = 1;
  }
  return true;
}

bool TalesofSymphonia(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip != 0 || !Tme(r))
    return true;
  const uint32_t tbp = d.TEX0.TBP0, fbmsk = d.FRAME.FBMSK;
  if (d.FRAME.PSM == GSPsm::C_32 && (tbp == 0x2BC0 || tbp <= 0x200) && (fbmsk == 0xFFFFFF || fbmsk == 0xFF000000))
    *skip = 1;
  if ((tbp == 0x1180 || tbp == 0x2300 || tbp == 0x1A40) && fbmsk >= 0xFF000000)
    *skip = 1;
  return true;
}

// The clamp's right edge is one texel inside the region the game set.
bool UrbanReign(GSRendererHW& r, int32_t* skip)
{
  Regs& d = r.m_draw_regs;
  const GSVertexBounds& max = r.vertex_trace.max;
  if (*skip == 0 && Tme(r) && d.TEX0.TBP0 != d.FRAME.FBP * 32u && d.FRAME.PSM == GSPsm::C_32 &&
      d.TEX0.PSM == GSPsm::C_32 && d.FRAME.FBW == d.TEX0.TBW / 2 && d.CLAMP.WMS == GSWrapMode::RegionClamp &&
      d.CLAMP.WMT == GSWrapMode::RegionClamp && max.t[0] == 64.0f && max.t[1] == 448.0f)
  {
    d.CLAMP.MAXU = 63;
  }
  return true;
}

// The matching draw is drawn; the 79 after it are not.
bool NFSUndercover(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (Tme(r) && d.FRAME.FBW == 10 && d.FRAME.PSM == GSPsm::C_16S && d.FRAME.FBMSK != 0 && d.TEX0.TBP0 == 0x2800 &&
      d.TEX0.TBW == 1 && d.TEX0.PSM == GSPsm::Z_16S)
  {
    *skip = 79;
    return false;
  }
  return *skip > 0;
}

// A depth buffer 0x700 blocks past the frame starts a run of seven draws; the depth target at the
// frame's base is cleared to the draw's depth instead.
bool Battlefield2(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  const uint32_t z = d.ZBUF.ZBP * 32u, f = d.FRAME.FBP * 32u;
  if (*skip != 0 || z < f || f < 0x2000 || z < 0x2700 || z - f != 0x700)
    return true;
  *skip = 7;

  const GIFRegTEX0 key = GSGameFixes::BufferKey(f, 8, GSPsm::C_32);
  const GSSize size = r.DrawTargetSize(nullptr, false, false);
  const float scale = r.GetSourceScale();
  GSTextureCache::Target* t = GSGameFixes::LookupTarget(r, key, GSTextureCache::Target::DepthStencil, size, scale);
  if (!t)
  {
    const GSRect rect{0, 0, size.width, size.height};
    t = r.TextureCache()->MakeTarget(key, size, size, scale, GSTextureCache::Target::DepthStencil, true, 0, false,
                                     g_gs_active_options.preload_frame_with_gs_data, true, rect, nullptr);
  }
  if (!t)
    return true;
  const GSDrawVertex& v1 = r.vertex_queue->buffer[1];
  g_active_gs_device->QueueDepthClear(t->texture, static_cast<float>(v1.Z) * 0x1p-32f);
  return true;
}

bool UltramanFightingEvolution(GSRendererHW& r, int32_t* skip)
{
  const Regs& d = r.m_draw_regs;
  if (*skip == 0 && !r.native_scale && Tme(r) && d.FRAME.FBP == 0x150 && d.FRAME.PSM == GSPsm::Z_24 &&
      d.TEX0.TBP0 == 0x1C00 && d.TEX0.PSM == GSPsm::Z_24)
  {
    *skip = 5;
  }
  return true;
}

// In table order.
constexpr GSRendererHW::SkipCountFn kSkipCountFixes[21] = {
  GSGameFixes::IRem,          //
  Manhunt2,                   //
  MidnightClub3,              //
  GSGameFixes::SacredBlaze,   //
  GSGameFixes::GuitarHero,    //
  SFEX3,                      //
  GSGameFixes::DTGames,       //
  TalesOfLegendia,            //
  TalesofSymphonia,           //
  UrbanReign,                 //
  GSGameFixes::BlackAndBurnoutSky,  //
  GSGameFixes::BlueTongueGames,     //
  NFSUndercover,              //
  GSGameFixes::PolyphonyDigitalGames,  //
  GSGameFixes::MetalGearSolid3,  //
  Battlefield2,               //
  GSGameFixes::Turok,         //
  GSGameFixes::NamcoGames,    //
  GSGameFixes::SandGrainGames,  //
  GSGameFixes::BurnoutGames,  //
  UltramanFightingEvolution,  //
};

constexpr GSRendererHW::BeforeDrawFn kBeforeDrawFixes[6] = {
  GSGameFixes::PointListPalette, GSGameFixes::DBZBTGames,  GSGameFixes::RozenMaidenGebetGarden,
  GSGameFixes::SonicUnleashed,   GSGameFixes::ArTonelico2, GSGameFixes::BurnoutGamesBeforeDraw,
};

constexpr GSRendererHW::FixFn kMoveHandlerFixes[2] = {
  GSGameFixes::Growlanser,
  GSGameFixes::Ico,
};

} // namespace

GIFRegTEX0 GSGameFixes::BufferKey(uint32_t bp, uint32_t bw, uint32_t psm)
{
  GIFRegTEX0 key{};
  key.TBP0 = bp;
  key.TBW = bw;
  key.PSM = psm;
  return key;
}

GSTextureCache::Target* GSGameFixes::LookupTarget(GSRendererHW& r, const GIFRegTEX0& key, int32_t type, GSSize size,
                                                  float scale, uint32_t fbmsk)
{
  const GSRect rect{0, 0, size.width, size.height};
  return r.TextureCache()->FindTarget(key, size, scale, type, true, fbmsk,
                                      g_gs_active_options.preload_frame_with_gs_data,
                                      true, true, rect, false, false, false, nullptr, nullptr, -1);
}

GSRendererHW::SkipCountFn GSGameFixes::SkipCountFix(uint16_t index)
{
  return index < std::size(kSkipCountFixes) ? kSkipCountFixes[index] : nullptr;
}

GSRendererHW::BeforeDrawFn GSGameFixes::BeforeDrawFix(uint16_t index)
{
  return index < std::size(kBeforeDrawFixes) ? kBeforeDrawFixes[index] : nullptr;
}

GSRendererHW::FixFn GSGameFixes::MoveHandlerFix(uint16_t index)
{
  return index < std::size(kMoveHandlerFixes) ? kMoveHandlerFixes[index] : nullptr;
}
