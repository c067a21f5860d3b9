#include "LifecycleTestSupport.h"

#include "common/Error.h"
#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IOP/Pgif.h"
#include "vemux/IopBios/IopBiosLinks.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R3000DebugInterface.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/IOP/IopDebugChecks.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/VM/VMManager.h"

#include <cstring>

#include <functional>
#include <future>
#include <mutex>

namespace {

using Calls = std::vector<std::string>;

// The VM reset that ends every failed boot, after the stage's own steps.
// The bindings are rebuilt as the settings are applied again.
const Calls kVMReset = {"NotifyGameChange 0 0", "FullscreenGameChanged |", "RebuildBindings 00"};

Calls Join(Calls first, const Calls& second)
{
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Stage 4 adds the memory cards to the VM reset (the CDVD steps are not links).
const Calls kStage4 = Join({"CloseMemoryCardFiles"}, kVMReset);

// Closing the devices opened before a failure, newest first, then stage 4.
Calls UndoFrom(int opened)
{
  const Calls closes = {"CloseGSThread", "Spu2DestroyOutputStream", "PadDestroyAll", "Sio2Shutdown", "Sio0Shutdown",
                        "Dev9Shutdown", "Dev9Close", "UsbCloseHost"};
  // DEV9 takes two closing calls.
  const int count = opened > 5 ? opened + 1 : opened;
  Calls undo(closes.rbegin() + static_cast<std::ptrdiff_t>(closes.size() - count), closes.rend());
  return Join(undo, kStage4);
}

struct FailureCase
{
  const char* name;
  // Arranges the failure and fills the request.
  std::function<void(LifecycleTest&, FakeLifecycleLinks&, VMBootParameters&, std::string&)> arrange;
  VMBootResult result;
  // The error text, with "{}" standing for the arranged path.
  const char* text;
  // The first recorded call of the undoing ("" when the undoing starts the record of the boot
  // after its last successful step), and the calls from there on.
  const char* failing_call;
  Calls tail;
  bool test_holds_cdvd = false;
};

class VMBootFailures : public LifecycleTest
{
public:
  void RunCase(const FailureCase& c)
  {
    SCOPED_TRACE(c.name);
    links.calls.clear();
    EmuFolders::Bios = LIFECYCLE_FIXTURES_DIR;
    VMBootParameters params;
    std::string path;
    c.arrange(*this, links, params, path);
    const bool gs_before = links.gs_open;
    Error error;
    EXPECT_EQ(VMManager::Boot(params, &error), c.result);
    std::string expected = c.text;
    if (const size_t at = expected.find("{}"); at != std::string::npos)
      expected.replace(at, 2, path);
    if (!expected.empty() && expected.back() == '*')
      EXPECT_EQ(error.description.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << error.description;
    else
      EXPECT_EQ(error.description, expected);
    EXPECT_EQ(links.CallsFrom(c.failing_call), c.tail);
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);
    EXPECT_EQ(links.gs_open, gs_before);
    EXPECT_EQ(links.dev9_inits, 0);
    EXPECT_TRUE(VMManager::CurrentDiscSerial().empty());
    EXPECT_TRUE(VMManager::Internal::HostElfBootPath().empty());
    // The CDVD system is free again, unless the test held it.
    EXPECT_EQ(cdvdTryLockSystem(nullptr), !c.test_holds_cdvd);
    cdvdUnlockSystem();
    links.fail.clear();
    links.hardcore = false;
    links.gs_open = false;
  }
};

void Iso(LifecycleTest&, FakeLifecycleLinks&, VMBootParameters& p, std::string& path)
{
  path = LifecycleFixture("game.iso");
  p.source_path = path;
}

auto FailDevice(const char* call)
{
  return [call](LifecycleTest& t, FakeLifecycleLinks& l, VMBootParameters& p, std::string& path) {
    Iso(t, l, p, path);
    l.fail.insert(call);
  };
}

const FailureCase kFailures[] = {
  {"slot without a file", [](auto&, auto&, auto& p, auto&) { p.state_slot = 1; }, VMBootResult::Failed,
   "Cannot load an indexed save state without a boot filename.", "", kVMReset},
  {"slot the game list cannot name",
   [](auto& t, auto& l, auto& p, auto& path) {
     Iso(t, l, p, path);
     p.state_slot = 0;
   },
   VMBootResult::Failed, "Could not resolve path for indexed save state load.", "", kVMReset},
  {"CDVD system busy",
   [](auto&, auto&, auto& p, auto&) {
     cdvdTryLockSystem(nullptr);
     p.source_path = LifecycleFixture("game.iso");
   },
   VMBootResult::Failed, "The CDVD system is currently in use.", "", kVMReset, true},
  {"missing image",
   [](auto&, auto&, auto& p, auto& path) {
     path = "/nonexistent/game.iso";
     p.source_path = path;
   },
   VMBootResult::Failed, "Requested filename '{}' does not exist.", "", kVMReset},
  {"missing image of a forced ISO source",
   [](auto&, auto&, auto& p, auto& path) {
     path = "/nonexistent/game.bin";
     p.source_path = path;
     p.disc_source = 0;
   },
   VMBootResult::Failed, "Requested filename '{}' does not exist.", "", kVMReset},
  {"GS dump that does not load (upper-case ending)",
   [](auto& t, auto& l, auto& p, auto& path) {
     path = t.Scratch("capture.GS.ZST", "x");
     p.source_path = path;
     l.fail.insert("LoadGSDump");
   },
   VMBootResult::Failed, "Failed to open or read '{}': bad dump", "LoadGSDump", Join({"LoadGSDump"}, kVMReset)},
  {"no BIOS",
   [](auto& t, auto& l, auto& p, auto& path) {
     Iso(t, l, p, path);
     EmuFolders::Bios = t.dir.path().string();
   },
   VMBootResult::Failed, "VEMUX requires a PlayStation 2 BIOS in order to run.*", "", kVMReset},
  {"image the drive cannot open",
   [](auto& t, auto&, auto& p, auto& path) {
     path = t.Scratch("empty.iso");
     p.source_path = path;
   },
   VMBootResult::Failed, "Failed to open CDVD 'empty.iso': *", "LoadNvram", Join({"LoadNvram"}, kVMReset)},
  {"missing boot ELF",
   [](auto& t, auto& l, auto& p, auto& path) {
     Iso(t, l, p, path);
     path = "/nonexistent/boot.elf";
     p.boot_elf_path = path;
   },
   VMBootResult::Failed, "Requested boot ELF '{}' does not exist.", "CloseMemoryCardFiles", kStage4},
  {"hardcore mode with a state file",
   [](auto& t, auto& l, auto& p, auto& path) {
     Iso(t, l, p, path);
     p.state_file = "/nonexistent/state.kvs";
     l.hardcore = true;
   },
   VMBootResult::ConfirmationRequired, "", "CloseMemoryCardFiles", kStage4},
};

// One machine reset per row: split in two so that each test stays short.
const FailureCase kDeviceFailures[] = {
  {"GS", FailDevice("StartGSThread"), VMBootResult::Failed, "Failed to initialize GS.", "StartGSThread",
   Join({"StartGSThread"}, UndoFrom(0))},
  {"SPU2", FailDevice("Spu2Initialize"), VMBootResult::Failed, "Failed to initialize SPU2.", "Spu2Initialize",
   Join({"Spu2Initialize"}, UndoFrom(1))},
  {"pads", FailDevice("PadInitialize"), VMBootResult::Failed, "Failed to initialize PAD.", "PadInitialize",
   Join({"PadInitialize"}, UndoFrom(2))},
  {"SIO2", FailDevice("Sio2Initialize"), VMBootResult::Failed, "Failed to initialize SIO2.", "Sio2Initialize",
   Join({"Sio2Initialize"}, UndoFrom(3))},
  {"SIO0", FailDevice("Sio0Initialize"), VMBootResult::Failed, "Failed to initialize SIO0.", "Sio0Initialize",
   Join({"Sio0Initialize"}, UndoFrom(4))},
};

const FailureCase kLaterDeviceFailures[] = {
  {"DEV9 init", FailDevice("Dev9Init"), VMBootResult::Failed, "Failed to initialize DEV9.", "Dev9Init",
   Join({"Dev9Init"}, UndoFrom(5))},
  // The init succeeded, so DEV9 is shut down again before the others close.
  {"DEV9 open", FailDevice("Dev9Open"), VMBootResult::Failed, "Failed to initialize DEV9.", "Dev9Open",
   Join({"Dev9Open", "Dev9Shutdown"}, UndoFrom(5))},
  {"USB", FailDevice("UsbOpenHost"), VMBootResult::Failed, "Failed to initialize USB.", "UsbOpenHost",
   Join({"UsbOpenHost"}, UndoFrom(6))},
  {"FireWire", FailDevice("FireWireOpen"), VMBootResult::Failed, "Failed to initialize FW.", "FireWireOpen",
   Join({"FireWireOpen"}, UndoFrom(7))},
};

} // namespace

TEST_F(VMBootFailures, EachFailingStepUndoesWhatItTookInReverseOrder)
{
  for (const FailureCase& c : kFailures)
    RunCase(c);
}

TEST_F(VMBootFailures, AFailingDeviceClosesThoseOpenedBeforeItNewestFirst)
{
  for (const FailureCase& c : kDeviceFailures)
    RunCase(c);
}

TEST_F(VMBootFailures, DEV9OpenFailingAfterItsInitLeavesDEV9AsItWas)
{
  for (const FailureCase& c : kLaterDeviceFailures)
    RunCase(c);
}

TEST_F(VMBootFailures, AGSThreadOpenBeforeTheBootStaysOpen)
{
  links.gs_open = true;
  RunCase({"SPU2 with the GS open", FailDevice("Spu2Initialize"), VMBootResult::Failed, "Failed to initialize SPU2.",
           "Spu2Initialize", Join({"Spu2Initialize"}, kStage4)});
}

TEST_F(VMBootFailures, AStateFileThatFailsToLoadShutsTheMachineDown)
{
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  params.state_file = Scratch("state.kvs", "x");
  links.fail.insert("LoadStateFile");
  Error error;
  EXPECT_EQ(VMManager::Boot(params, &error), VMBootResult::Failed);
  EXPECT_EQ(error.description, "Failed to load save state '" + params.state_file + "'");
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);
  EXPECT_EQ(links.Count("OnVMDestroyed"), 1u);
  EXPECT_EQ(links.dev9_inits, 0);
}

TEST_F(VMBootFailures, ABootWhileAMachineExistsChangesNothing)
{
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  links.calls.clear();
  Error error;
  EXPECT_EQ(VMManager::Boot({}, &error), VMBootResult::Failed);
  EXPECT_EQ(error.description, "The virtual machine is already running.");
  EXPECT_TRUE(links.calls.empty());
  VMManager::Internal::StoreVMState(VMRunState::None);
}

using VMBootAndShutdown = LifecycleTest;

TEST_F(VMBootAndShutdown, ABootOpensTheDevicesInOrderAndShutdownClosesThemInTheirs)
{
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  Error error;
  ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Started) << error.description;
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  const Calls opened = {"StartGSThread", "Spu2Initialize", "PadInitialize", "Sio2Initialize", "Sio0Initialize",
                        "Dev9Init",      "Dev9Open",       "UsbOpenHost",   "FireWireOpen",   "OnVMStarted"};
  const Calls from_gs = links.CallsFrom("StartGSThread");
  EXPECT_EQ(Calls(from_gs.begin(), from_gs.begin() + static_cast<std::ptrdiff_t>(opened.size())), opened);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "SLES-12345");

  links.calls.clear();
  VMManager::Shutdown(false);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);
  const Calls closed = {"UsbCloseHost",    "Spu2DestroyOutputStream", "PadDestroyAll",        "Sio2Shutdown",
                        "Sio0Shutdown",    "Dev9Close",               "FireWireClose",        "CloseMemoryCardFiles",
                        "CloseGSThread",   "Dev9Shutdown",            "SaveNvram",            "OnVMDestroyed"};
  Calls devices;
  for (const std::string& call : links.calls)
  {
    if (std::find(closed.begin(), closed.end(), call) != closed.end())
      devices.push_back(call);
  }
  EXPECT_EQ(devices, closed);
  EXPECT_EQ(links.dev9_inits, 0);
  EXPECT_TRUE(VMManager::CurrentDiscSerial().empty());
  EXPECT_TRUE(cdvdTryLockSystem(nullptr));
  cdvdUnlockSystem();
}

TEST_F(VMBootAndShutdown, ShutdownAfterABootThatFoundTheGSOpenResetsItInstead)
{
  links.gs_open = true;
  VMBootParameters params;
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  links.calls.clear();
  VMManager::Shutdown(false);
  EXPECT_TRUE(links.gs_open);
  EXPECT_EQ(links.Count("CloseGSThread"), 0u);
  EXPECT_EQ(links.Count("QueueGSReset"), 1u);
}

TEST_F(VMBootAndShutdown, AnElfWithoutADiscPathBootsWithoutADiscAndWithFastBoot)
{
  VMBootParameters params;
  params.source_path = LifecycleFixture("guest.elf");
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_EQ(cdvdActiveSourceType(), CdvdSourceType::NoDisc);
  EXPECT_TRUE(VMManager::Internal::FastBootRequested());
  EXPECT_EQ(VMManager::Internal::HostElfBootPath(), params.source_path);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "guest");
  EXPECT_EQ(links.Count("SetHostRoot " + params.source_path), 1u);
}

TEST_F(VMBootAndShutdown, FastForwardedFastBootStartsUnlimitedWhateverTheLimiterMode)
{
  Base().SetBoolValue("EmuCore", "EnableFastBootFastForward", true);
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  params.fast_boot = true;
  params.limiter_mode = LimiterMode::Nominal;
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_EQ(VMManager::CurrentTargetSpeed(), 0.0f);
}

TEST_F(VMBootAndShutdown, HardcoreConfirmationBootsAgainLeavingHardcoreMode)
{
  links.hardcore = true;
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  params.state_file = Scratch("state.kvs", "x");
  std::string title;
  std::function<void()> continuation;
  int done_calls = 0;
  VMBootResult done_result = VMBootResult::Failed;
  VMManager::InitializeAsync(
    params,
    [&](std::string t, std::function<void()> c) {
      title = std::move(t);
      continuation = std::move(c);
    },
    [&](VMBootResult result, const Error&) {
      done_calls++;
      done_result = result;
    });
  EXPECT_EQ(title, "Resuming state");
  EXPECT_EQ(done_calls, 0);
  ASSERT_TRUE(continuation);
  continuation();
  EXPECT_EQ(done_calls, 1);
  EXPECT_EQ(done_result, VMBootResult::Started);
  EXPECT_EQ(links.Count("LeaveHardcoreMode"), 1u);
  EXPECT_EQ(links.Count("LoadStateFile"), 1u);
}

TEST_F(VMBootAndShutdown, ShutdownBooksPlayTimeForADiscButNotForTheBios)
{
  VMBootParameters disc;
  disc.source_path = LifecycleFixture("game.iso");
  ASSERT_EQ(VMManager::Boot(disc, nullptr), VMBootResult::Started);
  VMManager::Shutdown(false);
  EXPECT_EQ(links.Count("AccumulatePlayTime SLES-12345 0"), 1u);

  links.calls.clear();
  ASSERT_EQ(VMManager::Boot({}, nullptr), VMBootResult::Started);
  VMManager::Shutdown(true);
  for (const std::string& call : links.calls)
  {
    EXPECT_EQ(call.rfind("AccumulatePlayTime", 0), std::string::npos);
    EXPECT_EQ(call.rfind("SaveResumeState", 0), std::string::npos);
  }
}

// The resume state's screenshot waits for the GS thread, which reads the game's identity under the
// VM information lock (screenshot and dump names): the state is saved with that lock free.
TEST_F(VMBootAndShutdown, TheResumeStateIsSavedWithTheIdentityLockFree)
{
  VMBootParameters disc;
  disc.source_path = LifecycleFixture("game.iso");
  ASSERT_EQ(VMManager::Boot(disc, nullptr), VMBootResult::Started);
  bool free_during_save = false;
  links.on_save_resume_state = [&free_during_save] {
    free_during_save = std::async(std::launch::async, [] {
                         std::unique_lock lock(VMManager::Internal::InfoMutex(), std::try_to_lock);
                         return lock.owns_lock();
                       }).get();
  };
  VMManager::Shutdown(true);
  EXPECT_EQ(links.Count("SaveResumeState SLES-12345"), 1u);
  EXPECT_TRUE(free_during_save);
}

TEST_F(VMBootAndShutdown, ShutdownWhileADumpPlaysSavesNoStateAndUnloadsTheDump)
{
  VMBootParameters params;
  params.source_path = Scratch("capture.gs.xz", "x");
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_FALSE(VMManager::Internal::FastBootRequested());
  EXPECT_EQ(links.Count("LeaveHardcoreMode"), 1u);
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "SLES-99999");
  links.calls.clear();
  VMManager::Shutdown(true);
  EXPECT_EQ(links.Count("UnloadGSDump"), 1u);
  EXPECT_EQ(links.Count("SaveNvram"), 0u);
  for (const std::string& call : links.calls)
    EXPECT_EQ(call.rfind("SaveResumeState", 0), std::string::npos);
}

TEST_F(VMBootAndShutdown, TheFirstControllerWithoutBindingsIsReportedAndTheDefaultOneIsNot)
{
  struct Case
  {
    const char* what;
    std::function<void(SettingsInterface&)> change;
    bool reported;
  };
  const Case cases[] = {
    {"the default controllers", [](SettingsInterface&) {}, false},
    {"pad 1's bindings cleared",
     [](SettingsInterface& si) {
       for (const auto& [key, value] : si.ReadKeyValueList("Pad1"))
       {
         if (key != "Type")
           si.DeleteValue("Pad1", key.c_str());
       }
     },
     true},
    {"no controller in port 1", [](SettingsInterface& si) { si.SetStringValue("Pad1", "Type", "None"); }, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Base().Clear();
    VMManager::WriteDefaultSettings(Base(), false, false, true, false, false);
    c.change(Base());
    ImGuiManager::Internal::TakePostedOSDMessages();
    VMManager::CheckControllerBindings();
    bool reported = false;
    for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
      reported |= entry.key == "ControllerNotConfigured";
    EXPECT_EQ(reported, c.reported);
  }
}

// What a booted machine reaches of the units put into it at its first start.
class VMMachineUnits : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    ASSERT_EQ(VMManager::Boot({}, nullptr), VMBootResult::Started);
  }
};

TEST_F(VMMachineUnits, TheIopBusReachesDEV9AndDEV9RaisesItsInterruptLine)
{
  g_emulator_config.DEV9.EthEnable = true;
  // SPEED revision and the expansion-bay type, read by the IOP.
  EXPECT_EQ(iopReadMem16(0x10000002), 0x11);
  EXPECT_EQ(iopReadMem16(0x1F80146E), 0x32);

  // The mask written through the bus; a raised cause schedules IOP event 11, whose handler raises
  // line 13 while the cause is unmasked.
  iopWriteMem16(0x1000002A, 0x0001);
  EXPECT_EQ(dev9.irqMask, 0x0001);
  iopHwWrite32(IopHw::IStat, 0);
  DEV9RaiseIrq(0x0001, 8);
  EXPECT_GT(iopEventCyclesLeft(kIopEventDev9), 0);
  iopEventHandlers[kIopEventDev9]();
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 1u << 13);

  dev9.irqCause = 0;
  iopWriteMem16(0x1000002A, 0);
}

TEST_F(VMMachineUnits, TheVuUnitsSitInTheMachineMemoryAndStartOverWithIt)
{
  // VU0's data memory as the EE maps it is the unit's own.
  vtlbWrite32(0x11004010, 0xCAFEF00D);
  uint32_t word = 0;
  std::memcpy(&word, vu0Regs.dataMem + 0x10, sizeof(word));
  EXPECT_EQ(word, 0xCAFEF00Du);

  vu1Regs.VF[5].lane[0] = 0x3F800000;
  vu0Regs.VF[0].lane[3] = 0;
  VMManager::Internal::ResetMachineState();
  EXPECT_EQ(vu1Regs.VF[5].lane[0], 0u);
  EXPECT_EQ(vu0Regs.VF[0].lane[3], 0x3F800000u);
}

TEST_F(VMMachineUnits, ThePs1CdromAnswersItsCommandsAndStartsOverWithTheEe)
{
  // Getstat: busy until the controller's interrupt event answers with line 2.
  iopHwWrite32(IopHw::IStat, 0);
  iopWriteMem8(0x1F801800, 0);
  iopWriteMem8(0x1F801801, 0x01);
  EXPECT_NE(iopReadMem8(0x1F801800) & 0x80, 0);
  EXPECT_GT(iopEventCyclesLeft(kIopEventCdromInterrupt), 0);
  iopEventHandlers[kIopEventCdromInterrupt]();
  EXPECT_EQ(iopReadMem8(0x1F801800) & 0xA0, 0x20);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 1u << 2);

  // The IOP's switch to PS1 mode times the controller's sectors by the drive's speed.
  const uint32_t speed = cdvdState.speedFactor;
  cdvdState.speedFactor = 4;
  Ee::IopLinks().SetCdromSectorPeriod();
  EXPECT_EQ(cdromReadTime, iopClockRate / (4 * 75));
  cdvdState.speedFactor = speed;

  // The EE reset brings the IOP processor and the graphics interface's FIFOs with it.
  pgifIopWrite32(0x1F801810, 0x12345678);
  ASSERT_EQ(pgifDataFifoCount(), 1u);
  iopCpuRegs.pc = 0x1000;
  eeResetCpu();
  EXPECT_EQ(pgifDataFifoCount(), 0u);
  EXPECT_EQ(iopCpuRegs.pc, 0xBFC00000u);
}

TEST_F(VMMachineUnits, TheIopBiosServicesAnswerForTheMachine)
{
  // Host file handles go through the machine's IOP links and save states; the boot path the hooks
  // serve "host:" from is the VM manager's.
  VMManager::Internal::HostElfBootPath() = "/games/demo.elf";
  EXPECT_EQ(&IopBios::Links().HostElfBootPath(), &VMManager::Internal::HostElfBootPath());
  EXPECT_EQ(SaveStateFreezes().hostHandles, &iopHleFreezeHostHandles);
  iopHleSetHostRoot("/games/demo.elf");
  EXPECT_FALSE(iopHleHostRoot.empty());
  iopHleHandles[3].kind = HostHandleKind::File;
  iopHleHandleCount++;
  Iop::Links().CloseHostHandles();
  EXPECT_EQ(iopHleHandles[3].kind, HostHandleKind::Free);
  EXPECT_EQ(iopHleHandleCount, 0u);
  VMManager::Internal::HostElfBootPath().clear();
  iopHleClearHostRoot();
}

TEST_F(VMMachineUnits, TheEeAndIopChecksAnswerFromTheDebuggersLists)
{
  BreakpointManagerTestAccess::Clear();
  // beq zero, zero, +2 with lw a0, 0(sp) in its delay slot, on both processors.
  vtlbWrite32(0x00100000, 0x10000002);
  vtlbWrite32(0x00100004, 0x8FA40000);
  iopWriteMem32(0x00001000, 0x10000002);
  iopWriteMem32(0x00001004, 0x8FA40000);
  EXPECT_EQ(eeBreakpointFlagsAt(0x00100000), 0);
  EXPECT_EQ(eeMemoryCheckKindAt(0x00100000), 0);
  EXPECT_EQ(iopBreakpointNeeded(0x00001000), 0);
  EXPECT_EQ(iopMemcheckNeeded(0x00001000), 0);

  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x80100004, false, true, false);
  BreakpointManager::AddBreakpoint(DebugCpu::Iop, 0x00001000, false, true, false);
  EXPECT_EQ(eeBreakpointFlagsAt(0x00100000), 2);
  EXPECT_EQ(eeBreakpointFlagsAt(0x00100004), 1);
  EXPECT_EQ(iopBreakpointNeeded(0x00001000), 1);

  MemoryCheck check;
  check.actions = MemoryCheckAction::Break;
  check.cpu = DebugCpu::Iop;
  BreakpointManagerTestAccess::AddMemoryCheck(check);
  EXPECT_EQ(eeMemoryCheckKindAt(0x00100000), 0);
  EXPECT_EQ(iopMemcheckNeeded(0x00001000), 2);
  check.cpu = DebugCpu::Ee;
  BreakpointManagerTestAccess::AddMemoryCheck(check);
  EXPECT_EQ(eeMemoryCheckKindAt(0x00100000), 2);
  EXPECT_EQ(eeMemoryCheckKindAt(0x00100004), 1);

  // The EE's reset forgets the EE's skip-first state.
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, 0x00100004);
  eeResetCpu();
  EXPECT_EQ(BreakpointManagerTestAccess::EeSkipFirst(), 0u);
  BreakpointManagerTestAccess::Clear();
}

// At the BIOS loader's check for an extra module (pc 0x1630, its marker 0x1F at 0x20018) the IOP
// points the loader at the module's ROM image when the configuration names one.
TEST_F(VMMachineUnits, TheIopLoadsTheConfiguredInjectedModule)
{
  for (const char* path : {"", "/modules/extra.irx"})
  {
    g_emulator_config.CurrentIrxPath = path;
    iopWriteMem32(0x20018, 0x1F);
    iopWriteMem32(0x20094, 0);
    iopWriteMem32(0x1630, 0x08000000 | (0x1640 >> 2)); // j 0x1640
    iopWriteMem32(0x1634, 0);                          // nop
    iopCpuRegs.pc = 0x1630;
    iopInterpExecuteBlock(8);
    EXPECT_EQ(iopReadMem32(0x20094), *path ? 0xBFFC0000u : 0u) << "path '" << path << "'";
  }
  g_emulator_config.CurrentIrxPath.clear();
}

// What compiled IOP code asks at run time: a breakpoint stops unless its condition is false or
// the debugger resumes from it, in the delay slot of a branch too; a memory check stops an access
// of its kind that overlaps it, through any mirror.
TEST_F(VMMachineUnits, TheIopsRunTimeChecksAnswerFromTheDebuggersLists)
{
  BreakpointManagerTestAccess::Clear();
  IopLinks& links = Iop::Links();
  // beq zero, zero, +2 with lw a0, 0(sp) in its delay slot.
  iopWriteMem32(0x00001000, 0x10000002);
  iopWriteMem32(0x00001004, 0x8FA40000);
  iopCpuRegs.pc = 0x2000;
  EXPECT_FALSE(links.BreakpointStopsAt(0x1000));
  EXPECT_FALSE(links.MemoryCheckStops(0x1000, 0x100, 4, false));

  BreakpointManager::AddBreakpoint(DebugCpu::Iop, 0x00001004, false, true, false);
  EXPECT_TRUE(links.BreakpointStopsAt(0x1000));
  EXPECT_TRUE(links.BreakpointStopsAt(0x1004));
  EXPECT_FALSE(links.BreakpointStopsAt(0x1008));
  // An EE breakpoint at the same address is not the IOP's.
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00001008, false, true, false);
  EXPECT_FALSE(links.BreakpointStopsAt(0x1008));

  // A condition on v0.
  BreakpointCondition condition;
  condition.debug = &g_iop_debug_interface;
  condition.expressionString = "v0 == 5";
  MipsExpressionFunctions functions(&g_iop_debug_interface, nullptr, true);
  std::string error;
  BreakpointManager::AddBreakpoint(DebugCpu::Iop, 0x00001010, false, true, false);
  ASSERT_TRUE(CompileExpression(condition.expressionString.c_str(), functions, condition.expression, error)) << error;
  BreakpointManagerTestAccess::SetNewestCondition(condition);
  iopCpuRegs.gpr[2] = 4;
  EXPECT_FALSE(links.BreakpointStopsAt(0x1010));
  iopCpuRegs.gpr[2] = 5;
  EXPECT_TRUE(links.BreakpointStopsAt(0x1010));

  // Resumed from the breakpoint at the current pc: passed once, then forgotten.
  iopCpuRegs.pc = 0x1004;
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Iop, 0x1004);
  EXPECT_FALSE(links.BreakpointStopsAt(0x1004));
  EXPECT_TRUE(BreakpointManagerTestAccess::IopTriggered());
  links.ClearBreakpointSkip();
  EXPECT_EQ(BreakpointManagerTestAccess::IopSkipFirst(), 0u);
  EXPECT_TRUE(links.BreakpointStopsAt(0x1004));

  MemoryCheck check;
  check.start = 0x80000100;
  check.end = 0x80000108;
  check.access = MemoryCheckAccess::Write;
  check.actions = MemoryCheckAction::Break;
  check.cpu = DebugCpu::Iop;
  BreakpointManagerTestAccess::AddMemoryCheck(check);
  check.start = 0x200;
  check.end = 0x204;
  check.access = MemoryCheckAccess::Read | MemoryCheckAccess::Write;
  check.actions = MemoryCheckAction::Log;
  BreakpointManagerTestAccess::AddMemoryCheck(check);
  struct Access
  {
    uint32_t address, size;
    bool store, stops;
  };
  const Access accesses[] = {
    {0x100, 4, true, true},      {0xA0000104, 4, true, true}, {0xFE, 4, true, true},
    {0x108, 4, true, false},     {0xFC, 4, true, false},      {0x100, 4, false, false},
    {0x200, 4, true, false}, // a check that only logs
  };
  for (const Access& a : accesses)
    EXPECT_EQ(links.MemoryCheckStops(0x1000, a.address, a.size, a.store), a.stops) << std::hex << a.address;
  BreakpointManagerTestAccess::Clear();
}

TEST(VMBootNames, FileNameEndingsAreRecognisedWithoutCase)
{
  EXPECT_TRUE(VMManager::IsElfFileName("/a/GAME.ELF"));
  EXPECT_FALSE(VMManager::IsElfFileName("/a/game.elf.iso"));
  for (const char* name : {"a.iso", "a.BIN", "a.img", "a.mdf", "a.gz", "a.cso", "a.zso", "a.CHD"})
    EXPECT_TRUE(VMManager::IsDiscImageFileName(name)) << name;
  EXPECT_FALSE(VMManager::IsDiscImageFileName("a.elf"));
}

namespace {

// Booted with VU1 on its own thread: the boot starts the thread, and the EE's stores to VU1 memory
// go through it while its loads wait for it.
class VMMachineVu1Thread : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetBoolValue("EmuCore/CPU/Recompiler", "EnableVU1", true);
    Base().SetBoolValue("EmuCore/Speedhacks", "vuThread", true);
    ASSERT_EQ(VMManager::Boot({}, nullptr), VMBootResult::Started);
  }
  void TearDown() override
  {
    LifecycleTest::TearDown();
    mtvuThread.Close();
  }
};

TEST_F(VMMachineVu1Thread, TheBootOpensTheThreadThatTakesVu1sMemory)
{
  ASSERT_TRUE(mtvuThread.IsOpen());
  for (uint32_t i = 0; i < 64; ++i)
    vtlbWrite32(0x1100C000 + 4 * i, 0xA5000000 + i);
  EXPECT_EQ(vtlbRead32(0x1100C000 + 4 * 63), 0xA500003Fu);
  uint32_t word = 0;
  std::memcpy(&word, vu1Regs.dataMem + 4 * 17, sizeof(word));
  EXPECT_EQ(word, 0xA5000011u);
}

} // namespace
