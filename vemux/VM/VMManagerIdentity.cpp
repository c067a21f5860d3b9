// The disc's identity (serial, title, version, boot executable, CRC) under the VM information lock,
// and the running executable's (path, CRC, entry point), with what changes when either changes.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/Files/BiosImage.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "platform/richpresence/RichPresence.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct DiscDetails
{
  std::string serial;
  std::string boot_elf;
  std::string version;
  std::string title;
  std::string english_search;
  std::string english_replacement;
  uint32_t crc = 0;
};

std::recursive_mutex s_info_mutex;
DiscDetails s_disc;

constexpr const char* kDiscIcon = "\xef\x94\x9f"; // U+F51F
constexpr const char* kRichPresenceApplicationId = "vemux";

bool s_rich_presence_initialised = false;
int64_t s_rich_presence_start = 0;

uint32_t ActiveCrc()
{
  const VMManager::Internal::RunningElf& elf = VMManager::Internal::CurrentRunningElf();
  return elf.entry_reached ? elf.crc : 0;
}

bool PreferEnglish()
{
  return Host::ReadBaseBoolSetting("UI", "PreferEnglishGameList", false);
}

} // namespace

std::recursive_mutex& VMManager::Internal::InfoMutex()
{
  return s_info_mutex;
}

std::string VMManager::CurrentDiscPath()
{
  std::lock_guard lock(s_info_mutex);
  return cdvdSourcePath(cdvdActiveSourceType());
}

std::string VMManager::CurrentDiscSerial()
{
  std::lock_guard lock(s_info_mutex);
  return s_disc.serial;
}

std::string VMManager::CurrentDiscBootElf()
{
  std::lock_guard lock(s_info_mutex);
  return s_disc.boot_elf;
}

std::string VMManager::CurrentTitle(bool prefer_english)
{
  std::lock_guard lock(s_info_mutex);
  std::string title = s_disc.title;
  if (prefer_english && !s_disc.english_search.empty())
  {
    if (const size_t at = title.find(s_disc.english_search); at != std::string::npos)
      title.replace(at, s_disc.english_search.size(), s_disc.english_replacement);
  }
  return title;
}

uint32_t VMManager::CurrentDiscCRC()
{
  std::lock_guard lock(s_info_mutex);
  return s_disc.crc;
}

std::string VMManager::CurrentDiscVersion()
{
  std::lock_guard lock(s_info_mutex);
  return s_disc.version;
}

const std::string& VMManager::Internal::CurrentElfPath()
{
  return CurrentRunningElf().path;
}

uint32_t VMManager::Internal::CurrentElfEntryPoint()
{
  return CurrentRunningElf().entry_point;
}

std::string VMManager::Internal::GameSettingsSerial()
{
  if (!HostElfBootPath().empty())
    return {};
  return CurrentDiscSerial();
}

void VMManager::ClearDiscDetails()
{
  std::lock_guard lock(s_info_mutex);
  const std::string search = std::move(s_disc.english_search);
  const std::string replacement = std::move(s_disc.english_replacement);
  s_disc = DiscDetails{};
  s_disc.english_search = search;
  s_disc.english_replacement = replacement;
}

void VMManager::Internal::BookPlayTime(const std::string& serial)
{
  if (serial.empty())
    return;
  const uint64_t seconds = static_cast<uint64_t>(std::llround(PerfTimer::TicksToSeconds(TakeRunningTicks())));
  LifecycleLinks().AccumulatePlayTime(serial, static_cast<int64_t>(std::time(nullptr)), seconds);
}

std::string VMManager::Internal::MemcardFilter(const std::string& serial)
{
  GameDatabase::EnsureLoaded();
  if (const GameDatabase::TitleEntry* entry = GameDatabase::FindTitle(serial))
  {
    std::string filter = entry->MemcardFiltersJoined();
    if (!filter.empty())
      return filter;
  }
  return serial;
}

void VMManager::UpdateDiscDetails(bool force)
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  const bool dump = links.IsDumpLoaded();
  const std::string& host_elf = Internal::HostElfBootPath();
  std::string memcard_filter;
  std::string serial;
  std::string title;
  uint32_t crc = 0;
  {
    std::unique_lock lock(s_info_mutex);
    const uint32_t old_crc = s_disc.crc;
    const std::string old_serial = std::move(s_disc.serial);
    s_disc.serial.clear();

    bool from_disc = false;
    if (dump)
    {
      s_disc.serial = links.DumpSerial();
      s_disc.crc = links.DumpCRC();
      s_disc.boot_elf.clear();
      s_disc.version.clear();
      from_disc = true;
    }
    else if (cdvdActiveSourceType() != CdvdSourceType::NoDisc)
    {
      cdvdIdentifyDisc(&s_disc.serial, &s_disc.boot_elf, &s_disc.version, &s_disc.crc, nullptr);
      from_disc = true;
    }
    else if (host_elf.empty())
    {
      // The BIOS image carries no serial text of its own.
      s_disc.serial.clear();
      s_disc.version.clear();
      s_disc.crc = 0;
      s_disc.title = fmt::format(fmt::runtime(Internal::Tr("PS2 BIOS ({})")), biosZone);
    }
    else
    {
      s_disc.serial = Path::StemPart(host_elf);
      s_disc.version.clear();
      s_disc.crc = 0;
    }
    if (!host_elf.empty())
      s_disc.crc = cdvdElfCrc(host_elf);

    if (!force && s_disc.serial == old_serial && s_disc.crc == old_crc)
    {
      LogInfo("Skipping disc details update, no change.");
      return;
    }

    if (!dump)
      Internal::BookPlayTime(old_serial);

    s_disc.english_search.clear();
    s_disc.english_replacement.clear();
    const std::string custom_title = links.CustomTitle(cdvdSourcePath(cdvdActiveSourceType()));
    if (from_disc)
      s_disc.title.clear();
    if (from_disc && !s_disc.serial.empty())
    {
      GameDatabase::EnsureLoaded();
      if (const GameDatabase::TitleEntry* entry = GameDatabase::FindTitle(s_disc.serial); !entry)
      {
        LogWarning("Serial '%s' not found in GameDB.", s_disc.serial.c_str());
      }
      else
      {
        if (!entry->name_en.empty())
        {
          s_disc.english_search = entry->name;
          s_disc.english_replacement = entry->name_en;
        }
        s_disc.title = custom_title.empty() ? entry->name : custom_title;
        if (!host_elf.empty())
          s_disc.title = fmt::format("{} [{}]", s_disc.title, Path::StemPart(host_elf));
        memcard_filter = entry->MemcardFiltersJoined();
      }
    }
    if (s_disc.title.empty())
    {
      if (!custom_title.empty())
      {
        s_disc.title = custom_title;
      }
      else if (s_disc.serial.empty())
      {
        if (!s_disc.boot_elf.empty())
        {
          std::string_view name = Path::FileNamePart(s_disc.boot_elf);
          // Disc paths use '\', which the host path rules do not split at.
          if (const size_t slash = name.rfind('\\'); slash != std::string_view::npos)
            name = name.substr(slash + 1);
          name = name.substr(0, name.find(';'));
          s_disc.title = fmt::format("{} [?]", name);
        }
        else
        {
          s_disc.title = Internal::Tr("Unknown Game");
        }
      }
      else
      {
        s_disc.title = fmt::format("{} [?]", s_disc.serial);
      }
    }
    serial = s_disc.serial;
    title = s_disc.title;
    crc = s_disc.crc;
    LogInfo("Disc changed to %s.", std::string(Path::FileNamePart(cdvdSourcePath(cdvdActiveSourceType()))).c_str());
    LogInfo("  Name: %s", s_disc.title.c_str());
    LogInfo("  Serial: %s", s_disc.serial.c_str());
    LogInfo("  Version: %s", s_disc.version.c_str());
    LogInfo("  CRC: %08X", s_disc.crc);
  }

  Internal::LoadGameSettingsLayers();
  ReapplySettings();
  links.ReloadPatches(serial, ActiveCrc(), true, true, false, false);
  NotifyGameChanged();
  if (links.IsGSThreadOpen())
    links.GSGameChanged();
  if (!dump)
  {
    links.NotifyGameChange(crc, ActiveCrc());
    links.UpdatePine(g_emulator_config.EnablePINE, g_emulator_config.PINESlot);
    UpdateRichPresence(CurrentVMState() == VMRunState::Starting);
    links.ReopenMemoryCards(memcard_filter.empty() ? serial : memcard_filter);
  }
}

bool VMManager::ChangeDisc(uint8_t source_type, std::string path)
{
  const CdvdSourceType old_type = cdvdActiveSourceType();
  const std::string old_path = cdvdSourcePath(old_type);
  const CdvdSourceType type = static_cast<CdvdSourceType>(source_type);
  cdvdSelectSource(type);
  if (!path.empty())
    cdvdSetSourcePath(type, path);

  Error error;
  const bool opened = cdvdOpenSource(&error);
  if (opened && type == CdvdSourceType::NoDisc)
  {
    if (!old_path.empty())
    {
      ImGuiManager::QueueIconOSDMessage("ChangeDisc", kDiscIcon, Internal::Tr("Disc removed."), 5.0f);
      LogInfo("Removed disc: '%s'", old_path.c_str());
    }
    else
    {
      ImGuiManager::QueueIconOSDMessage("ChangeDisc", kDiscIcon, Internal::Tr("No disc to remove."), 5.0f);
    }
  }
  else if (opened)
  {
    ImGuiManager::QueueIconOSDMessage(
      "ChangeDisc", kDiscIcon,
      fmt::format(fmt::runtime(Internal::Tr("Disc changed to '{}'.")), Path::FileNamePart(cdvdSourcePath(type))),
      5.0f);
  }
  else
  {
    ImGuiManager::QueueIconOSDMessage(
      "ChangeDisc", kDiscIcon,
      fmt::format(fmt::runtime(Internal::Tr("Failed to open new disc image '{}'. Reverting to old image.\nError was: {}")),
                  Path::FileNamePart(path), error.description),
      15.0f);
    cdvdSelectSource(old_type);
    if (!old_path.empty())
      cdvdSetSourcePath(old_type, old_path);
    Error reopen_error;
    if (!cdvdOpenSource(&reopen_error))
    {
      ImGuiManager::QueueIconOSDMessage(
        "ChangeDisc", kDiscIcon,
        fmt::format(fmt::runtime(Internal::Tr("Failed to switch back to old disc image. Removing disc.\nError was: {}")),
                    reopen_error.description),
        20.0f);
      cdvdSelectSource(CdvdSourceType::NoDisc);
      cdvdOpenSource(nullptr);
    }
  }
  Internal::LifecycleLinks().OpenTray();
  UpdateDiscDetails(false);
  return opened;
}

void VMManager::UpdateElfInfo(std::string path)
{
  Internal::RunningElf& running = Internal::CurrentRunningElf();
  ElfImage elf;
  Error error;
  if (path.empty() || !cdvdLoadElf(elf, path, false, &error))
  {
    if (!path.empty())
      LogError("Failed to read ELF being loaded: %s: %s", path.c_str(), error.description.c_str());
    running.path.clear();
    running.entry_point = 0xFFFFFFFF;
    Internal::SetRunningCRC(0);
    return;
  }
  elf.DumpHeaders();
  Internal::SetRunningCRC(elf.ComputeCRC());
  running.entry_point = elf.GetEntryPoint();
  running.path = std::move(path);
  Internal::LifecycleLinks().HandleNewElf(elf.GetData(), running.path);
}

void VMManager::Internal::OnElfLoading(const std::string& path)
{
  RunningElf& running = CurrentRunningElf();
  const uint32_t old_crc = running.crc;
  UpdateElfInfo(path);
  LogInfo("ELF Loading: %s, Game CRC = %08X, EntryPoint = 0x%08X", path.c_str(), running.crc, running.entry_point);
  running.entry_reached = false;
  if (old_crc != 0)
  {
    LifecycleLinks().ReloadPatches(CurrentDiscSerial(), 0, false, false, false, true);
    ApplyCoreSettings();
  }
}

void VMManager::Internal::OnElfEntryReached()
{
  RunningElf& running = CurrentRunningElf();
  if (running.entry_reached)
    return;
  LogInfo("ELF %s with entry point at 0x%08X is executing.", running.path.c_str(), running.entry_point);
  running.entry_reached = true;
  if (g_emulator_config.EnableFastBootFastForward && FastBootRequested())
  {
    RecomputeTargetSpeed();
    PerformanceStats::Reset();
  }
  HandleElfChange(true);
  VMLifecycleLinks& links = LifecycleLinks();
  links.ApplyBootPatches();
  links.CancelMemoryCardReinsertion();
  vtlbResetPageProtection();
  ClearExecutionCaches();
  links.SignalSymbolImportEntryReached();
}

void VMManager::HandleElfChange(bool verbose_patches)
{
  const uint32_t crc = ActiveCrc();
  NotifyGameChanged();
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  links.NotifyGameChange(CurrentDiscCRC(), crc);
  LogInfo("ELF changed, active CRC %08X (%s)", crc, Internal::CurrentElfPath().c_str());
  links.ReloadPatches(CurrentDiscSerial(), crc, false, false, false, verbose_patches);
  ApplyCoreSettings();
}

void VMManager::NotifyGameChanged()
{
  Internal::LifecycleLinks().FullscreenGameChanged(CurrentDiscPath(), CurrentDiscSerial(),
                                                   CurrentTitle(PreferEnglish()), CurrentDiscCRC(), ActiveCrc());
}

void VMManager::RefreshPatches(bool reload_files, bool reload_enabled_list, bool verbose, bool verbose_if_changed)
{
  if (!IsVMLive())
    return;
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  links.ReloadPatches(CurrentDiscSerial(), ActiveCrc(), reload_files, reload_enabled_list, verbose,
                      verbose_if_changed);
  if (links.ReloadPatchAffectingOptions())
    ApplyCoreSettings();
}

void VMManager::Internal::HandleGuestVsync()
{
  VMLifecycleLinks& links = LifecycleLinks();
  links.PadTickMacroButtons();
  links.ApplyContinuousPatches();
  uint32_t& countdown = FrameAdvanceCountdown();
  if (countdown != 0 && --countdown == 0)
    ChangeVMState(VMRunState::Paused);
  links.AchievementsFrameUpdate();
  if (s_rich_presence_initialised)
    RichPresence::RunCallbacks();
}

void VMManager::Internal::PollInputAndRecording()
{
  VMLifecycleLinks& links = LifecycleLinks();
  links.PumpMessages();
  links.PollInputSources();
  if (!g_emulator_config.EnableRecordingTools)
    return;
  InputRecording& recording = g_input_recording_state;
  if (recording.RecordingActive())
  {
    recording.runQueuedActions();
    recording.controls().runQueuedActions();
    recording.advanceFrame();
    recording.checkReplayEnd();
  }
  recording.processPads();
}

void VMManager::UpdateRichPresence(bool restart_timer)
{
  if (!s_rich_presence_initialised)
    return;
  if (restart_timer)
    s_rich_presence_start = static_cast<int64_t>(std::time(nullptr));
  RichPresence::Activity activity;
  activity.details = CurrentTitle(PreferEnglish());
  if (activity.details.empty())
    activity.details = Internal::Tr("No Game Running");
  activity.large_image_key = "4k-vemux";
  activity.large_image_text = "VEMUX PS2 Emulator";
  activity.start_time = s_rich_presence_start;
  std::string image_url, text;
  if (const auto hook = Internal::RegisteredAchievementsHooks().rich_presence; hook && hook(&image_url, &text))
  {
    if (!image_url.empty())
    {
      activity.large_image_key = std::move(image_url);
      activity.large_image_text = activity.details;
    }
    if (!text.empty())
      activity.state = TextUtil::TruncateWithSuffix(text, 128, "...");
  }
  RichPresence::UpdatePresence(activity);
  RichPresence::RunCallbacks();
}

void VMManager::Internal::SetRichPresenceEnabled(bool enabled)
{
  if (enabled && !s_rich_presence_initialised)
  {
    Error error;
    if (!RichPresence::Initialize(kRichPresenceApplicationId, &error))
    {
      LogWarning("Failed to initialise rich presence: %s", error.description.c_str());
      return;
    }
    s_rich_presence_initialised = true;
    UpdateRichPresence(true);
  }
  else if (!enabled && s_rich_presence_initialised)
  {
    RichPresence::ClearPresence();
    RichPresence::RunCallbacks();
    RichPresence::Shutdown();
    s_rich_presence_initialised = false;
  }
}

bool VMManager::Internal::FreezeRunningElf(SaveStateBase& state)
{
  RunningElf& running = CurrentRunningElf();
  uint32_t crc = running.crc;
  std::string path = running.path;
  uint8_t reached = running.entry_reached ? 1 : 0;
  uint32_t length = static_cast<uint32_t>(path.size());
  state.Transfer(crc);
  state.Transfer(length);
  // A stored length beyond the data fails the block without allocating it.
  state.PrepBlock(length);
  if (state.HasError())
    return false;
  if (state.IsLoading())
    path.assign(reinterpret_cast<const char*>(state.BlockPointer()), length);
  else if (length != 0)
    std::memcpy(state.BlockPointer(), path.data(), length);
  state.CommitBlock(length);
  state.Transfer(reached);
  if (state.HasError() || state.IsWriting())
    return !state.HasError();

  const uint32_t old_crc = running.crc;
  const std::string old_path = running.path;
  const bool old_reached = running.entry_reached;
  SetRunningCRC(crc);
  running.entry_reached = reached != 0;
  if (path != old_path)
  {
    if (path.empty())
    {
      if (running.entry_reached)
        LogWarning("Somehow executed a non-existant ELF");
      ClearRunningElf();
    }
    else
    {
      UpdateElfInfo(path);
    }
  }
  if (running.crc != old_crc || running.path != old_path || running.entry_reached != old_reached)
    HandleElfChange(true);
  return !state.HasError();
}
