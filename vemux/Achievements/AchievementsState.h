// The glue's module state and the operations its files share. Everything here is guarded by
// g_achievements_mutex unless it says otherwise.
#pragma once

#include "common/PerfTimer.h"

#include <rc_client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HTTPDownloader;

namespace Achievements {

struct ActiveChallengeIndicator
{
  const rc_client_achievement_t* achievement = nullptr;
  std::string badge_path;
  PerfTimer time;
  bool active = false;
};

struct ProgressIndicator
{
  const rc_client_achievement_t* achievement = nullptr;
  std::string badge_path;
  PerfTimer time;
  bool active = false;
};

struct LeaderboardTrackerIndicator
{
  uint32_t tracker_id = 0;
  std::string text;
  PerfTimer time;
  bool active = false;
};

struct GameSummary
{
  uint32_t num_core_achievements = 0;
  uint32_t num_unofficial_achievements = 0;
  uint32_t num_unlocked_achievements = 0;
  uint32_t num_unsupported_achievements = 0;
  uint32_t points_core = 0;
  uint32_t points_unlocked = 0;
  uint64_t beaten_time = 0;
  uint64_t completed_time = 0;
};

// Statuses of the downloader as the kit expects them: HTTP statuses pass, a time-out stays -2,
// every other failure is -1.
int ServerStatusForKit(int32_t downloader_status);

// The kit's memory-read, server-call and log callbacks.
uint32_t ClientReadMemory(uint32_t address, uint8_t* buffer, uint32_t size, rc_client_t* client);
void ClientServerCall(const rc_api_request_t* request, rc_client_server_callback_t callback, void* callback_data,
                      rc_client_t* client);
void ClientMessageCallback(const char* message, const rc_client_t* client);

// A client and its downloader (60 s time-out, 10 requests at once) for the given host.
bool CreateClient(std::atomic<rc_client_t*>* client, std::unique_ptr<HTTPDownloader>* http, const std::string& host);

// Log-in, identification and load (lock held).
void ClientLoginWithPasswordCallback(int result, const char* error_message, rc_client_t* client, void* userdata);
void ClientLoginWithTokenCallback(int result, const char* error_message, rc_client_t* client, void* userdata);
void ShowLoginSuccess(const rc_client_t* client);
void IdentifyGame(uint32_t disc_crc, uint32_t crc);
void BeginLoadGame();
void ClientLoadGameCallback(int result, const char* error_message, rc_client_t* client, void* userdata);
void DisplayAchievementSummary();
void ClearGameInfo();
void RefreshGameSummary();
// The 32 hex digits over the executable's name and its first 64 MiB; empty for an empty name.
std::string GameHash(std::string_view elf_path, const std::vector<uint8_t>& data);
// The name hashed for an executable path: after the last backslash, before the last semicolon.
std::string_view ExecutableName(std::string_view elf_path);

// Events and sounds.
void ClientEventHandler(const rc_client_event_t* event, rc_client_t* client);
void PlayAchievementSound(bool enabled, const std::string& custom_path, const char* default_path);

// Badge cache.
void EnsureCacheDirectoryExists();
std::string GetAchievementBadgePath(const rc_client_achievement_t* achievement, int state);
std::string GetSubsetBadgePath(const rc_client_subset_t* subset);
std::string CachePath(std::string_view kind, std::string_view badge_name, std::string_view suffix);
void DownloadImage(std::string url, std::string cache_path);

// The notification anchor of a "NotificationPosition" value.
struct NotificationAnchor
{
  float horizontal;
  float vertical;
  float direction;
};
NotificationAnchor AnchorForPosition(uint32_t position);
void UpdateNotificationPosition();

void ReportRCError(int err, std::string_view format, const rc_client_achievement_t* achievement);
// Queues the call for the GS thread, first making sure the full-screen interface is set up; the
// call is dropped when it cannot be.
void QueueWithFullscreenUI(std::function<void()> call);
void QueueClearUIState();
std::string Tr(std::string_view text);

} // namespace Achievements

extern std::recursive_mutex g_achievements_mutex;
extern std::unique_ptr<HTTPDownloader> g_achievements_http_downloader;
// Read without the lock by the checks whether the service is active.
extern std::atomic<rc_client_t*> g_achievements_client;
// Read without the lock by any thread that asks whether hardcore mode is in force.
extern std::atomic<bool> g_achievements_hardcore_active;
extern uint32_t g_achievements_game_id;
// Counts the unloads of game data; the windows' lists are valid only for the count they were made at.
extern uint32_t g_achievements_game_generation;
extern bool g_achievements_has_achievements;
extern bool g_achievements_has_leaderboards;
extern bool g_achievements_has_rich_presence;
extern rc_client_async_handle_t* g_achievements_login_request;
extern rc_client_async_handle_t* g_achievements_load_game_request;
extern Achievements::GameSummary g_achievements_game_summary;
extern uint32_t g_achievements_game_crc;
extern std::string g_achievements_image_directory;
extern std::string g_achievements_game_hash;
extern std::string g_achievements_game_title;
extern std::string g_achievements_game_icon_path;
extern std::string g_achievements_game_icon_url;
extern std::string g_achievements_rich_presence;
extern std::vector<Achievements::ActiveChallengeIndicator> g_achievements_active_challenges;
extern std::optional<Achievements::ProgressIndicator> g_achievements_progress_indicator;
extern std::vector<Achievements::LeaderboardTrackerIndicator> g_achievements_leaderboard_trackers;
extern PerfTimer g_achievements_rich_presence_timer;
