// The achievements glue: one client of the achievements kit, the HTTP downloader that carries its
// requests and badge images, log-in and game identification, the kit's events turned into
// notifications and sounds, hardcore mode, and the hooks the machine drives. Free functions over
// module state guarded by one recursive lock.
#pragma once

#include "vemux/Config/Config.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class Error;
class SaveStateBase;

namespace Achievements {

// Life cycle. UpdateSettings is the path to Initialize: it runs whenever the settings record
// changed, with the previous one.
bool Initialize();
bool Shutdown(bool allow_cancel);
void UpdateSettings(const VemuxConfig::AchievementServiceOptions& previous);

// The state lock, for callers that read several values consistently.
std::unique_lock<std::recursive_mutex> AcquireStateLock();

// A client exists or an external integration serves instead.
bool ServiceActive();
bool InHardcoreMode();
bool UsingExternalIntegration();
bool GameIdentified();
uint32_t CurrentGameId();
bool AnyAchievementOrLeaderboard();
bool HasAchievements();
bool HasLeaderboards();
bool HasRichPresence();
const std::string& CurrentGameTitle();
const std::string& CurrentRichPresence();
const std::string& CurrentGameIconURL();

// The account. Login runs on the CPU thread and waits for the service's answer; on success the
// user name and time go to the base layer and the token to the credentials layer (or, without one,
// to the base layer, kept private). The password is never stored. Logout deletes all three.
bool Login(const char* username, const char* password, Error* error);
void Logout();
const char* LoggedInUserName();
// The logged-in user's avatar in the badge cache, downloaded when missing; empty without a user.
std::string UserAvatarImagePath();
// "user_{}.png" in the badge cache for a user name cleaned of separators; empty for an empty name.
std::string UserAvatarCachePath(std::string_view username);
void ReportRCErrorMessage(int err, std::string_view message);

// Hardcore mode. ResetHardcoreMode returns whether the mode changed.
bool ResetHardcoreMode(bool is_booting);
void LeaveHardcoreMode();
void SetHardcoreMode(bool enabled, bool force_display_message);
void DisplayHardcoreDeferredMessage();
const char* HardcoreConfirmTitle();
std::string HardcoreConfirmMessage(std::string_view action);

// Machine hooks (CPU thread) and the windows' idle processing (GS thread).
void NotifyGameChange(uint32_t disc_crc, uint32_t crc);
void ResetClient();
bool ConfirmSystemReset();
void OnVMPaused(bool paused);
void FrameUpdate();
void IdleUpdate();
void SaveState(SaveStateBase& state);
void LoadState(std::span<const uint8_t> data);

// Hands the VM manager the hooks above; the programs that link the glue call it once at set-up.
void RegisterMachineHooks();
// What the full-screen interface clears on the GS thread when the loaded game or the mode changes
// (its windows' lists); null clears it.
void SetClearUIStateHook(void (*hook)());

// Error reports: "Achievements error: {}" logged and shown for 20 seconds.
void ReportError(std::string_view message);
void ReportFmtError(std::string_view format, std::string_view argument);

} // namespace Achievements
