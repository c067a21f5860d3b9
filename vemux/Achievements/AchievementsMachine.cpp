#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"

#include "common/HTTPDownloader.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <cstring>

namespace {

constexpr LogColor kRichPresenceColor = 13;

void ApplySettings(const VemuxConfig& previous)
{
  Achievements::UpdateSettings(previous.Achievements);
}

bool SaveStateHook(SaveStateBase& state)
{
  Achievements::SaveState(state);
  return !state.HasError();
}

void LoadStateHook(const uint8_t* data, size_t size)
{
  Achievements::LoadState(std::span<const uint8_t>(data, size));
}

bool RichPresenceHook(std::string* image_url, std::string* text)
{
  const auto lock = Achievements::AcquireStateLock();
  if (!Achievements::GameIdentified() || !Achievements::AnyAchievementOrLeaderboard())
    return false;
  *image_url = Achievements::CurrentGameIconURL();
  *text = Achievements::CurrentRichPresence();
  return true;
}

const AchievementsHooks kMachineHooks = {
    .leave_hardcore_mode = Achievements::LeaveHardcoreMode,
    .reset_hardcore_mode = Achievements::ResetHardcoreMode,
    .notify_game_change = Achievements::NotifyGameChange,
    .confirm_system_reset = Achievements::ConfirmSystemReset,
    .reset_client = Achievements::ResetClient,
    .frame_update = Achievements::FrameUpdate,
    .apply_settings = ApplySettings,
    .pause_changed = Achievements::OnVMPaused,
    .save_state = SaveStateHook,
    .load_state = LoadStateHook,
    .in_hardcore_mode = Achievements::InHardcoreMode,
    .service_active = Achievements::ServiceActive,
    .rich_presence = RichPresenceHook,
};

} // namespace

namespace Achievements {

void RegisterMachineHooks()
{
  VMManager::Internal::SetAchievementsHooks(&kMachineHooks);
}

void NotifyGameChange(uint32_t disc_crc, uint32_t crc)
{
  const std::unique_lock lock(g_achievements_mutex);
  if (ServiceActive())
    IdentifyGame(disc_crc, crc);
}

void ResetClient()
{
  if (UsingExternalIntegration())
  {
    RAIntegrationHooks::Reset();
    return;
  }
  if (!g_achievements_client)
    return;
  LogInfo("Achievements: Reset client");
  rc_client_reset(g_achievements_client);
}

bool ConfirmSystemReset()
{
  return !UsingExternalIntegration() || RAIntegrationHooks::ConfirmUnload(false);
}

void OnVMPaused(bool paused)
{
  if (UsingExternalIntegration())
    RAIntegrationHooks::SetPaused(paused);
}

void FrameUpdate()
{
  if (!ServiceActive())
    return;
  if (UsingExternalIntegration())
  {
    RAIntegrationHooks::DoFrame(0);
    return;
  }

  std::unique_lock lock(g_achievements_mutex);
  // The settings may have shut the client down since the check above.
  if (!g_achievements_client)
    return;
  g_achievements_http_downloader->Poll();
  if (VMManager::Internal::ReachedElfEntryPoint())
    rc_client_do_frame(g_achievements_client);
  else
    rc_client_idle(g_achievements_client);

  if (g_achievements_has_rich_presence && g_achievements_rich_presence_timer.LapIfSecondsElapsed(1.0))
  {
    char buffer[256];
    const size_t length = rc_client_get_rich_presence_message(g_achievements_client, buffer, sizeof(buffer));
    const std::string_view text(buffer, std::min(length, sizeof(buffer) - 1));
    if (text != g_achievements_rich_presence)
    {
      g_achievements_rich_presence.assign(text);
      LogInfoColoured(kRichPresenceColor, "Rich presence updated: %s", g_achievements_rich_presence.c_str());
      lock.unlock();
      VMManager::UpdateRichPresence(false);
      lock.lock();
    }
  }
}

void IdleUpdate()
{
  if (UsingExternalIntegration())
    return;
  const std::unique_lock lock(g_achievements_mutex);
  if (!g_achievements_client)
    return;
  g_achievements_http_downloader->Poll();
  rc_client_idle(g_achievements_client);
}

void SaveState(SaveStateBase& state)
{
  const std::unique_lock lock(g_achievements_mutex);
  if (UsingExternalIntegration())
  {
    const int size = RAIntegrationHooks::CaptureState(nullptr, 0);
    if (size < 1)
      return;
    state.PrepBlock(static_cast<uint32_t>(size));
    if (state.HasError())
      return;
    if (RAIntegrationHooks::CaptureState(state.BlockPointer(), size) == size)
      state.CommitBlock(static_cast<uint32_t>(size));
    else
      LogWarning("Failed to serialize cheevos state from RAIntegration.");
    return;
  }
  if (!g_achievements_client)
    return;
  const size_t size = rc_client_progress_size(g_achievements_client);
  if (size == 0)
    return;
  state.PrepBlock(static_cast<uint32_t>(size));
  if (state.HasError())
    return;
  const int result = rc_client_serialize_progress_sized(g_achievements_client, state.BlockPointer(), size);
  if (result != RC_OK)
  {
    LogWarning("Failed to serialize cheevos state (%d)", result);
    return;
  }
  state.CommitBlock(static_cast<uint32_t>(size));
}

void LoadState(std::span<const uint8_t> data)
{
  std::unique_lock lock(g_achievements_mutex);
  if (!ServiceActive())
    return;

  const uint32_t crc = VMManager::CurrentRunningCRC();
  const uint32_t disc_crc = VMManager::CurrentDiscCRC();
  {
    const std::unique_lock inner(g_achievements_mutex);
    if (ServiceActive())
      IdentifyGame(disc_crc, crc);
  }

  if (UsingExternalIntegration())
  {
    if (!data.empty())
      RAIntegrationHooks::RestoreState(data);
    else
    {
      LogWarning("State is missing cheevos data, resetting RAIntegration");
      RAIntegrationHooks::Reset();
    }
    return;
  }

  if (g_achievements_http_downloader->HasPending())
  {
    MTGS::QueueGSThreadCall([]() { ImGuiManager::EnableFullscreenUI(); });
    ImGuiFullscreen::StartProgressDialog("achievements_loading", Tr("Downloading achievements data..."), 0, 0, 0);
    g_achievements_http_downloader->WaitForAll();
    ImGuiFullscreen::CloseProgressDialog("achievements_loading");
  }

  if (!data.empty())
  {
    const int result = rc_client_deserialize_progress_sized(g_achievements_client, data.data(), data.size());
    if (result != RC_OK)
    {
      LogWarning("Failed to deserialize cheevos state (%d), resetting", result);
      rc_client_reset(g_achievements_client);
    }
  }
  else
  {
    LogWarning("State is missing cheevos data, resetting runtime");
    rc_client_reset(g_achievements_client);
  }
}

} // namespace Achievements
