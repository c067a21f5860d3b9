// The home windows shown while no game runs: landing (1), start game (2) and exit (3), each a row
// of icon tiles under the heading strip. GS thread.
#pragma once

#include <string>

struct ImVec2;

namespace FullscreenUI {

void DrawLandingWindow();
void DrawStartGameWindow();
void DrawExitWindow();
// Draws the heading strip and gives the screen area below it, above the hint bar.
void DrawLandingHeading(ImVec2* menu_pos, ImVec2* menu_size);
// The local time of day as the heading and the pause menu show it.
void FormatClock(char (&clock)[256]);

// What the heading asks of the achievements service about its user. Without a service installed
// it answers that none is active, so no user is drawn.
struct AchievementsUserLinks
{
  bool (*service_active)() = nullptr;
  // The logged-in user's name and avatar image path (empty when none), read under the service's
  // state lock; false when no user is logged in.
  bool (*read_user)(std::string* name, std::string* avatar_path) = nullptr;
};
void SetAchievementsUserLinks(const AchievementsUserLinks& links);

} // namespace FullscreenUI
