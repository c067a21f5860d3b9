// The achievements and leaderboards windows' state, guarded by g_achievements_mutex.
#pragma once

#include <imgui.h>
#include <rc_client.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Achievements {

// The backgrounds of the windows' headings and of their lists.
inline constexpr ImVec4 kHeadingBackground(0.13f, 0.13f, 0.13f, 0.95f);
inline constexpr ImVec4 kListBackground(0.13f, 0.13f, 0.13f, 0.8f);

// The subsets of the loaded game, in the order the kit's lists name them.
using SubsetList = std::vector<const rc_client_subset_t*>;
using BucketKey = std::pair<uint32_t, uint8_t>;

// The kit names subsets only by the ids its lists carry; the list is gathered from them (null when
// no subset is found). ReplaceSubsetList drops the old list and the selection first.
SubsetList* CreateSubsetList();
void ReplaceSubsetList();
// The game's icon at the heading's top-left corner, pad inside.
void DrawGameIcon(const ImVec2& min, float pad);
// Lock held: false, with the windows closed and their lists dropped, when the game data the lists
// point into was unloaded since they were made.
bool WindowListsValid();
// The badge path of an achievement for this opening of the window (worked out once).
const std::string& CachedBadgePath(const rc_client_achievement_t* achievement);
// The number of leaderboards of a subset in the leaderboard list.
uint32_t LeaderboardCount(uint32_t subset_id);

} // namespace Achievements

// The game-data count the windows' lists were made at (g_achievements_game_generation).
extern uint32_t g_achievements_window_generation;
extern Achievements::SubsetList* g_achievements_subset_list;
extern rc_client_achievement_list_t* g_achievements_achievement_list;
extern const rc_client_subset_t* g_achievements_selected_subset;
extern std::vector<std::pair<const rc_client_achievement_t*, std::string>> g_achievements_badge_path_cache;
extern std::map<Achievements::BucketKey, bool> g_achievements_collapsed_buckets;
extern bool g_achievements_subset_sidebar_focused;
extern bool g_achievements_subset_sidebar_focus_request;

extern rc_client_leaderboard_list_t* g_achievements_leaderboard_list;
extern std::map<Achievements::BucketKey, bool> g_achievements_collapsed_leaderboard_buckets;
extern const rc_client_leaderboard_t* g_achievements_open_leaderboard;
extern rc_client_leaderboard_entry_list_t* g_achievements_nearby_entries;
extern std::vector<rc_client_leaderboard_entry_list_t*> g_achievements_best_entry_pages;
extern std::vector<std::pair<const rc_client_leaderboard_entry_t*, std::string>> g_achievements_entry_avatar_cache;
extern rc_client_async_handle_t* g_achievements_leaderboard_request;
extern bool g_achievements_show_best;
extern bool g_achievements_best_complete;
extern bool g_achievements_leaderboard_opened;
extern bool g_achievements_leaderboard_refocus;
extern uint32_t g_achievements_last_leaderboard_id;
extern bool g_achievements_restore_list_scroll;
extern float g_achievements_list_scroll;
extern bool g_achievements_leaderboard_sidebar_focused;
extern bool g_achievements_leaderboard_sidebar_focus_request;
