// Reading the settings layers into the live configuration and re-initialising exactly what
// changed, with the per-game and input-profile layers that follow the current disc.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/Assertions.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/ScopedFPControl.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/Config/LayeredSettingsInterface.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/SIO/MemoryCardSlots.h"
#include "vemux/SIO/PadSlots.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <xmmintrin.h>

#include <memory>

namespace {

std::unique_ptr<INISettingsInterface> s_game_settings;
std::unique_ptr<INISettingsInterface> s_input_profile;
std::string s_input_profile_name;

// While the machine runs, the VU1 and GS threads finish their work before the record changes.
// The record is reloaded from defaults (LoadCoreSettings), so the old one is kept as it is.
VemuxConfig TakePreviousConfig()
{
  if (VMManager::CurrentVMState() == VMRunState::Running)
  {
    VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
    if (VMManager::Internal::VU1ThreadInUse())
      links.WaitVU1ThreadIdle();
    links.WaitGS(false);
  }
  return g_emulator_config;
}

bool MemoryCardChanged(const VemuxConfig& previous, uint32_t index)
{
  return previous.MemoryCards[index].Enabled != g_emulator_config.MemoryCards[index].Enabled ||
         previous.MemoryCards[index].Filename != g_emulator_config.MemoryCards[index].Filename;
}

// `what` names the file in the failure line: "game settings" or "input profile".
std::unique_ptr<INISettingsInterface> LoadIni(const std::string& path, const char* what)
{
  auto ini = std::make_unique<INISettingsInterface>(path);
  if (ini->ReadFile())
    return ini;
  LogError("Failed to parse %s ini '%s'", what, path.c_str());
  return nullptr;
}

} // namespace

// A key the layers do not hold takes its default, not the value the record had before: after
// shutdown a game's settings must not linger.
void VMManager::Internal::LoadCoreSettings(SettingsInterface& si)
{
  VemuxConfig loaded;
  loaded.CarryOverRuntimeState(g_emulator_config);
  SettingsLoadWrapper wrap(si);
  loaded.SyncSettings(wrap);
  g_emulator_config = std::move(loaded);
  Patch::ApplyPatchSettingOverrides();
  ApplyLiveRestrictions();
}

void VMManager::LoadSettings()
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  const ScopedDefaultFPControl fp_control;
  auto lock = Host::AcquireSettingsLock();
  SettingsInterface& si = *Host::Internal::LayeredSettings();
  Internal::LoadCoreSettings(si);
  links.PadApplySettings(si);
  links.RecreateInputSources(si);
  Internal::LoadInputBindings(si);
  Internal::ApplyLoggingSettings(si);
  const VMRunState state = CurrentVMState();
  if (state == VMRunState::Starting || IsVMLive())
  {
    links.WarnAboutUnsafeSettings();
    links.ApplyCurrentGameFixes();
  }
}

void VMManager::ReapplySettings()
{
  LogInfo("Applying settings...");
  const VemuxConfig previous = TakePreviousConfig();
  LoadSettings();
  Internal::ApplyConfigChanges(previous);
}

void VMManager::ApplyCoreSettings()
{
  const VMRunState state = CurrentVMState();
  if (state < VMRunState::Starting || state > VMRunState::Resetting)
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Reloading core settings requires a valid VM.");
  LogInfo("Applying core settings...");
  const VemuxConfig previous = TakePreviousConfig();
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  {
    const ScopedDefaultFPControl fp_control;
    auto lock = Host::AcquireSettingsLock();
    Internal::LoadCoreSettings(*Host::Internal::LayeredSettings());
    links.WarnAboutUnsafeSettings();
    links.ApplyCurrentGameFixes();
  }
  Internal::ApplyConfigChanges(previous);
}

void VMManager::Internal::ApplyConfigChanges(const VemuxConfig& previous)
{
  VMLifecycleLinks& links = LifecycleLinks();
  VemuxConfig& config = g_emulator_config;
  const bool live = IsVMLive();

  if (live)
  {
    // 1. CPU.
    if (config.Cpu != previous.Cpu || !(config.Gamefixes == previous.Gamefixes) ||
        !(config.Speedhacks == previous.Speedhacks) || !(config.Profiler == previous.Profiler))
    {
      LogInfo("Updating CPU configuration...");
      _mm_setcsr(config.Cpu.FPUFPCR.bitmask);
      ClearExecutionCaches();
      rebindIntcPageHandlers();
      if (config.Cpu.Recompiler.EnableFastmem != previous.Cpu.Recompiler.EnableFastmem)
        vtlbFastmemRebuild();
      if (config.Cpu.RecompilerChoiceDiffers(previous.Cpu))
        SetCPUProviderChangePending(true);
    }

    // 2. Speed.
    if (!(config.Framerate == previous.Framerate))
    {
      LogInfo("Updating emulation speed configuration");
      RecomputeTargetSpeed();
    }

    // 3. Patches.
    if (config.EnablePatches != previous.EnablePatches || config.EnableCheats != previous.EnableCheats ||
        config.EnableWideScreenPatches != previous.EnableWideScreenPatches ||
        config.EnableNoInterlacingPatches != previous.EnableNoInterlacingPatches)
    {
      links.UpdateActivePatches(true, false, true, true);
      if (links.ReloadPatchAffectingOptions())
        links.GSApplySettings();
    }

    // 4-5.
    links.Spu2ApplySettings(previous);
    if (!(config.DEV9 == previous.DEV9))
      links.Dev9ApplySettings(previous);

    // 6. Memory cards.
    bool cards_changed = false;
    for (uint32_t index = 0; index < 8; ++index)
      cards_changed |= MemoryCardChanged(previous, index);
    if (cards_changed)
    {
      LogInfo("Updating memory card configuration");
      for (uint32_t port = 0; port < 2; ++port)
      {
        for (uint32_t slot = 0; slot < 4; ++slot)
        {
          const uint32_t index = PortSlotToPadIndex(port, slot);
          if (!MemoryCardChanged(previous, index))
            continue;
          LogInfo("Ejecting memory card %u (port %u slot %u) due to source change", index, port, slot);
          links.AutoEjectMemoryCard(port, slot);
        }
      }
      std::string filter;
      {
        std::lock_guard lock(InfoMutex());
        filter = MemcardFilter(CurrentDiscSerial());
      }
      if (!links.IsDumpLoaded())
        links.ReopenMemoryCards(filter);
    }

    // 7.
    links.UsbApplySettings(previous);
  }

  // 8. Graphics.
  if ((live || links.IsGSThreadOpen()) && !(config.GS == previous.GS))
  {
    LogInfo("Updating GS configuration...");
    if (config.GS.FramerateNTSC != previous.GS.FramerateNTSC || config.GS.FrameratePAL != previous.GS.FrameratePAL)
    {
      links.UpdateVSyncRate();
      RecomputeTargetSpeed();
    }
    else if (config.GS.VsyncEnable != previous.GS.VsyncEnable ||
             config.GS.DisableMailboxPresentation != previous.GS.DisableMailboxPresentation)
    {
      RecomputeTargetSpeed();
      links.GSSetVSyncMode(EffectiveVSyncMode(), PresentThrottleAllowed());
    }
    links.GSApplySettings();
  }

  // 9-10.
  if (config.Achievements != previous.Achievements)
    links.AchievementsApplySettings(previous);
  links.CheckForConfigChanges(previous);

  // 11. Turning fast-forwarded fast boot off is left alone until the entry point.
  if (!previous.EnableFastBootFastForward && config.EnableFastBootFastForward && InFastBootPhase())
    RecomputeTargetSpeed();

  // 12.
  if (config.InhibitScreensaver != previous.InhibitScreensaver)
    UpdateScreensaverInhibit(config.InhibitScreensaver && CurrentVMState() == VMRunState::Running);

  // 13.
  if (config.EnableDiscordPresence != previous.EnableDiscordPresence)
    SetRichPresenceEnabled(config.EnableDiscordPresence);

  // 14.
  if (live && (config.EnableThreadPinning != previous.EnableThreadPinning ||
               (config.EnableThreadPinning && config.Speedhacks.vuThread != previous.Speedhacks.vuThread)))
    ApplyThreadPlacement();
}

std::string VMManager::GameSettingsPath(std::string_view serial, uint32_t crc)
{
  const std::string name = serial.empty() ? fmt::format("{:08X}.ini", crc)
                                          : fmt::format("{}_{:08X}.ini", Path::CleanFileName(serial, true), crc);
  return Path::Join(EmuFolders::GameSettings, name);
}

std::string VMManager::InputProfilePath(std::string_view name)
{
  return Path::Join(EmuFolders::InputProfiles, fmt::format("{}.ini", name));
}

const std::string& VMManager::Internal::InputProfileName()
{
  return s_input_profile_name;
}

bool VMManager::Internal::LoadGameSettingsLayers()
{
  const uint32_t crc = CurrentDiscCRC();
  std::unique_ptr<INISettingsInterface> game;
  std::string profile_name;
  if (crc != 0)
  {
    std::string path = GameSettingsPath(GameSettingsSerial(), crc);
    if (!FileSystem::IsRegularFile(path.c_str()))
      path = GameSettingsPath({}, crc);
    if (FileSystem::IsRegularFile(path.c_str()))
    {
      LogInfo("Loading game settings from '%s'...", path.c_str());
      game = LoadIni(path, "game settings");
    }
    else
    {
      LogVerbose("No game settings found (tried '%s')", path.c_str());
    }
    if (game)
      profile_name = game->ReadStringValue("EmuCore", "InputProfileName", "");
  }

  if (!game && !s_game_settings && s_input_profile_name.empty())
    return false;

  auto lock = Host::AcquireSettingsLock();
  Host::Internal::SetGameSettingsLayer(game.get());
  s_game_settings = std::move(game);

  std::unique_ptr<INISettingsInterface> profile;
  if (!profile_name.empty())
  {
    const std::string path = InputProfilePath(profile_name);
    if (FileSystem::IsRegularFile(path.c_str()))
    {
      LogInfo("Loading input profile from '%s'...", path.c_str());
      profile = LoadIni(path, "input profile");
    }
    else
    {
      LogVerbose("Input profile '%s' does not exist.", path.c_str());
    }
    if (!profile)
      profile_name.clear();
  }
  Host::Internal::SetInputProfileLayer(profile.get());
  s_input_profile = std::move(profile);
  s_input_profile_name = std::move(profile_name);
  return true;
}

bool VMManager::RefreshGameSettings()
{
  if (!Internal::LoadGameSettingsLayers())
    return false;
  Internal::LifecycleLinks().UpdateActivePatches(true, false, true, IsVMLive());
  ReapplySettings();
  return true;
}

std::string VMManager::DiscOverrideForElf(const std::string& elf_path)
{
  ElfImage elf;
  if (!elf.LoadFromFile(elf_path, false, nullptr))
    return {};
  const uint32_t crc = elf.ComputeCRC();
  if (crc == 0)
    return {};
  INISettingsInterface ini(GameSettingsPath({}, crc));
  if (!ini.ReadFile())
    return {};
  std::string disc = ini.ReadStringValue("EmuCore", "DiscPath", "");
  if (!disc.empty())
    LogInfo("Disc override for ELF at '%s' is '%s'", elf_path.c_str(), disc.c_str());
  return disc;
}

void VMManager::Internal::LoadInputBindings(SettingsInterface& si)
{
  VMLifecycleLinks& links = LifecycleLinks();
  SettingsInterface* profile = Host::Internal::InputProfileLayer();
  if (!profile)
  {
    links.RebuildBindings(si, si, false, false);
    return;
  }
  if (profile->ReadBoolValue("Pad", "UseProfileHotkeyBindings", false))
  {
    links.RebuildBindings(*profile, *profile, true, true);
    return;
  }
  // The hotkeys come from the layers without the profile, which goes back in afterwards.
  Host::Internal::SetInputProfileLayer(nullptr);
  links.RebuildBindings(*profile, si, true, false);
  Host::Internal::SetInputProfileLayer(s_input_profile.get());
}

void VMManager::RebindInput(bool force)
{
  if (!force && !IsVMLive())
    return;
  const ScopedDefaultFPControl fp_control;
  auto lock = Host::AcquireSettingsLock();
  Internal::LoadInputBindings(*Host::Internal::LayeredSettings());
}

void VMManager::Internal::UpdateEmuFolders()
{
  const std::string cheats = EmuFolders::Cheats;
  const std::string patches = EmuFolders::Patches;
  const std::string memcards = EmuFolders::MemoryCards;
  const std::string videos = EmuFolders::Videos;
  auto lock = Host::AcquireSettingsLock();
  EmuFolders::LoadFromSettings(*Host::Internal::BaseSettingsLayer());
  EmuFolders::EnsureFoldersExist();
  if (!IsVMLive())
    return;
  VMLifecycleLinks& links = LifecycleLinks();
  if (cheats != EmuFolders::Cheats || patches != EmuFolders::Patches)
    links.ReloadPatches(CurrentDiscSerial(), CurrentRunningElf().crc, true, false, true, true);
  if (memcards != EmuFolders::MemoryCards)
  {
    const std::string filter = MemcardFilter(CurrentDiscSerial());
    links.CloseMemoryCardFiles();
    if (!links.IsDumpLoaded())
      links.ReopenMemoryCards(filter);
  }
  // A capture must not go on writing into the folder it was started in.
  if (videos != EmuFolders::Videos)
  {
    MTGS::QueueGSThreadCall([] {
      if (GSCapture::IsCaptureActive())
        GSCapture::StopCapture();
    });
  }
}
