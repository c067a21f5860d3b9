#include "vemux/VM/VMLifecycleLinks.h"

#include "common/Error.h"
#include "common/LinkDefaultReached.h"
#include "common/Logger.h"
#include "common/RecompilerCodeArea.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/IOP/IopHwPages.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/InputManager.h"
#include "vemux/Input/PadBase.h"
#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/PINE/PINEServer.h"
#include "vemux/SIO/MemoryCardServices.h"
#include "vemux/SIO/Sio0.h"
#include "vemux/SIO/Sio2.h"
#include "vemux/SPU2/Spu2.h"
#include "vemux/USB/USBHost.h"
#include "vemux/VM/GameListHooks.h"
#include "vemux/VM/VMDumpPlayback.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VU/VuThread.h"
#include "vemux/debugger/SymbolImporter.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/IOP/IopRecompiler.h"
#include "vemux/x86/VIF/VifDynarec.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <fmt/format.h>

#include <atomic>

VMLifecycleLinks::~VMLifecycleLinks() = default;

bool VMLifecycleLinks::IsGSThreadOpen()
{
  return MTGS::IsGSThreadOpen();
}

bool VMLifecycleLinks::StartGSThread()
{
  return MTGS::StartThread();
}

void VMLifecycleLinks::CloseGSThread()
{
  MTGS::CloseGSThread();
}

void VMLifecycleLinks::WaitGS(bool sync_registers)
{
  if (MTGS::IsGSThreadOpen())
    MTGS::WaitGS(sync_registers, false, false);
}

void VMLifecycleLinks::QueueGSReset()
{
  MTGS::QueueGSReset(true);
}

void VMLifecycleLinks::GSGameChanged()
{
  MTGS::GameChanged();
}

void VMLifecycleLinks::GSApplySettings()
{
  MTGS::ApplySettings();
}

void VMLifecycleLinks::GSSetVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  MTGS::SetVSyncMode(mode, allow_present_throttle);
}

void VMLifecycleLinks::GSPresentCurrentFrame()
{
  MTGS::PresentCurrentFrame();
}

// Without a machine there is no video timing to retime; the boot computes it afresh.
void VMLifecycleLinks::UpdateVSyncRate()
{
  if (VMManager::IsVMLive())
    ::UpdateVSyncRate(false);
}

bool VMLifecycleLinks::LoadGSDump(const std::string& path, Error* error)
{
  return VMManager::Internal::LoadGSDumpForPlayback(path, error);
}

bool VMLifecycleLinks::IsDumpLoaded()
{
  return GSDumpReplayer::IsDumpLoaded();
}

void VMLifecycleLinks::UnloadGSDump()
{
  GSDumpReplayer::Unload();
}

std::string VMLifecycleLinks::DumpSerial()
{
  return GSDumpReplayer::GetDumpSerial();
}

uint32_t VMLifecycleLinks::DumpCRC()
{
  return GSDumpReplayer::GetDumpCRC();
}

const EeCpuProvider* VMLifecycleLinks::DumpEeProvider()
{
  return &VMManager::Internal::DumpPlaybackEeProvider();
}

const EeCpuProvider* VMLifecycleLinks::EeRecompiler()
{
  Error error;
  const EeCpuProvider* const provider = recProviderForMachine(&error);
  if (!provider)
    LogError("%s", error.description.c_str());
  return provider;
}

const IopCpuProvider* VMLifecycleLinks::IopRecompiler()
{
  // Reserved with its first install; without a code area the interpreter stands in.
  static bool reserved = false;
  if (!reserved)
  {
    Error error;
    if (!RecompilerCodeArea::Base(&error))
      return nullptr;
    IopRecompilerProvider.Reserve();
    reserved = true;
  }
  return &IopRecompilerProvider;
}

void VMLifecycleLinks::SelectVuProviders(bool vu0_recompiler, bool vu1_recompiler)
{
  // The units take their parts of the code area with the first install that asks for either
  // recompiler; without the area the interpreters run, and the selection says so.
  if (vu0_recompiler || vu1_recompiler)
  {
    Error error;
    const bool withheld = recCodeAreaWithheld();
    const bool ready = !withheld && mVUSetUpUnits(&error);
    if (!ready && !withheld)
      LogError("%s", error.description.c_str());
    mVUSetProvidersAvailable(ready);
  }
  mVUSelectProviders(vu0_recompiler, vu1_recompiler);
}

void VMLifecycleLinks::ResetMicroVU0()
{
  vu0Recompiler.ResetUnit();
}

void VMLifecycleLinks::ResetVuUnits()
{
  activeVu0Cpu->ResetUnit();
  activeVu1Cpu->ResetUnit();
}

void VMLifecycleLinks::ResetVifDynarec(int vif)
{
  ::ResetVifDynarec(static_cast<uint32_t>(vif));
}
void VMLifecycleLinks::WaitVU1ThreadIdle()
{
  mtvuThread.WaitUntilIdle();
}

void VMLifecycleLinks::ResetVU1ThreadQueue()
{
  mtvuThread.WaitUntilIdle();
  mtvuThread.Reset();
}

bool VMLifecycleLinks::Spu2Initialize()
{
  return spu2Initialize();
}

// Nothing is mixed, so there is no output stream to destroy.
void VMLifecycleLinks::Spu2DestroyOutputStream()
{
  LinkDefaultReached("VMLifecycleLinks::Spu2DestroyOutputStream");
}
// The sound settings shape only the output stream, which does not exist.
void VMLifecycleLinks::Spu2ApplySettings(const VemuxConfig&)
{
  LinkDefaultReached("VMLifecycleLinks::Spu2ApplySettings");
}

// No pad is emulated: a VM starts and ends with the pads' input state at rest, and that is all
// there is of them.
bool VMLifecycleLinks::PadInitialize()
{
  Pad::ResetPads();
  return true;
}

void VMLifecycleLinks::PadDestroyAll()
{
  Pad::ResetPads();
}

// No pad is emulated: nothing reads the pads' settings.
void VMLifecycleLinks::PadApplySettings(SettingsInterface&)
{
  LinkDefaultReached("VMLifecycleLinks::PadApplySettings");
}
// No pad is emulated: a macro button has no pad to press.
void VMLifecycleLinks::PadTickMacroButtons()
{
  LinkDefaultReached("VMLifecycleLinks::PadTickMacroButtons");
}

bool VMLifecycleLinks::Sio2Initialize()
{
  return g_Sio2.Initialize();
}

void VMLifecycleLinks::Sio2Shutdown()
{
  g_Sio2.Shutdown();
}

bool VMLifecycleLinks::Sio0Initialize()
{
  return g_Sio0.Initialize();
}

void VMLifecycleLinks::Sio0Shutdown()
{
  g_Sio0.Shutdown();
}

int32_t VMLifecycleLinks::Dev9Init()
{
  return DEV9init();
}

int32_t VMLifecycleLinks::Dev9Open()
{
  return DEV9open();
}

void VMLifecycleLinks::Dev9Close()
{
  DEV9close();
}

void VMLifecycleLinks::Dev9Shutdown()
{
  DEV9shutdown();
}

void VMLifecycleLinks::Dev9ApplySettings(const VemuxConfig& previous)
{
  DEV9ApplySettings(previous);
}

bool VMLifecycleLinks::UsbOpenHost()
{
  return USB::OpenHost();
}

void VMLifecycleLinks::UsbCloseHost()
{
  USB::CloseHost();
}

void VMLifecycleLinks::UsbApplySettings(const VemuxConfig& previous)
{
  USB::ApplySettings(previous);
}

bool VMLifecycleLinks::FireWireOpen()
{
  return fwOpen() == 0;
}

void VMLifecycleLinks::FireWireClose()
{
  fwClose();
}

// No card protocol is emulated: no card file or folder is ever opened, so there is none to close.
void VMLifecycleLinks::CloseMemoryCardFiles()
{
  LinkDefaultReached("VMLifecycleLinks::CloseMemoryCardFiles");
}
// No card protocol is emulated: no card file or folder is ever opened, so there is none to reopen.
void VMLifecycleLinks::ReopenMemoryCards(const std::string&)
{
  LinkDefaultReached("VMLifecycleLinks::ReopenMemoryCards");
}

void VMLifecycleLinks::ClearMemoryCardBusy()
{
  ::ClearMemoryCardBusy();
}

bool VMLifecycleLinks::IsMemoryCardBusy()
{
  return ::IsMemoryCardBusy();
}

void VMLifecycleLinks::AutoEjectMemoryCard(uint32_t port, uint32_t slot)
{
  mcdAutoEjectSlot(port, slot);
}

void VMLifecycleLinks::CancelMemoryCardReinsertion()
{
  mcdCancelAutoEject();
}

void VMLifecycleLinks::LoadNvram()
{
  // The first boot installs the rest of the machine later; the drive needs the BIOS path now.
  VMManager::Internal::InstallCdvdLinks();
  cdvdLoadNvram();
}

void VMLifecycleLinks::SaveNvram()
{
  cdvdSaveNvram();
}

void VMLifecycleLinks::OpenTray()
{
  cdvdCtrlTrayOpen();
}
void VMLifecycleLinks::SetHostRoot(const std::string& path)
{
  iopHleSetHostRoot(path);
}

void VMLifecycleLinks::ClearHostRoot()
{
  iopHleClearHostRoot();
}

void VMLifecycleLinks::CloseHostHandles()
{
  iopHleCloseHostHandles();
}
void VMLifecycleLinks::ReloadPatches(const std::string& serial, uint32_t crc, bool reload_files,
                                     bool reload_enabled_list, bool verbose, bool verbose_if_changed)
{
  Patch::ReloadPatches(serial, crc, reload_files, reload_enabled_list, verbose, verbose_if_changed);
}

bool VMLifecycleLinks::ReloadPatchAffectingOptions()
{
  return Patch::ReloadPatchAffectingOptions();
}

void VMLifecycleLinks::UpdateActivePatches(bool reload, bool verbose, bool verbose_if_changed, bool apply_new)
{
  Patch::UpdateActivePatches(reload, verbose, verbose_if_changed, apply_new);
}

void VMLifecycleLinks::ApplyBootPatches()
{
  Patch::ApplyBootPatches();
}

void VMLifecycleLinks::ApplyContinuousPatches()
{
  Patch::ApplyContinuousPatches();
}

void VMLifecycleLinks::UnloadPatches()
{
  Patch::UnloadPatches();
}
void VMLifecycleLinks::HandleNewElf(const std::vector<uint8_t>& data, const std::string& path)
{
  g_ee_symbol_importer.HandleNewElf(data, path);
}

void VMLifecycleLinks::SignalSymbolImportEntryReached()
{
  g_ee_symbol_importer.SignalEntryReached();
}

bool VMLifecycleLinks::LoadStateFile(const std::string& path, Error* error)
{
  return VMManager::Internal::LoadStateFile(path, error);
}

void VMLifecycleLinks::SaveResumeState(const std::string& serial, uint32_t crc)
{
  VMManager::SaveStateToFile(VMManager::BuildSaveStateFileName(serial, crc, -1, false), -1, true, false,
                             [](const std::string& message) {
                               ImGuiManager::QueueIconOSDMessage(
                                   "SaveResumeState", "\xef\x81\xb1", // U+F071
                                   fmt::format(fmt::runtime(VMManager::Internal::Tr("Failed to save resume state: {}")),
                                               message),
                                   2.5f);
                             });
}
namespace {

const AchievementsHooks& Achievements()
{
  return VMManager::Internal::RegisteredAchievementsHooks();
}

} // namespace

void VMLifecycleLinks::LeaveHardcoreMode()
{
  if (auto hook = Achievements().leave_hardcore_mode)
    hook();
}

bool VMLifecycleLinks::ResetHardcoreMode(bool booting)
{
  auto hook = Achievements().reset_hardcore_mode;
  return hook && hook(booting);
}

bool VMLifecycleLinks::InHardcoreMode()
{
  auto hook = Achievements().in_hardcore_mode;
  return hook && hook();
}

void VMLifecycleLinks::NotifyGameChange(uint32_t disc_crc, uint32_t crc)
{
  if (auto hook = Achievements().notify_game_change)
    hook(disc_crc, crc);
}

bool VMLifecycleLinks::ConfirmSystemReset()
{
  auto hook = Achievements().confirm_system_reset;
  return !hook || hook();
}

void VMLifecycleLinks::ResetAchievementsRuntime()
{
  if (auto hook = Achievements().reset_client)
    hook();
}

void VMLifecycleLinks::AchievementsFrameUpdate()
{
  if (auto hook = Achievements().frame_update)
    hook();
}

void VMLifecycleLinks::AchievementsApplySettings(const VemuxConfig& previous)
{
  if (auto hook = Achievements().apply_settings)
    hook(previous);
}
void VMLifecycleLinks::FullscreenGameChanged(const std::string& path, const std::string& serial,
                                             const std::string& title, uint32_t disc_crc, uint32_t crc)
{
  if (auto hook = VMManager::Internal::RegisteredFullscreenUIHooks().game_changed)
    hook(path, serial, title, disc_crc, crc);
}
void VMLifecycleLinks::OnVMStarted()
{
  if (auto hook = VMManager::Internal::RegisteredFullscreenUIHooks().vm_started)
    hook();
}
void VMLifecycleLinks::OnVMDestroyed()
{
  if (auto hook = VMManager::Internal::RegisteredFullscreenUIHooks().vm_destroyed)
    hook();
}
void VMLifecycleLinks::CheckForConfigChanges(const VemuxConfig& previous)
{
  if (auto hook = VMManager::Internal::RegisteredFullscreenUIHooks().config_changed)
    hook(previous);
}
void VMLifecycleLinks::AccumulatePlayTime(const std::string& serial, int64_t now, uint64_t seconds)
{
  VMManager::Internal::RegisteredGameListHooks().AccumulatePlayTime(serial, now, seconds);
}

std::string VMLifecycleLinks::CustomTitle(const std::string& path)
{
  return VMManager::Internal::RegisteredGameListHooks().CustomTitle(path);
}

bool VMLifecycleLinks::SerialAndCRCForPath(const std::string& path, std::string* serial, uint32_t* crc)
{
  return VMManager::Internal::RegisteredGameListHooks().SerialAndCRCForPath(path, serial, crc);
}

void VMLifecycleLinks::UpdatePine(bool enabled, int32_t slot)
{
  // A changed setting takes effect here: the server is restarted on the new slot, or stopped.
  if (PINEServer::IsRunning() == enabled && PINEServer::CurrentSlot() == slot)
    return;
  PINEServer::Stop();
  if (enabled)
    PINEServer::Start(slot);
}
void VMLifecycleLinks::ClearHoldTurbo()
{
  HotkeyResetTurboHold();
}
void VMLifecycleLinks::RecreateInputSources(SettingsInterface& si)
{
  InputManager::RecreateSources(si);
}
// Host input reaches the hotkeys only; no input source drives the emulated pads.
void VMLifecycleLinks::RebuildBindings(SettingsInterface&, SettingsInterface& hotkey_source, bool, bool)
{
  InputManager::RebuildBindings(hotkey_source);
}
void VMLifecycleLinks::PollInputSources()
{
  InputManager::PollSources();
}
void VMLifecycleLinks::PumpMessages()
{
  VMManager::Internal::RunCpuThreadTasks();
}
void VMLifecycleLinks::WarnAboutUnsafeSettings()
{
  VMManager::Internal::WarnAboutUnsafeSettings();
}

void VMLifecycleLinks::ApplyCurrentGameFixes()
{
  VMManager::Internal::ApplyCurrentGameFixes();
}

namespace {

VMLifecycleLinks s_default_lifecycle_links;
std::atomic<VMLifecycleLinks*> s_lifecycle_links{&s_default_lifecycle_links};

} // namespace

void VMManager::Internal::SetLifecycleLinks(VMLifecycleLinks* links)
{
  s_lifecycle_links.store(links ? links : &s_default_lifecycle_links, std::memory_order_release);
}

VMLifecycleLinks& VMManager::Internal::LifecycleLinks()
{
  return *s_lifecycle_links.load(std::memory_order_acquire);
}
