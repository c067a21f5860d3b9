// A GS state fixture with a VU machine set up around it (`Machine`, a VuMachineTest subclass that
// makes its SetUp and TearDown public) and VU1's PATH1 with a GS thread, using `Links`, drawing what
// it hands over.
#pragma once

#include "VuPath1Thread.h"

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
    m_path1 = std::make_unique<BasicVuPath1Thread<Links>>(
        [this](const uint8_t* data, uint32_t quadwords) { gs->TransferPackets(data, quadwords); });
  }
  void TearDown() override
  {
    m_path1.reset();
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

private:
  std::unique_ptr<BasicVuPath1Thread<Links>> m_path1;
};
