// A VU machine whose GS thread takes PATH1 packets the way the machine does with VU1 on its own
// thread: through that thread's run count and the PATH1 record ring. The GS state of the GS tests
// receives everything the GS thread transfers; the VU1 thread is open while the fixture lives.
#pragma once

#include "VuMachineFixture.h"

#include "../DMA/GifFixture.h"
#include "gs/GSStateFixture.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VU/VuCop2.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuThread.h"

#include <memory>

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

// The VU machine of the VU tests with the real lower tables, set up and torn down by the fixture.
class VuThreadMachine : public VuMachineTest
{
public:
  using VuMachineTest::Load;
  using VuMachineTest::ResetUnits;
  using VuMachineTest::SetUp;
  using VuMachineTest::TearDown;
  using VuMachineTest::UseRealLowerTables;

private:
  void TestBody() override {}
};

class VuThreadTest : public GSStateTest
{
protected:
  void SetUp() override
  {
    m_vu.SetUp();
    m_vu.UseRealLowerTables();
    g_emulator_config.Gamefixes.XGKick = false;
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    gifUnit.Reset(false);
    links.on_transfer = [this](const uint8_t* data, uint32_t quadwords) { gs->TransferPackets(data, quadwords); };
    m_gs_thread = std::make_unique<GifGsThread>(links);
    vuInstallUnits();
    vif1Reset();
    ASSERT_TRUE(mtvuThread.Open());
  }
  void TearDown() override
  {
    mtvuThread.WaitUntilIdle();
    MTGS::WaitGS(false);
    mtvuThread.Close();
    mtvuThread.Reset();
    m_gs_thread.reset();
    Vif::SetVuLinks(nullptr);
    Ee::SetUnitLinks(nullptr);
    m_vu.TearDown();
  }

  // VU1 on its own thread or on the EE's.
  static void UseVuThread(bool on)
  {
    g_emulator_config.Cpu.Recompiler.EnableVU1 = on;
    g_emulator_config.Speedhacks.vuThread = on;
  }

  VuThreadMachine m_vu;
  VuThreadGsLinks links;

private:
  std::unique_ptr<GifGsThread> m_gs_thread;
};
