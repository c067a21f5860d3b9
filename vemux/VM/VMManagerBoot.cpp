// Booting a machine from a boot request: what to boot, the BIOS, the disc, the execution
// providers, the machine reset and the devices in their fixed order; a failure undoes every step
// taken and leaves no machine.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManagerInternal.h"
#include "vemux/VM/VMManagerOverlayLinks.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "common/ProgressCallback.h"
#include "common/SettingsInterface.h"
#include "common/Threading.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Host/Host.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/ControllerTypes.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopMachine.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/Config/LayeredSettingsInterface.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VM/SaveStates/SaveStateSelectorLinks.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"

#include <xmmintrin.h>

#include <cctype>
#include <optional>

namespace {

constexpr const char* kBiosGuideUrl = "https://vemux.example.invalid/setup-guide";

std::string s_host_elf_boot_path;
bool s_gs_open_before_boot = false;
bool s_machine_installed = false;
// The CPU thread's control register from before the boot loaded the EE FPU word; shutdown puts it
// back.
std::optional<unsigned> s_saved_mxcsr;

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
  if (text.size() < suffix.size())
    return false;
  for (size_t i = 0; i < suffix.size(); ++i)
  {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

bool IsGSDumpFileName(std::string_view path)
{
  return EndsWithNoCase(path, ".gs") || EndsWithNoCase(path, ".gs.xz") || EndsWithNoCase(path, ".gs.zst");
}

// The clean-up stages of a failed boot, each including the ones below it.
enum class CleanupStage
{
  VMReset = 1,
  UnlockCdvd = 2,
  ClearSourcePaths = 3,
  CloseSource = 4,
};

void RunCleanup(CleanupStage stage)
{
  VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
  if (stage >= CleanupStage::CloseSource)
  {
    links.CloseMemoryCardFiles();
    cdvdCloseSource();
    if (s_saved_mxcsr)
    {
      _mm_setcsr(*s_saved_mxcsr);
      s_saved_mxcsr.reset();
    }
  }
  if (stage >= CleanupStage::ClearSourcePaths)
    cdvdClearSourcePaths();
  if (stage >= CleanupStage::UnlockCdvd)
    cdvdUnlockSystem();

  if (links.IsDumpLoaded())
    links.UnloadGSDump();
  VMManager::Internal::SetFastBootRequested(false);
  VMManager::Internal::ForgetGame();
  VMManager::Internal::LoadGameSettingsLayers();
  VMManager::Internal::StoreVMState(VMRunState::None);
  VMManager::ReapplySettings();
}

// The devices the boot opens, in order; a failure closes those opened before it, newest first.
enum class Device
{
  GS,
  SPU2,
  Pad,
  SIO2,
  SIO0,
  DEV9,
  USB,
  FW,
};

void CloseDevicesBefore(Device failed)
{
  VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
  for (int device = static_cast<int>(failed) - 1; device >= 0; --device)
  {
    switch (static_cast<Device>(device))
    {
      case Device::USB:
        links.UsbCloseHost();
        break;
      case Device::DEV9:
        links.Dev9Close();
        links.Dev9Shutdown();
        break;
      case Device::SIO0:
        links.Sio0Shutdown();
        break;
      case Device::SIO2:
        links.Sio2Shutdown();
        break;
      case Device::Pad:
        links.PadDestroyAll();
        break;
      case Device::SPU2:
        links.Spu2DestroyOutputStream();
        break;
      case Device::GS:
        if (!s_gs_open_before_boot)
          links.CloseGSThread();
        break;
      case Device::FW:
        break;
    }
  }
}

// Opens the devices in order; false with one error text and everything opened closed again.
bool OpenDevices(Error* error)
{
  VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
  auto fail = [error](Device device, const char* message) {
    Error::ReportText(error, VMManager::Internal::Tr(message));
    CloseDevicesBefore(device);
    return false;
  };

  LogInfo("Opening GS...");
  s_gs_open_before_boot = links.IsGSThreadOpen();
  if (!s_gs_open_before_boot && !links.StartGSThread())
    return fail(Device::GS, "Failed to initialize GS.");

  LogInfo("Opening SPU2...");
  if (!links.Spu2Initialize())
    return fail(Device::SPU2, "Failed to initialize SPU2.");

  LogInfo("Initializing Pad...");
  if (!links.PadInitialize())
    return fail(Device::Pad, "Failed to initialize PAD.");

  VMManager::CheckControllerBindings();

  LogInfo("Initializing SIO2...");
  if (!links.Sio2Initialize())
    return fail(Device::SIO2, "Failed to initialize SIO2.");

  LogInfo("Initializing SIO0...");
  if (!links.Sio0Initialize())
    return fail(Device::SIO0, "Failed to initialize SIO0.");

  LogInfo("Opening DEV9...");
  if (links.Dev9Init() != 0)
    return fail(Device::DEV9, "Failed to initialize DEV9.");
  if (links.Dev9Open() != 0)
  {
    // The init succeeded: shut it down again so that DEV9 is left as the boot found it.
    links.Dev9Shutdown();
    return fail(Device::DEV9, "Failed to initialize DEV9.");
  }

  LogInfo("Opening USB...");
  if (!links.UsbOpenHost())
    return fail(Device::USB, "Failed to initialize USB.");

  LogInfo("Opening FW...");
  if (!links.FireWireOpen())
    return fail(Device::FW, "Failed to initialize FW.");
  return true;
}

// Once per process: the machine memory, the VU units in it, the IOP, the CDVD drive and the PS1
// CD-ROM on its bus, the DMA controller, the GS thread's links into the machine (unless the host
// installed its own), and the VM manager installed as what the EE, the IOP, the drive and DEV9
// reach of the machine.
bool InstallMachine(Error* error)
{
  if (s_machine_installed)
    return true;
  if (!eeReserveMachineMemory(error) || !vuAttachMemory(error) || !iopInstall(error))
    return false;
  VMManager::Internal::InstallMachineUnits();
  VMManager::Internal::InstallMachineLinks();
  s_machine_installed = true;
  return true;
}

} // namespace

void VMManager::Internal::InstallProviders()
{
  VMLifecycleLinks& links = LifecycleLinks();
  const VemuxConfig::RecompilerOptions& rec = g_emulator_config.Cpu.Recompiler;
  if (links.IsDumpLoaded())
  {
    activeEeCpu = links.DumpEeProvider();
    activeIopCpu = &IopInterpreterProvider;
    links.SelectVuProviders(false, false);
    return;
  }
  const EeCpuProvider* ee = rec.EnableEE ? links.EeRecompiler() : nullptr;
  const IopCpuProvider* iop = rec.EnableIOP ? links.IopRecompiler() : nullptr;
  if (rec.EnableEE && !ee)
    LogWarning("The EE recompiler is not available; the interpreter runs instead.");
  if (rec.EnableIOP && !iop)
    LogWarning("The IOP recompiler is not available; the interpreter runs instead.");
  activeEeCpu = ee ? ee : &EeInterpreterProvider;
  activeIopCpu = iop ? iop : &IopInterpreterProvider;
  links.SelectVuProviders(rec.EnableVU0, rec.EnableVU1);
}

std::string& VMManager::Internal::HostElfBootPath()
{
  return s_host_elf_boot_path;
}

bool VMManager::Internal::GSOpenBeforeBoot()
{
  return s_gs_open_before_boot;
}

void VMManager::Internal::RestoreCallerFPControl()
{
  if (s_saved_mxcsr)
  {
    _mm_setcsr(*s_saved_mxcsr);
    s_saved_mxcsr.reset();
  }
}

std::string VMManager::Internal::Tr(std::string_view message)
{
  return Host::LookupTranslationAsString("VMManager", message);
}

void VMManager::Internal::ForgetGame()
{
  VMLifecycleLinks& links = LifecycleLinks();
  s_host_elf_boot_path.clear();
  ClearRunningElf();
  {
    std::lock_guard lock(InfoMutex());
    ClearDiscDetails();
  }
  links.NotifyGameChange(0, 0);
  links.FullscreenGameChanged({}, {}, {}, 0, 0);
  UpdateRichPresence(true);
}

bool VMManager::IsElfFileName(std::string_view path)
{
  return EndsWithNoCase(path, ".elf");
}

bool VMManager::IsDiscImageFileName(std::string_view path)
{
  for (const char* ending : {".iso", ".bin", ".img", ".mdf", ".gz", ".cso", ".zso", ".chd"})
  {
    if (EndsWithNoCase(path, ending))
      return true;
  }
  return false;
}

void VMManager::ReportPathError(Error* error, std::string_view message, std::string_view path)
{
  if (error)
    Error::ReportText(error, fmt::format(fmt::runtime(message), path));
}

std::string VMManager::BuildSaveStateFileName(const std::string& serial, uint32_t crc, int32_t slot, bool backup)
{
  if (serial.empty())
    return {};
  const std::string name = slot < 0 ? fmt::format("{} ({:08X}).resume.kvs", serial, crc)
                                    : fmt::format("{} ({:08X}).{:02d}.kvs{}", serial, crc, slot, backup ? ".backup" : "");
  return Path::Join(EmuFolders::Savestates, name);
}

std::string VMManager::GetSaveStateFileName(const std::string& path, int32_t slot, bool backup)
{
  if (IsVMLive())
    ReportAssertionFailure(__FILE__, __LINE__, __func__,
                           "Should not have a VM when calling the non-gamelist GetSaveStateFileName()");
  std::string serial;
  uint32_t crc = 0;
  if (!Internal::LifecycleLinks().SerialAndCRCForPath(path, &serial, &crc))
    return {};
  return BuildSaveStateFileName(serial, crc, slot, backup);
}

void VMManager::ClearExecutionCaches()
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  if (activeEeCpu)
    activeEeCpu->Reset();
  activeIopCpu->Reset();
  const VemuxConfig::RecompilerOptions& rec = g_emulator_config.Cpu.Recompiler;
  // The EE recompiler still uses microVU 0 for its COP2 code.
  if (rec.EnableEE && !rec.EnableVU0)
    links.ResetMicroVU0();
  links.ResetVuUnits();
  links.ResetVifDynarec(0);
  links.ResetVifDynarec(1);
}

void VMManager::Internal::ResetMachineState()
{
  vtlbResetPageProtection();
  eeSetExtendedRam(g_emulator_config.Cpu.ExtraMemory);
  ClearExecutionCaches();
  rebindIntcPageHandlers();
  eeResetMemory();
  // The EE's reset brings the IOP and its graphics interface with it (the machine's EE links).
  eeResetCpu();
}

void VMManager::CheckControllerBindings()
{
  auto lock = Host::AcquireSettingsLock();
  SettingsInterface& si = *Host::Internal::LayeredSettings();
  const std::string section = Pad::ConfigSectionName(0);
  const std::string type_name = si.ReadStringValue(section.c_str(), "Type", "DualShock2");
  const ControllerTypeInfo* info = Pad::InfoForName(type_name);
  bool configured = false;
  if (info && info->type != 0)
  {
    for (const auto& [key, value] : si.ReadKeyValueList(section.c_str()))
    {
      if (key == "Type")
        continue;
      const std::vector<std::string> list = si.ReadStringList(section.c_str(), key.c_str());
      for (const std::string& binding : list)
        configured |= !binding.empty();
    }
  }
  if (!configured)
  {
    ImGuiManager::QueueIconOSDMessage("ControllerNotConfigured", "\xef\x84\x9b",
                                      Internal::Tr("Controller 1 has no input bindings configured."), 10.0f);
  }
}

void VMManager::PrecacheDisc()
{
  const std::unique_ptr<NullProgressCallbacks> progress = NullProgressCallbacks::Create();
  Error error;
  if (cdvdPrecacheSource(progress.get(), &error))
    return;
  if (progress->WasCancelRequested())
  {
    ImGuiManager::QueueIconOSDMessage("PrecacheCDVDFile", "\xef\x94\x9f", Internal::Tr("CDVD precaching was cancelled."),
                                      10.0f);
  }
  else
  {
    ImGuiManager::QueueIconOSDMessage(
      "PrecacheCDVDFile", "\xef\x81\xb1",
      fmt::format(fmt::runtime(Internal::Tr("CDVD precaching failed: {}")), error.description), 15.0f);
  }
}

void VMManager::Internal::EndFastBoot()
{
  if (!FastBootRequested())
    return;
  SetFastBootRequested(false);
  if (g_emulator_config.EnableFastBootFastForward && !ReachedElfEntryPoint())
    RecomputeTargetSpeed();
}

VMBootResult VMManager::Boot(const VMBootParameters& params, Error* error)
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  PerfTimer timer;
  if (CurrentVMState() != VMRunState::None)
  {
    Error::ReportText(error, Internal::Tr("The virtual machine is already running."));
    return VMBootResult::Failed;
  }

  // 2-3.
  Internal::StoreVMState(VMRunState::Starting);
  Internal::SetCPUThread(Threading::OSThreadHandle::ForCallingThread());
  links.ClearHoldTurbo();
  std::string state_path = params.state_file;
  s_host_elf_boot_path = params.boot_elf_path;

  auto fail = [](CleanupStage stage) {
    RunCleanup(stage);
    return VMBootResult::Failed;
  };

  // 4.
  if (params.state_slot.has_value())
  {
    if (params.source_path.empty())
    {
      Error::ReportText(error, Internal::Tr("Cannot load an indexed save state without a boot filename."));
      return fail(CleanupStage::VMReset);
    }
    state_path = GetSaveStateFileName(params.source_path, *params.state_slot, false);
    if (state_path.empty())
    {
      Error::ReportText(error, Internal::Tr("Could not resolve path for indexed save state load."));
      return fail(CleanupStage::VMReset);
    }
  }

  // 5.
  if (!cdvdTryLockSystem(error))
    return fail(CleanupStage::VMReset);

  // 6.
  bool gs_dump = false;
  if (params.disc_source.has_value())
  {
    const CdvdSourceType type = static_cast<CdvdSourceType>(*params.disc_source);
    if (type == CdvdSourceType::Iso && !FileSystem::IsRegularFile(params.source_path.c_str()))
    {
      ReportPathError(error, Internal::Tr("Requested filename '{}' does not exist."), params.source_path);
      return fail(CleanupStage::UnlockCdvd);
    }
    cdvdSetSourcePath(type, params.source_path);
    cdvdSelectSource(type);
  }
  else if (!params.source_path.empty())
  {
    if (!FileSystem::IsRegularFile(params.source_path.c_str()))
    {
      ReportPathError(error, Internal::Tr("Requested filename '{}' does not exist."), params.source_path);
      return fail(CleanupStage::UnlockCdvd);
    }
    if (IsGSDumpFileName(params.source_path))
    {
      cdvdSelectSource(CdvdSourceType::NoDisc);
      if (!links.LoadGSDump(params.source_path, error))
        return fail(CleanupStage::UnlockCdvd);
      gs_dump = true;
    }
    else if (IsElfFileName(params.source_path))
    {
      const std::string disc = DiscOverrideForElf(params.source_path);
      if (!disc.empty())
      {
        cdvdSetSourcePath(CdvdSourceType::Iso, disc);
        cdvdSelectSource(CdvdSourceType::Iso);
      }
      else
      {
        cdvdSelectSource(CdvdSourceType::NoDisc);
      }
      s_host_elf_boot_path = params.source_path;
    }
    else
    {
      cdvdSetSourcePath(CdvdSourceType::Iso, params.source_path);
      cdvdSelectSource(CdvdSourceType::Iso);
    }
  }
  else
  {
    cdvdSelectSource(CdvdSourceType::NoDisc);
  }

  // 7.
  if (!gs_dump)
  {
    LogInfo("Loading BIOS...");
    if (!LoadBiosImage())
    {
      ReportPathError(error,
                      Internal::Tr("VEMUX requires a PlayStation 2 BIOS in order to run.\n\nFor legal reasons, you will "
                                   "need to obtain this BIOS from a PlayStation 2 unit which you own.\n\nFor step-by-step "
                                   "help with this process, please consult the setup guide at {}.\n\nVEMUX will be able "
                                   "to run once you've placed your BIOS image inside the folder named \"bios\" within "
                                   "the data directory (Tools Menu -> Open Data Directory)."),
                      kBiosGuideUrl);
      return fail(CleanupStage::ClearSourcePaths);
    }
    links.LoadNvram();
  }

  // 8.
  LogInfo("Opening CDVD...");
  {
    Error open_error;
    if (!cdvdOpenSource(&open_error))
    {
      Error::ReportText(error, fmt::format(fmt::runtime(Internal::Tr("Failed to open CDVD '{}': {}.")),
                                           Path::FileNamePart(cdvdSourcePath(cdvdActiveSourceType())),
                                           open_error.description));
      return fail(CleanupStage::ClearSourcePaths);
    }
  }

  // 9.
  UpdateDiscDetails(true);

  // 10.
  const bool fast_boot_wanted = params.fast_boot.value_or(g_emulator_config.EnableFastBoot != 0);
  const bool elf_branch = (fast_boot_wanted || !s_host_elf_boot_path.empty()) &&
                          (cdvdActiveSourceType() != CdvdSourceType::NoDisc || !s_host_elf_boot_path.empty());
  if (elf_branch)
  {
    Internal::SetFastBootRequested(!gs_dump);
    if (!s_host_elf_boot_path.empty() && !FileSystem::IsRegularFile(s_host_elf_boot_path.c_str()))
    {
      ReportPathError(error, Internal::Tr("Requested boot ELF '{}' does not exist."), s_host_elf_boot_path);
      return fail(CleanupStage::CloseSource);
    }
  }
  else
  {
    Internal::SetFastBootRequested(false);
  }

  // 11.
  if (elf_branch && !s_host_elf_boot_path.empty())
    links.SetHostRoot(s_host_elf_boot_path);
  else if (cdvdActiveSourceType() == CdvdSourceType::Iso)
    links.SetHostRoot(cdvdSourcePath(CdvdSourceType::Iso));
  else
    links.ClearHostRoot();

  // 12.
  if (params.leave_hardcore_mode || gs_dump)
    links.LeaveHardcoreMode();
  else
    links.ResetHardcoreMode(true);
  if (links.InHardcoreMode() && (!state_path.empty() || breakAtElfEntry))
  {
    RunCleanup(CleanupStage::CloseSource);
    return VMBootResult::ConfirmationRequired;
  }

  // 13. With fast-forwarded fast boot the limiter's recomputation gives 0 until the entry point.
  LimiterMode mode = LimiterMode::Nominal;
  if (params.start_unlimited.value_or(false))
    mode = LimiterMode::Unlimited;
  else if (params.limiter_mode.has_value())
    mode = *params.limiter_mode;
  Internal::InitializeSpeedLimiter(mode);
  Internal::SetCPUProviderChangePending(false);

  // 14. The machine is put together on the first boot.
  if (!InstallMachine(error))
    return fail(CleanupStage::CloseSource);
  Internal::InstallProviders();
  Internal::InstallSaveStateSelectorLinks();
  s_saved_mxcsr = _mm_getcsr();
  _mm_setcsr(g_emulator_config.Cpu.FPUFPCR.bitmask);
  Internal::ResetMachineState();
  vtlbFastmemRebuild();
  // VU1 on its own thread: the thread runs before the first command is queued to it.
  if (Internal::VU1ThreadInUse())
  {
    if (!mtvuThread.Open())
    {
      Error::ReportText(error, "Failed to start the VU1 thread.");
      return fail(CleanupStage::CloseSource);
    }
    Internal::SetVU1Thread(mtvuThread.thread);
  }

  // 15-23.
  if (!OpenDevices(error))
    return fail(CleanupStage::CloseSource);

  // 24.
  if (g_emulator_config.CdvdPrecache)
    PrecacheDisc();

  // 25.
  eeResetHardware();
  LogInfo("VM subsystems initialized in %.2f ms", timer.ElapsedMilliseconds());

  // 26.
  Internal::StoreVMState(VMRunState::Paused);
  Internal::InstallOverlayLinks();
  links.OnVMStarted();
  UpdateScreensaverInhibit(g_emulator_config.InhibitScreensaver);
  ApplyThreadPlacement();

  // 27.
  if (!gs_dump && !state_path.empty())
  {
    if (!links.LoadStateFile(state_path, error))
    {
      Shutdown(false);
      return VMBootResult::Failed;
    }
    return VMBootResult::Started;
  }
  PerformanceStats::Clear();
  return VMBootResult::Started;
}

void VMManager::InitializeAsync(const VMBootParameters& params,
                                std::function<void(std::string title, std::function<void()> continuation)> confirm,
                                std::function<void(VMBootResult result, const Error& error)> done)
{
  Error error;
  const VMBootResult result = Boot(params, &error);
  if (result != VMBootResult::ConfirmationRequired)
  {
    done(result, error);
    return;
  }
  std::string title = Internal::Tr(breakAtElfEntry ? "Boot and Debug" : "Resuming state");
  confirm(std::move(title), [params, done = std::move(done)]() {
    VMBootParameters again = params;
    again.leave_hardcore_mode = true;
    Error again_error;
    const VMBootResult again_result = Boot(again, &again_error);
    done(again_result, again_error);
  });
}
