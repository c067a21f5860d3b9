#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"

#include "common/FileSystem.h"
#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

using namespace Achievements;

// Posted on the GS thread once the full-screen interface is up; the texts are copies made now.
void PostWithUI(std::string key, float duration, std::string title, std::string text, std::string image)
{
  QueueWithFullscreenUI([key = std::move(key), duration, title = std::move(title), text = std::move(text),
                         image = std::move(image)]() mutable {
    ImGuiFullscreen::PostNotification(std::move(key), duration, std::move(title), std::move(text), std::move(image));
  });
}

std::string LeaderboardFormat(uint8_t format, const char* time, const char* score, const char* value)
{
  return Tr(format == RC_CLIENT_LEADERBOARD_FORMAT_TIME ? time
            : format == RC_CLIENT_LEADERBOARD_FORMAT_SCORE ? score
                                                           : value);
}

std::string MasteryText()
{
  const GameSummary& summary = g_achievements_game_summary;
  return fmt::format(
      fmt::runtime(Tr("{0}, {1}")),
      Host::FormatPluralText("Achievements", "%n achievements", "Mastery popup",
                             static_cast<int>(summary.num_unlocked_achievements)),
      Host::FormatPluralText("Achievements", "%n points", "Mastery popup", static_cast<int>(summary.points_unlocked)));
}

void HandleUnlock(const rc_client_achievement_t* achievement)
{
  LogInfo("Achievements: Achievement %s (%u) for game %u unlocked", achievement->title, achievement->id,
          g_achievements_game_id);
  RefreshGameSummary();
  const auto& options = g_emulator_config.Achievements;
  if (options.Notifications)
  {
    std::string title = achievement->category == RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL
                            ? fmt::format(fmt::runtime(Tr("{} (Unofficial)")), achievement->title)
                            : std::string(achievement->title);
    std::string badge = GetAchievementBadgePath(achievement, achievement->state);
    MTGS::QueueGSThreadCall([id = achievement->id, duration = static_cast<float>(options.NotificationsDuration),
                             title = std::move(title), text = std::string(achievement->description ? achievement->description : ""),
                             badge = std::move(badge)]() mutable {
      ImGuiFullscreen::PostNotification(fmt::format("achievement_unlock_{}", id), duration, std::move(title),
                                        std::move(text), std::move(badge));
    });
  }
  PlayAchievementSound(options.UnlockSound, options.UnlockSoundName, "sounds/achievements/unlock.wav");
}

void HandleLeaderboardAttempt(const rc_client_leaderboard_t* leaderboard, bool started)
{
  LogVerbose(started ? "Achievements: Leaderboard %u (%s) started" : "Achievements: Leaderboard %u (%s) failed",
             leaderboard->id, leaderboard->title);
  if (!g_emulator_config.Achievements.LeaderboardNotifications)
    return;
  PostWithUI(fmt::format("leaderboard_{}", leaderboard->id), 3.0f, leaderboard->title,
             Tr(started ? "Leaderboard attempt started." : "Leaderboard attempt failed."),
             g_achievements_game_icon_path);
}

void HandleLeaderboardSubmitted(const rc_client_leaderboard_t* leaderboard)
{
  LogInfo("Achievements: Leaderboard %u (%s) submitted", leaderboard->id, leaderboard->title);
  const auto& options = g_emulator_config.Achievements;
  if (options.LeaderboardNotifications)
  {
    const std::string format =
        LeaderboardFormat(leaderboard->format, "Your Time: {}{}", "Your Score: {}{}", "Your Value: {}{}");
    std::string text = fmt::format(fmt::runtime(format),
                                   leaderboard->tracker_value ? leaderboard->tracker_value : "Unknown",
                                   options.SpectatorMode ? std::string() : Tr(" (Submitting)"));
    PostWithUI(fmt::format("leaderboard_{}", leaderboard->id), static_cast<float>(options.LeaderboardsDuration),
               leaderboard->title, std::move(text), g_achievements_game_icon_path);
  }
  PlayAchievementSound(options.LBSubmitSound, options.LBSubmitSoundName, "sounds/achievements/lbsubmit.wav");
}

void HandleScoreboard(const rc_client_leaderboard_t* leaderboard, const rc_client_leaderboard_scoreboard_t* board)
{
  LogInfo("Achievements: Leaderboard %u scoreboard rank %u of %u", board->leaderboard_id, board->new_rank,
          board->num_entries);
  const auto& options = g_emulator_config.Achievements;
  if (!options.LeaderboardNotifications)
    return;
  const std::string format = LeaderboardFormat(leaderboard->format, "Your Time: {0} (Best: {1})",
                                               "Your Score: {0} (Best: {1})", "Your Value: {0} (Best: {1})");
  const std::string line = fmt::format(fmt::runtime(format), board->submitted_score, board->best_score);
  std::string text = fmt::format(fmt::runtime(Tr("{0}\nLeaderboard Position: {1} of {2}")), line, board->new_rank,
                                 board->num_entries);
  PostWithUI(fmt::format("leaderboard_{}", leaderboard->id), static_cast<float>(options.LeaderboardsDuration),
             leaderboard->title, std::move(text), g_achievements_game_icon_path);
}

void HandleServerError(const rc_client_server_error_t* error)
{
  std::string text = fmt::format(fmt::runtime(Tr("Server error in {0}:\n{1}")),
                                 error && error->api ? error->api : "UNKNOWN",
                                 error && error->error_message ? error->error_message : "UNKNOWN");
  LogError("Achievements: %s", text.c_str());
  ImGuiManager::QueueOSDMessage(std::move(text), 15.0f);
}

void HandleConnection(bool reconnected)
{
  LogWarning(reconnected ? "Achievements: Server reconnected." : "Achievements: Server disconnected.");
  // The icon path is copied now: the GS thread reads no achievements state.
  if (reconnected)
    PostWithUI("achievements_reconnect", 5.0f, Tr("Achievements Reconnected"),
               Tr("All pending unlock requests have completed."), g_achievements_game_icon_path);
  else
    PostWithUI("achievements_disconnect", 15.0f, Tr("Achievements Disconnected"),
               Tr("An unlock request could not be completed. We will keep retrying to submit this request."),
               g_achievements_game_icon_path);
}

ActiveChallengeIndicator* FindChallenge(const rc_client_achievement_t* achievement)
{
  const auto it = std::find_if(g_achievements_active_challenges.begin(), g_achievements_active_challenges.end(),
                               [achievement](const auto& entry) { return entry.achievement == achievement; });
  return it == g_achievements_active_challenges.end() ? nullptr : &*it;
}

LeaderboardTrackerIndicator* FindTracker(uint32_t id)
{
  const auto it = std::find_if(g_achievements_leaderboard_trackers.begin(), g_achievements_leaderboard_trackers.end(),
                               [id](const auto& entry) { return entry.tracker_id == id; });
  return it == g_achievements_leaderboard_trackers.end() ? nullptr : &*it;
}

void HandleIndicator(const rc_client_event_t* event)
{
  const rc_client_achievement_t* achievement = event->achievement;
  switch (event->type)
  {
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW:
      if (ActiveChallengeIndicator* entry = FindChallenge(achievement))
      {
        entry->time.Restart();
        entry->active = true;
        break;
      }
      LogVerbose("Achievements: Show challenge indicator for %u (%s)", achievement->id, achievement->title);
      g_achievements_active_challenges.push_back(ActiveChallengeIndicator{
          achievement, GetAchievementBadgePath(achievement, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED), PerfTimer(), true});
      break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE:
      if (ActiveChallengeIndicator* entry = FindChallenge(achievement))
      {
        LogVerbose("Achievements: Hide challenge indicator for %u (%s)", achievement->id, achievement->title);
        entry->time.Restart();
        entry->active = false;
      }
      break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW:
      LogVerbose("Achievements: Showing progress indicator: %u (%s): %s", achievement->id, achievement->title,
                 achievement->measured_progress);
      if (g_achievements_progress_indicator)
        g_achievements_progress_indicator->time.Restart();
      else
        g_achievements_progress_indicator.emplace();
      g_achievements_progress_indicator->achievement = achievement;
      g_achievements_progress_indicator->badge_path =
          GetAchievementBadgePath(achievement, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED);
      g_achievements_progress_indicator->active = true;
      break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE:
      if (g_achievements_progress_indicator)
      {
        LogVerbose("Achievements: Hiding progress indicator");
        g_achievements_progress_indicator->time.Restart();
        g_achievements_progress_indicator->active = false;
      }
      break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE:
      if (g_achievements_progress_indicator)
      {
        LogVerbose("Achievements: Updating progress indicator: %u (%s): %s", achievement->id, achievement->title,
                   achievement->measured_progress);
        g_achievements_progress_indicator->achievement = achievement;
        g_achievements_progress_indicator->active = true;
      }
      break;
    default: break;
  }
}

void HandleTracker(const rc_client_event_t* event)
{
  const rc_client_leaderboard_tracker_t* tracker = event->leaderboard_tracker;
  switch (event->type)
  {
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW:
      LogVerbose("Achievements: Showing leaderboard tracker: %u: %s", tracker->id, tracker->display);
      g_achievements_leaderboard_trackers.push_back(
          LeaderboardTrackerIndicator{tracker->id, tracker->display, PerfTimer(), true});
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE:
      if (LeaderboardTrackerIndicator* entry = FindTracker(tracker->id))
      {
        LogVerbose("Achievements: Hiding leaderboard tracker: %u", tracker->id);
        entry->active = false;
        entry->time.Restart();
      }
      break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE:
      if (LeaderboardTrackerIndicator* entry = FindTracker(tracker->id))
      {
        LogVerbose("Achievements: Updating leaderboard tracker: %u: %s", tracker->id, tracker->display);
        entry->text = tracker->display;
      }
      break;
    default: break;
  }
}

} // namespace

namespace Achievements {

void ClientEventHandler(const rc_client_event_t* event, rc_client_t* client)
{
  switch (event->type)
  {
    case RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED: HandleUnlock(event->achievement); break;
    case RC_CLIENT_EVENT_LEADERBOARD_STARTED: HandleLeaderboardAttempt(event->leaderboard, true); break;
    case RC_CLIENT_EVENT_LEADERBOARD_FAILED: HandleLeaderboardAttempt(event->leaderboard, false); break;
    case RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED: HandleLeaderboardSubmitted(event->leaderboard); break;
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW:
    case RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE:
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW:
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE:
    case RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE: HandleIndicator(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW:
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE:
    case RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE: HandleTracker(event); break;
    case RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD:
      HandleScoreboard(event->leaderboard, event->leaderboard_scoreboard);
      break;
    case RC_CLIENT_EVENT_RESET:
      LogInfo("Resetting runtime due to reset event");
      rc_client_reset(client);
      if (g_achievements_game_id != 0)
        RefreshGameSummary();
      break;
    case RC_CLIENT_EVENT_GAME_COMPLETED:
      LogInfo("Achievements: Game %u complete", g_achievements_game_id);
      RefreshGameSummary();
      if (g_emulator_config.Achievements.Notifications)
        PostWithUI("achievement_mastery", 20.0f, fmt::format(fmt::runtime(Tr("Mastered {}")), g_achievements_game_title),
                   MasteryText(), g_achievements_game_icon_path);
      break;
    case RC_CLIENT_EVENT_SERVER_ERROR: HandleServerError(event->server_error); break;
    case RC_CLIENT_EVENT_DISCONNECTED: HandleConnection(false); break;
    case RC_CLIENT_EVENT_RECONNECTED: HandleConnection(true); break;
    default: LogError("Unhandled event: %u", event->type); break;
  }
}

void PlayAchievementSound(bool enabled, const std::string& custom_path, const char* default_path)
{
  if (!enabled || !g_emulator_config.Achievements.SoundEffects)
    return;
  if (!custom_path.empty() && FileSystem::IsRegularFile(custom_path.c_str()))
    HostPlatform::PlaySoundFile(custom_path.c_str());
  else
    HostPlatform::PlaySoundFile(Path::Join(EmuFolders::Resources, default_path).c_str());
}

} // namespace Achievements
