// The achievements page of the settings window (global settings only): the account, what the
// service knows of the running game, and the "Achievements" settings the glue reads.
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"

#include "common/SettingsInterface.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>

#include <limits>

namespace {

constexpr const char* kIconUser = "\xEF\x80\x87"; // U+F007
constexpr const char* kIconKey = "\xEF\x82\x84"; // U+F084
constexpr const char* kIconLogout = "\xEF\x8B\xB5"; // U+F2F5
constexpr const char* kIconMap = "\xEF\x89\xB9"; // U+F279
constexpr const char* kIconHardcore = "\xE2\x8E\xB5"; // U+23B5
constexpr const char* kIconLock = "\xEF\x80\xA3"; // U+F023
constexpr const char* kIconFlask = "\xEF\x96\xA2"; // U+F5A2
constexpr const char* kIconBell = "\xEF\x83\xB3"; // U+F0F3
constexpr const char* kIconNumberedList = "\xEF\x83\x8B"; // U+F0CB
constexpr const char* kIconHeadphones = "\xEF\x80\xA5"; // U+F025
constexpr const char* kIconOverlay = "\xE2\x8D\xBD"; // U+237D
constexpr const char* kIconAlign = "\xEF\x80\xB7"; // U+F037
constexpr const char* kIconMusic = "\xEF\x80\x81"; // U+F001

// The service's own site, where no "Host" setting names another.
constexpr const char* kDefaultServiceSite = "https://retroachievements.org";

constexpr const char* kPositions[] = {"Top Left",    "Top Center", "Top Right",     "Center Left",  "Center",
                                      "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

void BeginPageList()
{
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
}

void InformationLine(const std::string& text)
{
  ImGuiFullscreen::HighlightableButton(text.c_str(), false, false, 26.0f, ImGuiFullscreen::TitleFont);
}

std::string StoredText(SettingsInterface* bsi, const char* key, const char* default_value)
{
  std::string value;
  return bsi->ReadStringValue("Achievements", key, &value) ? value : std::string(default_value);
}

bool StoredSwitch(SettingsInterface* bsi, const char* key, bool default_value)
{
  bool value = default_value;
  bsi->ReadBoolValue("Achievements", key, &value);
  return value;
}

void DrawAccountBlock(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Account"));
  const std::string username = StoredText(bsi, "Username", "");
  if (!FullscreenUI::Internal::AchievementsLoggedIn())
  {
    ImGuiFullscreen::OptionButton(Titled(kIconUser, "Not Logged In").c_str(), nullptr, false, 50.0f);
    if (ImGuiFullscreen::OptionButton(Titled(kIconKey, "Login").c_str(), Tr("Logs in to RetroAchievements."),
                                      true, 50.0f))
      FullscreenUI::OpenAchievementsLoginWindow();
    return;
  }

  const std::string shown = username.empty() ? std::string(Tr("Unknown")) : username;
  std::string avatar;
  {
    const auto lock = Achievements::AcquireStateLock();
    avatar = Achievements::UserAvatarImagePath();
  }
  const uint64_t timestamp =
    FullscreenUI::Internal::ParseLoginTimestamp(StoredText(bsi, "LoginTimestamp", "0"));
  const std::string summary = fmt::format(fmt::runtime(Tr("Login token generated on {}")),
                                          FullscreenUI::LocalTimeText(static_cast<int64_t>(timestamp)));
  ImGuiFullscreen::TextureHandle texture;
  if (!avatar.empty())
    texture = ImGuiFullscreen::RequestTexture(avatar);
  bool pressed;
  if (texture)
  {
    pressed = ImGuiFullscreen::ImageOptionButton(shown.c_str(), summary.c_str(), ImGuiFullscreen::TextureRef(texture),
                                                 ImGuiFullscreen::Scaled(40.0f, 40.0f), true, 50.0f);
  }
  else
  {
    pressed = ImGuiFullscreen::OptionButton(fmt::format("{} {}", kIconUser, shown).c_str(), summary.c_str(), true,
                                            50.0f);
  }
  if (pressed && !username.empty())
    FullscreenUI::ExitFullscreenAndOpenURL(FullscreenUI::Internal::AchievementsProfileURL(StoredText(bsi, "Host", ""), username));

  if (ImGuiFullscreen::OptionButton(Titled(kIconLogout, "Logout").c_str(), Tr("Logs out of RetroAchievements."),
                                    true, 50.0f))
    FullscreenUI::PostLogoutRequest();
}

void DrawGameBlock()
{
  ImGuiFullscreen::SectionHeading(Tr("Game Info"));
  if (!Achievements::GameIdentified())
  {
    InformationLine(Titled(kIconBan, "Game not loaded or no RetroAchievements available."));
    return;
  }
  const auto lock = Achievements::AcquireStateLock();
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::GetStyleColorVec4(ImGuiCol_Text));
  InformationLine(fmt::format(fmt::runtime(Tr("Game: {0} ({1})")), Achievements::CurrentGameTitle(),
                              Achievements::CurrentGameId()));
  const std::string& presence = Achievements::CurrentRichPresence();
  if (!presence.empty())
    InformationLine(fmt::format("{}{}", kIconMap, presence));
  else
    InformationLine(Titled(kIconMap, "Rich presence inactive or unsupported."));
  ImGui::PopStyleColor();
}

// Hardcore mode takes effect at the next reset: offered when it was just switched on over a game
// the service tracks.
void AskForResetAfterHardcoreChange(SettingsInterface* bsi)
{
  if (!StoredSwitch(bsi, "ChallengeMode", false) || !VMManager::IsVMLive())
    return;
  const auto lock = Achievements::AcquireStateLock();
  if (!Achievements::GameIdentified() || !Achievements::AnyAchievementOrLeaderboard())
    return;
  FullscreenUI::ShowSettingsYesNo(
    Tr("Reset System"),
    Tr("Hardcore mode will not be enabled until the system is reset. Do you want to reset the system now?"),
    FullscreenUI::ResetSystemAnswer);
}

void DrawSettingsRows(SettingsInterface* bsi, bool* enabled)
{
  using FullscreenUI::DrawToggleSetting;
  ImGuiFullscreen::SectionHeading(Tr("Settings"));
  bool changed = DrawToggleSetting(
    bsi, Titled(kIconTrophy, "Enable Achievements").c_str(),
    Tr("When enabled and logged in, VEMUX will scan for achievements on startup."), "Achievements", "Enabled", false);
  *enabled = StoredSwitch(bsi, "Enabled", false);
  changed |= DrawToggleSetting(bsi, Titled(kIconHardcore, "Enable Hardcore Mode").c_str(),
                               Tr("\"Challenge\" mode for achievements, including leaderboard tracking. Disables "
                                  "save state, cheats, and slowdown functions."),
                               "Achievements", "ChallengeMode", false, *enabled);
  DrawToggleSetting(bsi, Titled(kIconEye, "Enable Spectator Mode").c_str(),
                    Tr("When enabled, VEMUX will assume all achievements are locked and not send any unlock "
                       "notifications to the server."),
                    "Achievements", "SpectatorMode", false, *enabled);
  DrawToggleSetting(bsi, Titled(kIconLock, "Enable Encore Mode").c_str(),
                    Tr("When enabled, each session will behave as if no achievements have been unlocked."),
                    "Achievements", "EncoreMode", false, *enabled);
  DrawToggleSetting(bsi, Titled(kIconFlask, "Test Unofficial Achievements").c_str(),
                    Tr("When enabled, VEMUX will list achievements from unofficial sets. These achievements are not "
                       "tracked by RetroAchievements."),
                    "Achievements", "UnofficialTestMode", false, *enabled);
  if (*enabled && changed)
    AskForResetAfterHardcoreChange(bsi);
}

void DrawNotificationRows(SettingsInterface* bsi, bool enabled)
{
  using FullscreenUI::DrawToggleSetting;
  ImGuiFullscreen::SectionHeading(Tr("Notifications"));
  DrawToggleSetting(
    bsi, Titled(kIconBell, "Show Achievement Notifications").c_str(),
    Tr("Displays popup messages on events such as achievement unlocks and leaderboard submissions."),
    "Achievements", "Notifications", true, enabled);
  DrawToggleSetting(bsi, Titled(kIconNumberedList, "Show Leaderboard Notifications").c_str(),
                    Tr("Displays popup messages when starting, submitting, or failing a leaderboard challenge."),
                    "Achievements", "LeaderboardNotifications", true, enabled);
  DrawToggleSetting(
    bsi, Titled(kIconHeadphones, "Enable Sound Effects").c_str(),
    Tr("Plays sound effects for events such as achievement unlocks and leaderboard submissions."), "Achievements",
    "SoundEffects", true, enabled);

  const bool notifications = enabled && StoredSwitch(bsi, "Notifications", true);
  const bool leaderboard_notifications = enabled && StoredSwitch(bsi, "LeaderboardNotifications", true);
  if (!notifications && !leaderboard_notifications)
    return;
  FullscreenUI::DrawIntListSetting(
    bsi, Titled(kIconBell, "Notification Position").c_str(),
    Tr("Determines where achievement/leaderboard notification popups are positioned on the screen."),
    "Achievements", "NotificationPosition", 2, kPositions, std::size(kPositions), true, 0, enabled);
  FullscreenUI::DrawIntRangeSetting(bsi, Titled(kIconClock, "Unlock Notification Duration").c_str(),
                                    Tr("Determines the display duration for achievement unlock popups."),
                                    "Achievements", "NotificationsDuration", 5, 3, 30, "%d seconds", notifications);
  FullscreenUI::DrawIntRangeSetting(bsi, Titled(kIconClock, "Leaderboard Notification Duration").c_str(),
                                    Tr("Determines the display duration for leaderboard popups."), "Achievements",
                                    "LeaderboardsDuration", 10, 3, 30, "%d seconds", leaderboard_notifications);
}

void DrawOverlayRows(SettingsInterface* bsi, bool enabled)
{
  using FullscreenUI::DrawToggleSetting;
  ImGuiFullscreen::SectionHeading(Tr("Overlay Settings"));
  DrawToggleSetting(bsi, Titled(kIconOverlay, "Enable In-Game Overlays").c_str(),
                    Tr("Shows icons in the screen when a challenge/primed achievement is active."), "Achievements",
                    "Overlays", true, enabled);
  DrawToggleSetting(bsi, Titled(kIconOverlay, "Enable In-Game Leaderboard Overlays").c_str(),
                    Tr("Shows icons in the screen when leaderboard tracking is active."), "Achievements",
                    "LBOverlays", true, enabled);
  FullscreenUI::DrawIntListSetting(
    bsi, Titled(kIconAlign, "Overlay Position").c_str(),
    Tr("Determines where achievement/leaderboard overlays are positioned on the screen."), "Achievements",
    "OverlayPosition", 8, kPositions, std::size(kPositions), true, 0, enabled);
}

void DrawSoundRows(SettingsInterface* bsi)
{
  ImGuiFullscreen::SectionHeading(Tr("Sound Effects"));
  FullscreenUI::DrawSoundFileSetting(bsi, Titled(kIconMusic, "Notification Sound").c_str(), "InfoSoundName",
                                     "sounds/achievements/message.wav",
                                     Titled(kIconFolderOpen, "Select Notification Sound").c_str());
  FullscreenUI::DrawSoundFileSetting(bsi, Titled(kIconMusic, "Achievement Unlock Sound").c_str(), "UnlockSoundName",
                                     "sounds/achievements/unlock.wav",
                                     Titled(kIconFolderOpen, "Select Achievement Unlock Sound").c_str());
  FullscreenUI::DrawSoundFileSetting(bsi, Titled(kIconMusic, "Leaderboard Submit Sound").c_str(),
                                     "LBSubmitSoundName", "sounds/achievements/lbsubmit.wav",
                                     Titled(kIconFolderOpen, "Select Leaderboard Submit Sound").c_str());
}

} // namespace

void FullscreenUI::DrawAchievementsSettingsPage()
{
  BeginPageList();
  if (Achievements::UsingExternalIntegration())
  {
    InformationLine(
      Titled(kIconBan, "RAIntegration is being used instead of the built-in achievements implementation."));
    ImGuiFullscreen::EndButtonList();
    return;
  }
  SettingsInterface* bsi = GetEditingSettingsInterface(false);
  DrawAccountBlock(bsi);
  DrawGameBlock();
  bool enabled = false;
  DrawSettingsRows(bsi, &enabled);
  DrawNotificationRows(bsi, enabled);
  DrawOverlayRows(bsi, enabled);
  DrawSoundRows(bsi);
  ImGuiFullscreen::EndButtonList();
}

bool FullscreenUI::Internal::AchievementsLoggedIn()
{
  // The caller holds the settings lock, which comes after the credentials lock: while another
  // thread holds that one (it is changing the credentials), the last answer stands.
  static bool last_answer = false;
  const auto credentials_lock = Host::TryAcquireCredentialsLock();
  if (!credentials_lock.owns_lock())
    return last_answer;
  const SettingsInterface* credentials = Host::Internal::CredentialsSettingsLayer();
  const SettingsInterface* holder = credentials ? credentials : Host::Internal::BaseSettingsLayer();
  last_answer = holder && holder->HasValue("Achievements", "Token");
  return last_answer;
}

uint64_t FullscreenUI::Internal::ParseLoginTimestamp(std::string_view text)
{
  uint64_t value = 0;
  for (const char c : text)
  {
    if (c < '0' || c > '9')
      break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::string FullscreenUI::Internal::AchievementsProfileURL(std::string site, std::string_view username)
{
  while (!site.empty() && site.back() == '/')
    site.pop_back();
  if (site.empty())
    site = kDefaultServiceSite;
  return fmt::format("{}/user/{}", site, username);
}
