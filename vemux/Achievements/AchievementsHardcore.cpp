#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

namespace {

constexpr const char* kHardcoreIcon = "\xe2\x8e\xb5"; // U+23B5

bool UserLoggedInOrPending()
{
  return rc_client_get_user_info(g_achievements_client) || g_achievements_login_request ||
         g_achievements_load_game_request;
}

} // namespace

namespace Achievements {

bool ResetHardcoreMode(bool is_booting)
{
  if (!ServiceActive())
    return false;
  if (UsingExternalIntegration())
  {
    const bool active = RAIntegrationHooks::HardcoreModeActive() != 0;
    if (g_achievements_hardcore_active == active)
      return false;
    g_achievements_hardcore_active = active;
    return true;
  }

  const std::unique_lock lock(g_achievements_mutex);
  const bool wanted = g_emulator_config.Achievements.ChallengeMode && UserLoggedInOrPending();
  if (wanted == g_achievements_hardcore_active)
    return false;
  // A reset of a game with nothing to track does not switch hardcore mode on.
  if (!is_booting && wanted && !g_achievements_load_game_request && !g_achievements_has_achievements &&
      !g_achievements_has_leaderboards)
    return false;
  SetHardcoreMode(wanted, false);
  return true;
}

void LeaveHardcoreMode()
{
  if (!ServiceActive())
    return;
  if (UsingExternalIntegration())
  {
    if (RAIntegrationHooks::HardcoreModeActive() != 0)
      RAIntegrationHooks::DisableHardcoreMode(0);
    if (g_achievements_hardcore_active && RAIntegrationHooks::HardcoreModeActive() == 0)
      g_achievements_hardcore_active = false;
    return;
  }
  if (g_achievements_hardcore_active)
    SetHardcoreMode(false, true);
}

void SetHardcoreMode(bool enabled, bool force_display_message)
{
  if (enabled == g_achievements_hardcore_active)
    return;
  g_achievements_hardcore_active = enabled;
  if (VMManager::IsVMLive() && (force_display_message || g_achievements_game_id != 0))
  {
    QueueWithFullscreenUI([enabled]() {
      ImGuiManager::QueueIconOSDMessage(
          "hardcore_status", kHardcoreIcon,
          Tr(enabled ? "Hardcore mode is now enabled." : "Hardcore mode is now disabled."), 5.0f);
    });
  }
  rc_client_set_hardcore_enabled(g_achievements_client, enabled);
  if (g_achievements_game_id != 0)
  {
    RefreshGameSummary();
    DisplayAchievementSummary();
  }
  QueueClearUIState();
}

void DisplayHardcoreDeferredMessage()
{
  QueueWithFullscreenUI([]() {
    // Read on the GS thread: a flag that changed since the message was queued drops it.
    if (VMManager::IsVMLive() && g_emulator_config.Achievements.ChallengeMode && !g_achievements_hardcore_active)
    {
      ImGuiManager::QueueIconOSDMessage("hardcore_on_reset", kHardcoreIcon,
                                        Tr("Hardcore mode will be enabled on system reset."), 10.0f);
    }
  });
}

const char* HardcoreConfirmTitle()
{
  return Host::LookupTranslationAsCString("Achievements", "Confirm Hardcore Mode");
}

std::string HardcoreConfirmMessage(std::string_view action)
{
  return fmt::format(fmt::runtime(Tr("{0} cannot be performed while hardcore mode is active. Do you want to disable "
                                     "hardcore mode? {0} will be cancelled if you select No.")),
                     action);
}

} // namespace Achievements
