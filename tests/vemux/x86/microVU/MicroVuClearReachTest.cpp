// Micro-memory writes through the EE's window, a VIF MPG and an SPR DMA reach the active provider's
// ClearPrograms with the bytes they change.
#include "MicroVuFixture.h"

#include "vemux/DMA/SprDma.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/VIF/VifHandlers.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuUnits.h"

#include <string>

namespace {

// A provider that notes "unit:address+size" for every ClearPrograms.
class ClearRecorder final : public BaseVUmicroCPU
{
public:
  explicit ClearRecorder(uint32_t unit) : BaseVUmicroCPU(unit, false) {}
  const char* ShortLabel() const override { return "rec"; }
  const char* LongLabel() const override { return "recorder"; }
  bool IsRecompiler() const override { return false; }
  void ShutdownUnit() override {}
  void ResetUnit() override {}
  void SetStartAddress(uint32_t) override {}
  void ExecuteCycles(uint32_t) override {}
  void StepOnce() override {}
  void ClearPrograms(uint32_t address, uint32_t size) override
  {
    calls += std::to_string(unitIndex) + ":" + std::to_string(address) + "+" + std::to_string(size) + " ";
  }
  void ResumeXgkick() override {}

  std::string calls;
};

class MicroVuClearReachTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    vuInstallUnits();
    activeVu0Cpu = &m_vu0;
    activeVu1Cpu = &m_vu1;
  }
  void TearDown() override
  {
    activeVu0Cpu = &vu0Interpreter;
    activeVu1Cpu = &vu1Interpreter;
    Ee::SetUnitLinks(nullptr);
    MicroVuTest::TearDown();
  }

  ClearRecorder m_vu0{0};
  ClearRecorder m_vu1{1};
};

TEST_F(MicroVuClearReachTest, SprDmaIntoMicroMemory)
{
  sprPrepareVuAccess(0x11000100, 4, true);
  sprPrepareVuAccess(0x11008100, 2, true);
  sprPrepareVuAccess(0x11008100, 2, false);
  EXPECT_EQ(m_vu0.calls, "0:256+64 ");
  EXPECT_EQ(m_vu1.calls, "1:256+32 ");
}

TEST_F(MicroVuClearReachTest, VifMpg)
{
  const uint32_t words[2] = {0x000002FF, 0x8000033C};
  for (uint32_t unit : {0u, 1u})
  {
    VifUnitState& state = vifStates[unit];
    state.cmdAddr = 0x40;
    state.cmdWordsLeft = 2;
    state.packetWordsLeft = 2;
    VifHandlers::Mpg(unit, 1, words);
  }
  EXPECT_EQ(m_vu0.calls, "0:64+8 ");
  EXPECT_EQ(m_vu1.calls, "1:64+8 ");
}

TEST_F(MicroVuClearReachTest, EeWindowWrite)
{
  eeResetMemory();
  vtlbWrite32(0x11000200, 0x12345678);
  vtlbWrite32(0x11000200, 0x12345678); // unchanged bytes discard nothing
  vtlbWrite32(0x11008010, 0x1);
  EXPECT_EQ(m_vu0.calls, "0:512+8 ");
  EXPECT_EQ(m_vu1.calls, "1:16+8 ");
}

} // namespace
