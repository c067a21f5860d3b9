// A GS state fixture with a VU machine set up around it (`Machine`, a VuMachineTest subclass that
// makes its SetUp and TearDown public) and a GS thread drawing what the GIF paths hand over through
// `Links`: VU1 on the interpreter, XGKICK without the timing fix, the GIF unit and the GS
// registers reset.
#pragma once

#include "vemux/DMA/GifFixture.h"
#include "gs/GSStateFixture.h"

#include <memory>
#include <vector>

// What the GS holds after the packets so far, and the vertices of its draws in order.
struct VuGsOutcome
{
  GSOutcome gs;
  std::vector<GSDrawVertex> vertices;
};

template <typename Machine, typename Links = GifPathLinks>
class VuGsTest : public GSStateTest
{
protected:
  void SetUp() override
  {
    m_machine.SetUp();
    m_machine.UseRealLowerTables();
    g_emulator_config.Cpu.Recompiler.EnableVU1 = false;
    g_emulator_config.Gamefixes.XGKick = false;
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    gifUnit.Reset(false);
    links.on_transfer = [this](const uint8_t* data, uint32_t quadwords) { gs->TransferPackets(data, quadwords); };
    m_gs_thread = std::make_unique<GifGsThread>(links);
  }
  void TearDown() override
  {
    m_gs_thread.reset();
    m_machine.TearDown();
  }

  // Waits for the GS thread, takes the outcome and starts the GS afresh.
  VuGsOutcome Take()
  {
    MTGS::WaitGS(false);
    VuGsOutcome out{gs->TakeOutcome(), {}};
    for (const RecordedDraw& draw : gs->draws)
      out.vertices.insert(out.vertices.end(), draw.vertices.begin(), draw.vertices.end());
    MTGS::WaitGS(false);
    Restart();
    gs->draws.clear();
    return out;
  }

  Machine m_machine;
  Links links;

private:
  std::unique_ptr<GifGsThread> m_gs_thread;
};
