// The achievements settings page, its log-in window and the actions both hand their buttons and
// questions to: the hardcore, tracking and reset offers, the log-in and log-out requests (run on
// the CPU thread) and the notification sound rows. GS thread unless a function says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

// Offers hardcore mode unless it is on already; yes turns it on and, with a live machine, offers
// the reset that makes it take effect.
void OpenHardcoreModePrompt();
// Offers achievement tracking when it is off (yes turns it on), then the hardcore offer.
void OpenEnableTrackingPrompt();
// Resets the machine when the answer is yes and a machine is still live.
void ResetSystemAnswer(bool confirmed);

// Posts a log-in with copies of the two texts to the CPU thread; its result comes back to the GS
// thread, which ends the window's log-in state.
void PostLoginRequest(const char* username, const char* password);
void PostLogoutRequest();

// One notification sound row of section "Achievements": the stored file, or `default_file` under
// the resources folder; pressing it offers choosing a file, a preview and going back to the default.
void DrawSoundFileSetting(SettingsInterface* bsi, const char* title, const char* key, const char* default_file,
                          const char* browser_title);

// Opens the log-in window with empty fields; drawn by the interface each frame while it is open.
void OpenAchievementsLoginWindow();
void DrawAchievementsLoginWindow();

namespace Internal {

// The log-in window's state besides its open flag (UIState::achievements_login_open); GS thread.
struct AchievementsLoginState
{
  bool in_progress = false;
  bool succeeded = false;
  std::array<char, 256> username{};
  std::array<char, 256> password{};
};
AchievementsLoginState& AchievementsLogin();
// GS thread: the log-in request's result.
void FinishLogin(bool succeeded, const std::string& error);

// The token's holder counts: the credentials layer when the host installed one, else the base
// layer (where the glue keeps the token without one). The value is never read.
bool AchievementsLoggedIn();
// The leading decimal digits as a number; 0 without any or when they do not fit.
uint64_t ParseLoginTimestamp(std::string_view text);
// The web address of a user's profile on the achievements service's site: `site` (the "Host"
// setting), or the service's own when it is empty.
std::string AchievementsProfileURL(std::string site, std::string_view username);

} // namespace Internal

} // namespace FullscreenUI
