// A VU machine with the VIFs installed whose GS thread takes PATH1 packets the way the machine
// does with VU1 on its own thread: through that thread's run count and the PATH1 record ring. The
// GS state of the GS tests receives everything the GS thread transfers; the VU1 thread is open
// while the fixture lives.
#pragma once

#include "VuGsFixture.h"

#include "vemux/VIF/VifMachineFixture.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuThread.h"
#include "vemux/VU/VuThreadGsLinks.h"

// The size of VU1's micro memory and of its data memory.
inline constexpr uint32_t kVu1Bytes = 0x4000;

class VuThreadMachine : public VifMachineTest
{
public:
  using VifMachineTest::Load;
  using VifMachineTest::ResetUnits;
  using VifMachineTest::SetUp;
  using VifMachineTest::TearDown;

private:
  void TestBody() override {}
};

class VuThreadTest : public VuGsTest<VuThreadMachine, VuThreadGsLinks<GifPathLinks>>
{
protected:
  void SetUp() override
  {
    VuGsTest::SetUp();
    ASSERT_TRUE(mtvuThread.Open());
  }
  void TearDown() override
  {
    mtvuThread.WaitUntilIdle();
    MTGS::WaitGS(false);
    mtvuThread.Close();
    mtvuThread.Reset();
    VuGsTest::TearDown();
  }

  // VU1 on its own thread or on the EE's.
  static void UseVuThread(bool on)
  {
    g_emulator_config.Cpu.Recompiler.EnableVU1 = on;
    g_emulator_config.Speedhacks.vuThread = on;
  }
};
