// The links a running machine relies on, seen from guest programs on the synthetic ROM: the speed
// limiter follows the guest's video mode, the configured frame rates and the host display's
// refresh rate; a stop leaves guest code at once on both EE providers, and the recompiler's pause
// for a TLB miss takes effect at the end of the faulting block, while an ordinary pause waits for
// the vertical blank.
#include "MachineRunTest.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "tests/vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "common/HostPlatform.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/VM/VMMachineManagerLinks.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr double kEeCyclesPerSecond = 294912000.0;
// A field's EE cycles at 60 Hz, the shortest field these tests run.
constexpr uint64_t kShortestField = static_cast<uint64_t>(kEeCyclesPerSecond / 60.0);

// The machine's own manager links, noting each exit request with the EE cycle right after it.
class ExitNotingLinks : public VMMachineManagerLinks
{
public:
  void ExitExecution() override
  {
    VMMachineManagerLinks::ExitExecution();
    // Read from whichever thread asked; the CPU thread may be writing it, which only makes the
    // reading a little early.
    cycle_after_request.store(std::atomic_ref<uint64_t>(eeCpuRegs.cycle).load(std::memory_order_relaxed));
    requests.fetch_add(1);
  }

  std::atomic<uint64_t> cycle_after_request{0};
  std::atomic<int> requests{0};
};

// The life cycle's recording links over the real GS thread, with the real video timing behind a
// frame-rate change, and the EE cycle at which a stopping machine's CPU thread left guest code.
class WiringLifecycleLinks : public GSThreadLifecycleLinks
{
public:
  void UpdateVSyncRate() override
  {
    Note("UpdateVSyncRate");
    VMLifecycleLinks::UpdateVSyncRate();
  }
  // The shutdown's first wait comes once the CPU thread has left guest code.
  void WaitGS(bool sync_registers) override
  {
    if (sync_registers && VMManager::CurrentVMState() == VMRunState::Stopping && left_at.load() == 0)
      left_at.store(eeCpuRegs.cycle);
  }

  std::atomic<uint64_t> left_at{0};
};

struct FieldClock
{
  uint32_t fields;
  uint64_t cycle;
};

class VMMachineWiring : public MachineRunTest<WiringLifecycleLinks>
{
public:
  void TearDown() override
  {
    if (cpu.joinable())
      Stop();
    g_active_gs_device = nullptr;
    VMManager::Internal::SetLinks(nullptr);
    MachineRunTest::TearDown();
  }

  // Boots the synthetic ROM on a CPU-thread loop of its own, places the guest program once the ROM
  // idles and resumes the machine; true when it runs.
  bool Start(const char* guest, bool recompiler)
  {
    Base().SetBoolValue("EmuCore/CPU/Recompiler", "EnableEE", recompiler);
    VMManager::LoadSettings();
    placed = false;
    cpu = std::thread([this, guest] {
      VMBootParameters params;
      if (VMManager::Boot(params, nullptr) == VMBootResult::Started)
      {
        VMManager::Internal::SetLinks(&manager_links);
        Error error;
        placed = RunToBiosIdleLoop() && PlaceElf(LifecycleFixture(guest), &error);
      }
      VMManager::RunCpuThreadLoop();
    });
    if (!WaitFor([] { return VMManager::PostToCpuThread([] {}, false); }) || !placed.load())
      return false;
    // State changes and the pacing state are the CPU thread's, as the interface's are.
    bool resumed = false;
    OnCpuThread([&] {
      VMManager::PauseOrResume(false);
      resumed = VMManager::CurrentVMState() == VMRunState::Running;
    });
    return resumed;
  }

  void Stop()
  {
    if (VMManager::IsVMLive())
      VMManager::ChangeVMState(VMRunState::Stopping);
    EXPECT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::None; }));
    VMManager::StopCpuThreadLoop();
    cpu.join();
  }

  static void OnCpuThread(std::function<void()> task) { VMManager::PostToCpuThread(std::move(task), true); }

  // Taken between fields: the per-field housekeeping runs the CPU thread's posted work.
  static FieldClock ReadFieldClock()
  {
    FieldClock clock{};
    OnCpuThread([&] { clock = {guestFrameCount, eeCpuRegs.cycle}; });
    return clock;
  }

  // Fields per second of emulated time over `count` fields from the next one on (the field in
  // progress may have begun at the old rate).
  static double MeasureFieldRate(uint32_t count)
  {
    const FieldClock now = ReadFieldClock();
    FieldClock first = now;
    EXPECT_TRUE(WaitFor([&] {
      first = ReadFieldClock();
      return first.fields != now.fields;
    }));
    FieldClock last = first;
    EXPECT_TRUE(WaitFor([&] {
      last = ReadFieldClock();
      return last.fields - first.fields >= count;
    }));
    return (last.fields - first.fields) * kEeCyclesPerSecond / static_cast<double>(last.cycle - first.cycle);
  }

  // Changes the base settings and applies them on the CPU thread, as the interface does.
  static void ApplySettings(const std::function<void(MemorySettingsInterface&)>& change)
  {
    OnCpuThread([&] {
      {
        const auto lock = Host::AcquireSettingsLock();
        change(Base());
      }
      VMManager::ReapplySettings();
    });
  }

  static int64_t TicksPerField(double rate)
  {
    return static_cast<int64_t>(static_cast<double>(HostPlatform::TicksPerSecond()) / rate);
  }

  ExitNotingLinks manager_links;
  // Stands for the GS device whose window the host's display shows.
  RecordingDevice device;
  std::atomic<bool> placed{false};
  std::thread cpu;
};

} // namespace

// A PAL guest's fields arrive at 50 per second of emulated time and the limiter paces them at
// 50 Hz; a configured rate changed during play retimes the fields at once, a change of the other
// mode's rate leaves them alone.
TEST_F(VMMachineWiring, ThePalGuestRunsAtItsModesRateAndFollowsAFrameRateChangedDuringPlay)
{
  LogCapture log;
  ASSERT_TRUE(Start("pal-guest.elf", true));
  ASSERT_TRUE(WaitFor([&] { return CountOf(log.Text(), "PAL ON") == 1; }));
  EXPECT_EQ(CountOf(log.Text(), "Mode Changed to PAL."), 1u);

  struct Case
  {
    const char* name;
    const char* key;
    float value;
    double rate;
  };
  const Case cases[] = {
    {"the PAL rate as booted", nullptr, 0.0f, 50.0},
    {"the PAL rate changed", "FrameratePAL", 60.0f, 60.0},
    {"the NTSC rate changed", "FramerateNTSC", 45.0f, 60.0},
    {"the PAL rate changed back", "FrameratePAL", 50.0f, 50.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (c.key)
      ApplySettings([&](MemorySettingsInterface& base) { base.SetFloatValue("EmuCore/GS", c.key, c.value); });
    OnCpuThread([&] {
      EXPECT_EQ(VMManager::CurrentFrameRate(), static_cast<float>(c.rate));
      EXPECT_EQ(VMManager::Internal::CurrentPacingState().ticks_per_frame, TicksPerField(c.rate));
    });
    EXPECT_NEAR(MeasureFieldRate(10), c.rate, c.rate * 1e-3);
  }
  OnCpuThread([&] { EXPECT_EQ(gs_links.Count("UpdateVSyncRate"), 3u); });
  EXPECT_NE(log.Text().find("Frame rate: 50, target speed: 1,"), std::string::npos);
  // An ordinary pause asks no provider to leave: the machine stops at the next vertical blank.
  OnCpuThread([] { VMManager::PauseOrResume(true); });
  OnCpuThread([] {
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
    EXPECT_LT(eeCpuRegs.cycle - eeVsyncCounter.startCycle, kShortestField / 100);
  });
  EXPECT_EQ(manager_links.requests.load(), 0);
}

// With "Sync to Host Refresh Rate" the PAL guest's speed is bent to the rate of the display that
// shows the GS device's window, when that lies within 5 % of 50 Hz.
TEST_F(VMMachineWiring, TheHostDisplaysRefreshRateBendsTheSpeed)
{
  LogCapture log;
  ASSERT_TRUE(Start("pal-guest.elf", false));
  // The guest's rate is PAL's once it has switched the mode.
  ASSERT_TRUE(WaitFor([&] { return CountOf(log.Text(), "PAL ON") == 1; }));
  struct Case
  {
    float host; // 0: the display reports none
    float speed;
    bool synced;
  };
  const Case cases[] = {
    {52.0f, 52.0f / 50.0f, true}, {47.5f, 47.5f / 50.0f, true}, {50.0f, 1.0f, true},
    {53.0f, 1.0f, false},         {0.0f, 1.0f, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.host);
    OnCpuThread([&] {
      device.window().surface_refresh_rate = c.host;
      g_active_gs_device = &device;
    });
    // Turning the sync on recomputes the speed.
    for (const bool sync : {false, true})
      ApplySettings([&](MemorySettingsInterface& base) {
        base.SetBoolValue("EmuCore/GS", "SyncToHostRefreshRate", sync);
      });
    OnCpuThread([&] {
      EXPECT_EQ(VMManager::CurrentTargetSpeed(), c.speed);
      EXPECT_EQ(VMManager::IsSyncedToHostRefresh(), c.synced);
      EXPECT_NEAR(VMManager::Internal::CurrentPacingState().ticks_per_frame, TicksPerField(c.speed * 50.0f),
                  TicksPerField(50.0f) * 1e-6);
    });
  }
  EXPECT_EQ(CountOf(log.Text(), "Failed to query host refresh rate."), 1u);
  EXPECT_EQ(CountOf(log.Text(), "Guest=50.000000hz"), 4u);
  OnCpuThread([] { g_active_gs_device = nullptr; });
}

// A stop asked for from another thread while the guest spins leaves guest code at the next event
// test on the recompiler (at most 3072 cycles on) and at the next branch on the interpreter, far
// below a field.
TEST_F(VMMachineWiring, AStopFromAnotherThreadLeavesGuestCodeAtOnce)
{
  for (const bool recompiler : {false, true})
  {
    SCOPED_TRACE(recompiler ? "recompiler" : "interpreter");
    LogCapture log;
    manager_links.requests = 0;
    gs_links.left_at = 0;
    ASSERT_TRUE(Start("pal-guest.elf", recompiler));
    ASSERT_TRUE(WaitFor([&] { return CountOf(log.Text(), "PAL ON") == 1; }));
    // Fields pass meanwhile, so the request falls anywhere in one.
    const FieldClock started = ReadFieldClock();
    ASSERT_TRUE(WaitFor([&] { return ReadFieldClock().fields > started.fields + 2; }));
    VMManager::ChangeVMState(VMRunState::Stopping);
    Stop();
    EXPECT_EQ(manager_links.requests.load(), 1);
    ASSERT_NE(gs_links.left_at.load(), 0u);
    const int64_t ran = static_cast<int64_t>(gs_links.left_at.load() - manager_links.cycle_after_request.load());
    // A scanline at most.
    EXPECT_LT(ran, static_cast<int64_t>(kShortestField / 100)) << ran << " cycles after the request";
  }
}

// With "PauseOnTLBMiss" the recompiler's miss pauses the machine at the end of the faulting
// access's block: the guest's next blocks do not run.
TEST_F(VMMachineWiring, TheRecompilersTlbMissPausesAtTheEndOfTheFaultingBlock)
{
  Base().SetBoolValue("EmuCore/CPU/Recompiler", "PauseOnTLBMiss", true);
  LogCapture log;
  ASSERT_TRUE(Start("tlb-miss-guest.elf", true));
  // The miss pauses the machine first, then asks the provider to leave.
  ASSERT_TRUE(WaitFor([&] { return manager_links.requests.load() == 1; }));
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_EQ(CountOf(log.Text(), "R5900 Exception: TLB Miss"), 1u) << log.Text();
  OnCpuThread([&] {
    const int64_t ran = static_cast<int64_t>(eeCpuRegs.cycle - manager_links.cycle_after_request.load());
    EXPECT_LT(ran, static_cast<int64_t>(kShortestField / 1000)) << ran << " cycles after the miss";
  });
}
