#include "MachineRunTest.h"

#include "tests/vemux/VU/VuLowerWords.h"

#include "common/EnvironmentOverride.h"
#include "common/Eventually.h"
#include "common/PresenceServer.h"
#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVuProviders.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "platform/richpresence/RichPresence.h"

#include <bit>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using VMMachineRun = MachineRunTest<>;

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

// With "vuThread" on, settings changes swap VU1's provider between the recompiler and the
// interpreter: a change made while the thread runs the programs the EE thread queued to it waits
// for them, and every queued program runs to its end. Only the recompiler uses the thread.
TEST_F(VMMachineRun, SettingsChangesSwapTheVuProvidersWhileTheVu1ThreadRuns)
{
  Base().SetBoolValue("EmuCore/Speedhacks", "vuThread", true);
  VMManager::LoadSettings();
  std::atomic<bool> booted{false};
  std::thread cpu([&] {
    VMBootParameters params;
    params.start_unlimited = true;
    booted = VMManager::Boot(params, nullptr) == VMBootResult::Started;
    VMManager::RunCpuThreadLoop();
  });
  ASSERT_TRUE(WaitFor([] { return VMManager::PostToCpuThread([] {}, false); }));
  ASSERT_TRUE(WaitFor([&] { return VMManager::CurrentVMState() == VMRunState::Paused; }));
  ASSERT_TRUE(booted.load());
  VMManager::PauseOrResume(false);

  // 16 pairs that add 1.0 to VF8.x, the last with the E bit, and its delay slot.
  constexpr uint32_t kNopLower = LowerWord::Group(0, 12, 0, 0, 0);
  constexpr uint32_t kMarkX = 0x01004203; // vaddw.x $vf8, $vf8, $vf0w
  std::vector<uint32_t> program;
  for (int i = 0; i < 16; i++)
    program.insert(program.end(), {kNopLower, i == 15 ? kMarkX | (1u << 30) : kMarkX});
  program.insert(program.end(), {kNopLower, 0x000002FF});
  constexpr int kRounds = 6, kRunsPerRound = 4;
  auto on_cpu_thread = [](std::function<void()> task) { Host::RunOnCPUThread(std::move(task), true); };
  on_cpu_thread([&] {
    vu1Regs.VF[8] = VuVector{};
    mtvuThread.QueueMicroMemoryWrite(0, program.data(), static_cast<uint32_t>(program.size() * 4));
  });
  int queued = 0;
  for (int round = 0; round < kRounds; round++)
  {
    // The recompiler chosen at boot goes first.
    const bool recompiler = round % 2 != 0;
    on_cpu_thread([&] {
      if (!recompiler)
      {
        for (int run = 0; run < kRunsPerRound; run++)
          mtvuThread.QueueExecute(0, 0, 0, 0);
        queued += kRunsPerRound;
      }
      {
        const auto lock = Host::AcquireSettingsLock();
        Base().SetBoolValue("EmuCore/CPU/Recompiler", "EnableVU1", recompiler);
      }
      VMManager::ReapplySettings();
    });
    // The CPU thread installs the providers before it runs the machine again.
    const BaseVUmicroCPU* const expected = recompiler ? static_cast<const BaseVUmicroCPU*>(&vu1Recompiler)
                                                      : &vu1Interpreter;
    const BaseVUmicroCPU* seen = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      on_cpu_thread([&] { seen = activeVu1Cpu; });
      return seen == expected;
    })) << "round " << round;
  }
  float runs = 0;
  on_cpu_thread([&] {
    mtvuThread.WaitUntilIdle();
    runs = std::bit_cast<float>(vu1Regs.VF[8].lane[0]);
  });
  EXPECT_EQ(runs, 16.0f * static_cast<float>(queued));

  VMManager::ChangeVMState(VMRunState::Stopping);
  EXPECT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::None; }));
  VMManager::StopCpuThreadLoop();
  cpu.join();
}

namespace {

// The GS thread's links that count the machine's vsyncs.
class VsyncCountingLinks : public GSThreadLifecycleLinks
{
public:
  void PadTickMacroButtons() override { vsyncs++; }
  std::atomic<int> vsyncs{0};
};

} // namespace

// A presence service that closes the connection or never answers the handshake holds no vsync up,
// and is told the running game once it answers again.
TEST_F(VMMachineRun, APresenceServiceThatClosesOrNeverAnswersHoldsNoFrameUp)
{
  EnvironmentOverride runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  for (const PresenceServer::Mode mode : {PresenceServer::Mode::Close, PresenceServer::Mode::Silent})
  {
    SCOPED_TRACE(static_cast<int>(mode));
    PresenceServer server(dir.path(), mode);
    VsyncCountingLinks counting;
    Base().SetBoolValue("EmuCore", "EnableDiscordPresence", true);
    VMManager::ReapplySettings();
    std::thread cpu([&] {
      VMBootParameters params;
      params.start_unlimited = true;
      // The boot leaves the machine paused; it resumes on its own thread, as the interface's
      // requests do.
      if (VMManager::Boot(params, nullptr) == VMBootResult::Started)
      {
        VMManager::PauseOrResume(false);
        VMManager::RunCpuThread();
      }
      VMManager::Shutdown(false);
    });
    ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));

    EXPECT_TRUE(WaitFor([&] { return server.Connections() >= 1; }));
    const int before = counting.vsyncs.load();
    EXPECT_TRUE(WaitFor([&] { return counting.vsyncs.load() > before + 100; }));

    server.SetMode(PresenceServer::Mode::Answer);
    EXPECT_TRUE(Eventually(
      [&] {
        const std::vector<PresenceServer::Received> commands = server.Commands();
        if (commands.empty())
          return false;
        const YAML::Node details = commands.back().document["args"]["activity"]["details"];
        return details.IsScalar() && details.Scalar() == "PS2 BIOS (Europe)";
      },
      std::chrono::seconds(RichPresence::kRetrySeconds + RichPresence::kAnswerSeconds + 10)));
    EXPECT_GE(server.Connections(), 2);

    VMManager::ChangeVMState(VMRunState::Stopping);
    cpu.join();
    Base().SetBoolValue("EmuCore", "EnableDiscordPresence", false);
    VMManager::ReapplySettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
  }
}
