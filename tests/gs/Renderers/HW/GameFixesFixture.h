// A hardware renderer over the recording device with per-game fixes installed by index, and
// ways to run one fix on chosen working registers.
#pragma once

#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <gtest/gtest.h>

#include <vector>

class GameFixes : public RendererTest
{
protected:
  GameFixes() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    g_gs_active_options.UserHacks_TextureInsideRt = 1;
  }
  ~GameFixes() override
  {
    if (dynamic_cast<GSRendererHW*>(g_active_gs_renderer))
      Unqueue();
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  void Install(uint16_t skip_count_fix)
  {
    g_gs_active_options.GetSkipCountFunctionId = skip_count_fix;
    hw().ApplyGameFixes();
  }

  // A textured sprite with the given frame and texture registers; true when it reached the
  // device draw.
  bool TexturedDraw(uint64_t frame, uint64_t tex0)
  {
    driver.Write({{DrawReg::FRAME, frame}, {DrawReg::TEX0, tex0}});
    const size_t before = driver.draws.size();
    TestVertex a{Px(0), Px(0)}, b{Px(32), Px(32)};
    a.u = 0;
    b.u = Px(32);
    b.v = Px(32);
    driver.Draw(GSPrimType::Sprite | kTME | kFST, {a, b});
    return driver.draws.size() > before;
  }

  // The fix at `index` on the draw registers as given, with TME as given.
  int32_t RunFix(uint16_t index, const GSRendererHW::DrawRegisters& regs, bool tme, int32_t skip = 0,
                 bool* result = nullptr)
  {
    driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | (tme ? kTME : 0)}});
    hw().m_draw_regs = regs;
    const bool r = GSGameFixes::SkipCountFix(index)(hw(), &skip);
    if (result)
      *result = r;
    return skip;
  }

  // Local memory after the software renderer of this processor's vector build drew `s`; that
  // renderer stays the active one.
  std::vector<uint8_t> SoftwareMemory(const GifStream& s)
  {
    Destroy();
    GSRenderer* sw = CreateSoftwareRendererForProcessor(0);
    sw->regs = &regs;
    g_active_gs_renderer = sw;
    sw->TransferPackets(s.data(), s.qwords());
    sw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    return std::vector<uint8_t>(sw->mem.storage, sw->mem.storage + kGSLocalMemorySize);
  }

  // A new hardware renderer with the fixes the options select draws `s`; the number of its
  // draws that reached the device.
  size_t HardwareDraws(const GifStream& s)
  {
    GSRendererHW* hw = MakeRenderer<GSRendererHW>();
    hw->ApplyGameFixes();
    HWDrawDriver recorder(*hw);
    hw->TransferPackets(s.data(), s.qwords());
    hw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    return recorder.draws.size();
  }

  // The renderer's local memory equals `expected`.
  void ExpectMemory(const std::vector<uint8_t>& expected)
  {
    const uint8_t* mem = g_active_gs_renderer->mem.storage;
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < kGSLocalMemorySize; i++)
    {
      if (mem[i] != expected[i] && differ++ == 0)
        first = i;
    }
    EXPECT_EQ(differ, 0u) << "first differing byte at " << first;
  }

  // Vertices queued by hand, each at (x, y) in pixels, indexed in order; PRIM must be written
  // before, as a PRIM write would draw them.
  void Queue(const std::vector<std::pair<double, double>>& positions)
  {
    GSDrawVertex* v = hw().vertex_queue->buffer.get();
    uint16_t* index = hw().index_queue->buffer.get();
    const uint16_t n = static_cast<uint16_t>(positions.size());
    for (uint16_t i = 0; i < n; i++)
    {
      v[i] = GSDrawVertex{};
      v[i].X = Px(positions[i].first);
      v[i].Y = Px(positions[i].second);
      index[i] = i;
    }
    hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = n;
    hw().index_queue->count = n;
  }
  void Unqueue()
  {
    hw().index_queue->count = 0;
    hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = 0;
    hw().draw_context = -1;
  }
  // The vertex range's positions and texture coordinates.
  void Range(float x0, float y0, float x1, float y1)
  {
    GSVertexRangeTracker& vt = hw().vertex_trace;
    vt.min.p[0] = vt.min.t[0] = x0;
    vt.min.p[1] = vt.min.t[1] = y0;
    vt.max.p[0] = vt.max.t[0] = x1;
    vt.max.p[1] = vt.max.t[1] = y1;
  }

  // The fix on the working registers `regs`, PRIM and the context as already written.
  int32_t Run(uint16_t fix, const GSRendererHW::DrawRegisters& regs, bool* result = nullptr, int32_t skip = 0)
  {
    hw().m_draw_regs = regs;
    const bool r = GSGameFixes::SkipCountFix(fix)(hw(), &skip);
    if (result)
      *result = r;
    return skip;
  }

  // A local-to-local move from (sbp, sbw, spsm) to (dbp, dbw, dpsm) of rrw x rrh pixels, as the
  // move handlers read it.
  void SetMove(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm, uint32_t rrw,
               uint32_t rrh)
  {
    GIFRegBITBLTBUF& blit = hw().env.BITBLTBUF;
    blit.SBP = sbp;
    blit.SBW = sbw;
    blit.SPSM = spsm;
    blit.DBP = dbp;
    blit.DBW = dbw;
    blit.DPSM = dpsm;
    hw().env.TRXREG.RRW = rrw;
    hw().env.TRXREG.RRH = rrh;
  }

  // A render target over the buffer at block `bp`, made by drawing into it.
  GSTextureCache::Target* MakeTarget(uint32_t bp, uint32_t fbw, uint32_t psm)
  {
    driver.SetUp(Frame(bp / 32, fbw, psm), ZbufReg(0x300, GSPsm::Z_32, true));
    driver.Sprite(0, 0, 64, 64);
    return hw().TextureCache()->FindTargetAtBase(bp, psm);
  }
  // A depth target over the depth buffer at block `zbp`, made by drawing depth into it.
  GSTextureCache::Target* MakeDepthTarget(uint32_t zbp, uint32_t fbw, uint32_t psm)
  {
    driver.SetUp(Frame(0x180, fbw, GSPsm::C_32), ZbufReg(zbp / 32, psm, false));
    driver.Sprite(0, 0, 64, 64);
    return hw().TextureCache()->FindTargetAtBase(zbp, psm);
  }

  HWDrawDriver driver;
};

inline GSRendererHW::DrawRegisters Regs(uint32_t fbp, uint32_t fpsm, uint32_t tbp, uint32_t tpsm, uint32_t fbmsk = 0)
{
  GSRendererHW::DrawRegisters r{};
  r.FRAME.FBP = fbp;
  r.FRAME.PSM = fpsm;
  r.FRAME.FBMSK = fbmsk;
  r.TEX0.TBP0 = tbp;
  r.TEX0.PSM = tpsm;
  return r;
}

