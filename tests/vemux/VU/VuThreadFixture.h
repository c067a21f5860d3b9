// A VU machine with the VIFs installed whose GS thread takes PATH1 packets the way the machine
// does with VU1 on its own thread: through that thread's run count and the PATH1 record ring. The
// GS state of the GS tests receives everything the GS thread transfers; the VU1 thread is open
// while the fixture lives.
#pragma once

#include "VuGsFixture.h"

#include "vemux/VIF/VifMachineFixture.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuThread.h"

// The GS thread queue's links with the VU1 thread's packet hand-over.
class VuThreadGsLinks : public GifPathLinks
{
public:
  bool TryTakeVU1PacketCount() override { return mtvuThread.TryTakeRunDone(); }
  void WaitVU1PacketCount() override { mtvuThread.WaitRunDone(); }
  bool PeekVU1Packet(uint32_t* offset, uint32_t* size, uint32_t* extra) override
  {
    GifPacket packet;
    if (!gifUnit.paths[0].PeekVuPacket(&packet))
      return false;
    *offset = packet.offset, *size = packet.size, *extra = static_cast<uint32_t>(packet.readAdjust);
    return true;
  }
  void PopVU1Packet() override { gifUnit.paths[0].PopVuPacket(); }
  uint32_t VU1PacketsOutstanding() override { return gifUnit.paths[0].VuPacketsOutstanding(); }
};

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

class VuThreadTest : public VuGsTest<VuThreadMachine, VuThreadGsLinks>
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
