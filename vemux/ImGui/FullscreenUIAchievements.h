// The achievements service's pictures in the full-screen interface: the indicators over the
// running game and on the pause menu, the achievements window (main window 8) and the leaderboards
// window (main window 9). All of it runs on the GS thread and takes the achievements state lock.
#pragma once

#include <rc_client.h>

#include <cstdint>
#include <string>

namespace Achievements {

// Challenge badges, the progress box and the leaderboard trackers over the game.
void DrawGameOverlays();
// The "Active Challenge Achievements" box of the pause menu.
void DrawPauseMenuOverlays();

// False when the kit has no list to show; the window is then not opened.
bool PrepareAchievementsWindow();
void DrawAchievementsWindow();
// Returns true when a subset was opened from the sidebar.
bool DrawSubsetSidebar(float width, bool* focused, bool* focus_request, bool leaderboards_only);
void SetSubsetHintBar(bool sidebar_focused);

bool PrepareLeaderboardsWindow();
void DrawLeaderboardsWindow();
void DrawLeaderboardEntry(const rc_client_leaderboard_entry_t& entry, bool is_self, float rw, float nw, float sw,
                          float g);
// Drops the open leaderboard's pages, nearby list, avatar paths and pending fetch (lock held).
void CloseLeaderboard();
// The kit's answers to the window's entry fetches (lock held by the caller of the poll).
void LeaderboardNearbyEntriesCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                      rc_client_t* client, void* userdata);
void LeaderboardEntryPageCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                  rc_client_t* client, void* userdata);

// Closes the windows and drops their lists and caches; the glue queues it on a game or mode change.
void ClearUIState();
// Drops the windows' lists, caches and open leaderboard; the interface calls it as it shuts down,
// since the glue's queued clean-up never runs once the GS thread is gone.
void ReleaseWindowLists();
// Gives the glue ClearUIState as its hook; the interface calls it once when it is set up.
void RegisterClearUIStateHook();

struct GameSummary;

namespace Internal {
// An indicator's opacity `seconds` after it was shown (active) or hidden.
float IndicatorOpacity(double seconds, bool active);
// The title as the pause menu's list shows it in `max_width` of the summary font: whole, or the
// part that fits followed by "...".
std::string ShortenedTitle(const char* title, float max_width);
// The achievements window's summary line and the progress bar's percentage text.
std::string SummaryText(const GameSummary& summary);
std::string PercentText(uint32_t unlocked, uint32_t total);
} // namespace Internal

} // namespace Achievements
