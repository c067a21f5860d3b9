#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/Eventually.h"
#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <chrono>
#include <thread>

namespace {

// Waits up to 20 s for the condition.
template <typename F>
bool WaitFor(F&& condition)
{
  return Eventually(std::forward<F>(condition), std::chrono::seconds(20));
}

class VMMachineRun : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetBoolValue("Logging", "EnableEEConsole", true);
    // Vsyncs queue for the GS thread instead of waiting for it.
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
  }
  void TearDown() override
  {
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  EeGSThreadLinks mtgs;
  GSThreadLifecycleLinks gs_links;
};

} // namespace

TEST_F(VMMachineRun, TheSyntheticBiosBootsRunsResetsAndShutsDown)
{
  LogCapture log;
  std::atomic<VMBootResult> result{VMBootResult::Failed};
  std::atomic<bool> booted{false};
  std::thread cpu([&] {
    VMBootParameters params;
    params.start_unlimited = true;
    result = VMManager::Boot(params, nullptr);
    booted = true;
    if (result == VMBootResult::Started)
      VMManager::RunCpuThread();
    VMManager::Shutdown(false);
  });

  ASSERT_TRUE(WaitFor([&] { return booted.load(); }));
  ASSERT_EQ(result.load(), VMBootResult::Started);
  EXPECT_EQ(VMManager::CurrentTitle(false), "PS2 BIOS (Europe)");
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_EQ(CountOf(log.Text(), "BOOT OK"), 0u);

  VMManager::PauseOrResume(false);
  EXPECT_TRUE(WaitFor([&] { return CountOf(log.Text(), "BOOT OK") == 1; }));

  VMManager::ResetMachine();
  EXPECT_TRUE(WaitFor([&] {
    return CountOf(log.Text(), "BOOT OK") == 2 && VMManager::CurrentVMState() == VMRunState::Running;
  }));

  VMManager::ChangeVMState(VMRunState::Stopping);
  cpu.join();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);
  EXPECT_FALSE(MTGS::IsGSThreadOpen());
  const std::vector<std::string> closes = gs_links.CallsFrom("UsbCloseHost");
  ASSERT_FALSE(closes.empty());
  EXPECT_EQ(closes.front(), "UsbCloseHost");
  EXPECT_EQ(gs_links.Count("CloseGSThread"), 1u);
  EXPECT_TRUE(VMManager::CurrentTitle(false).empty());
}
