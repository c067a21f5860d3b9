#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"

#include "common/FmtFormatTo.h"
#include "common/HTTPDownloader.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/AchievementsIntegration.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <rc_error.h>

#include <atomic>

std::recursive_mutex g_achievements_mutex;
std::unique_ptr<HTTPDownloader> g_achievements_http_downloader;
std::atomic<rc_client_t*> g_achievements_client{nullptr};
std::atomic<bool> g_achievements_hardcore_active{false};
uint32_t g_achievements_game_id = 0;
uint32_t g_achievements_game_generation = 0;
bool g_achievements_has_achievements = false;
bool g_achievements_has_leaderboards = false;
bool g_achievements_has_rich_presence = false;
rc_client_async_handle_t* g_achievements_login_request = nullptr;
rc_client_async_handle_t* g_achievements_load_game_request = nullptr;
Achievements::GameSummary g_achievements_game_summary;
uint32_t g_achievements_game_crc = 0;
std::string g_achievements_image_directory;
std::string g_achievements_game_hash;
std::string g_achievements_game_title;
std::string g_achievements_game_icon_path;
std::string g_achievements_game_icon_url;
std::string g_achievements_rich_presence;
std::vector<Achievements::ActiveChallengeIndicator> g_achievements_active_challenges;
std::optional<Achievements::ProgressIndicator> g_achievements_progress_indicator;
std::vector<Achievements::LeaderboardTrackerIndicator> g_achievements_leaderboard_trackers;
PerfTimer g_achievements_rich_presence_timer;

namespace {

std::atomic<void (*)()> s_clear_ui_state{nullptr};

} // namespace

namespace Achievements {

std::unique_lock<std::recursive_mutex> AcquireStateLock()
{
  return std::unique_lock(g_achievements_mutex);
}

bool UsingExternalIntegration()
{
  return IsUsingExternalIntegration();
}

bool ServiceActive()
{
  return g_achievements_client != nullptr || UsingExternalIntegration();
}

bool InHardcoreMode()
{
  if (UsingExternalIntegration())
    return RAIntegrationHooks::HardcoreModeActive() != 0;
  return g_achievements_hardcore_active;
}

bool GameIdentified()
{
  return g_achievements_game_id != 0;
}

uint32_t CurrentGameId()
{
  return g_achievements_game_id;
}

bool AnyAchievementOrLeaderboard()
{
  return g_achievements_has_achievements || g_achievements_has_leaderboards;
}

bool HasAchievements()
{
  return g_achievements_has_achievements;
}

bool HasLeaderboards()
{
  return g_achievements_has_leaderboards;
}

bool HasRichPresence()
{
  return g_achievements_has_rich_presence;
}

const std::string& CurrentGameTitle()
{
  return g_achievements_game_title;
}

const std::string& CurrentRichPresence()
{
  return g_achievements_rich_presence;
}

const std::string& CurrentGameIconURL()
{
  return g_achievements_game_icon_url;
}

void SetClearUIStateHook(void (*hook)())
{
  s_clear_ui_state.store(hook, std::memory_order_release);
}

void QueueClearUIState()
{
  if (!MTGS::IsGSThreadOpen())
    return;
  if (auto hook = s_clear_ui_state.load(std::memory_order_acquire))
    MTGS::QueueGSThreadCall(hook);
}

void QueueWithFullscreenUI(std::function<void()> call)
{
  MTGS::QueueGSThreadCall([call = std::move(call)]() {
    if (ImGuiManager::EnableFullscreenUI())
      call();
  });
}

std::string Tr(std::string_view text)
{
  return Host::LookupTranslationAsString("Achievements", text);
}

void ReportError(std::string_view message)
{
  std::string text = fmt::format("Achievements error: {}", message);
  LogInfoColoured(kLogErrorColor, "%s", text.c_str());
  ImGuiManager::QueueOSDMessage(std::move(text), 20.0f);
}

void ReportFmtError(std::string_view format, std::string_view argument)
{
  ReportError(fmt::format(fmt::runtime(format), argument));
}

void ReportRCError(int err, std::string_view format, const rc_client_achievement_t* achievement)
{
  std::string text = fmt::format(fmt::runtime(format), achievement && achievement->title ? achievement->title : "");
  fmt::format_to(std::back_inserter(text), "{} ({})", rc_error_str(err), err);
  ReportError(text);
}

} // namespace Achievements
