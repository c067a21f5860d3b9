// The achievements settings page driven as a user does, without a service: which rows show and
// which take a press over the switches that govern them, the position row's default, the log-in
// time as stored text, the sound rows with their pop-ups and the file browser, and the external
// integration's single line.
#include "SettingsPageFixture.h"

#include "vemux/Host/AchievementsIntegration.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include "common/EnvironmentOverride.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

const std::string kEnableRow = "\xEF\x82\x91 Enable Achievements";
const std::string kHardcoreRow = "\xE2\x8E\xB5 Enable Hardcore Mode";
const std::string kSpectatorRow = "\xEF\x81\xAE Enable Spectator Mode";
const std::string kNotificationsRow = "\xEF\x83\xB3 Show Achievement Notifications";
const std::string kPositionRow = "\xEF\x83\xB3 Notification Position";
const std::string kUnlockDurationRow = "\xEF\x80\x97 Unlock Notification Duration";
const std::string kBoardDurationRow = "\xEF\x80\x97 Leaderboard Notification Duration";
const std::string kOverlaysRow = "\xE2\x8D\xBD Enable In-Game Overlays";
const std::string kOverlayPositionRow = "\xEF\x80\xB7 Overlay Position";
const std::string kLoginRow = "\xEF\x82\x84 Login";
const std::string kLogoutRow = "\xEF\x8B\xB5 Logout";
const std::string kNotLoggedInRow = "\xEF\x80\x87 Not Logged In";
const std::string kSoundRow = "\xEF\x80\x81 Notification Sound";
const std::string kSoundBrowser = "\xEF\x81\xBC Select Notification Sound##file_selector";
const std::string kSelectFile = "\xEF\x85\x9B Select File";
const std::string kPreview = "\xEF\x80\xA8 Preview";
const std::string kResetToDefault = "\xEF\x8B\xB9 Reset to Default";
const std::string kExternalLine =
  "\xEF\x81\x9E RAIntegration is being used instead of the built-in achievements implementation.";

class AchievementsPageTest : public SettingsPageTest
{
protected:
  AchievementsPageTest() { screen = Page(FullscreenUI::DrawAchievementsSettingsPage); }

  bool Shown(const std::string& label) { return ItemDrawn(screen, "page", label.c_str()); }

  // Whether pressing the row opens the toolkit's choice or the row's own ImGui pop-up (the range
  // rows', which bears the row's identity).
  bool Opens(const std::string& label)
  {
    Press("page", label);
    bool open = ImGuiFullscreen::ChoicePopupVisible();
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
      open |= popup.PopupId == ItemId("page", label.c_str());
    if (open)
      Escape();
    return open;
  }

  // '-' not drawn, 'E' takes a press, 'D' drawn but ignores presses.
  char RowState(const std::string& label, const char* switch_key)
  {
    if (!Shown(label))
      return '-';
    const bool takes = switch_key ? RowSwitches(base, label, "Achievements", switch_key) : Opens(label);
    return takes ? 'E' : 'D';
  }

  static void SetOrDelete(SettingsInterface* layer, const char* key, std::optional<bool> value)
  {
    if (value)
      layer->SetBoolValue("Achievements", key, *value);
    else
      layer->DeleteValue("Achievements", key);
  }
};

TEST_F(AchievementsPageTest, RowsFollowTheEnableAndNotificationSwitches)
{
  struct Case
  {
    std::optional<bool> enabled, notifications, leaderboard_notifications;
    // Hardcore, spectator, notifications switch, position, unlock duration, leaderboard duration,
    // overlays switch, overlay position.
    const char* rows;
  };
  const Case cases[] = {
    {std::nullopt, std::nullopt, std::nullopt, "DDD---DD"},
    {false, true, true, "DDD---DD"},
    {true, std::nullopt, std::nullopt, "EEEEEEEE"},
    {true, false, false, "EEE---EE"},
    {true, true, false, "EEEEEDEE"},
    {true, std::nullopt, false, "EEEEEDEE"},
    {true, false, true, "EEEEDEEE"},
  };
  for (const Case& c : cases)
  {
    SetOrDelete(base, "Enabled", c.enabled);
    SetOrDelete(base, "Notifications", c.notifications);
    SetOrDelete(base, "LeaderboardNotifications", c.leaderboard_notifications);
    std::string rows;
    rows += RowState(kHardcoreRow, "ChallengeMode");
    rows += RowState(kSpectatorRow, "SpectatorMode");
    rows += RowState(kNotificationsRow, "Notifications");
    rows += RowState(kPositionRow, nullptr);
    rows += RowState(kUnlockDurationRow, nullptr);
    rows += RowState(kBoardDurationRow, nullptr);
    rows += RowState(kOverlaysRow, "Overlays");
    rows += RowState(kOverlayPositionRow, nullptr);
    EXPECT_EQ(rows, c.rows) << "Enabled " << c.enabled.value_or(2) << " Notifications "
                            << c.notifications.value_or(2) << " LeaderboardNotifications "
                            << c.leaderboard_notifications.value_or(2);
    // Tracking itself can always be switched, and the sound rows always be pressed.
    EXPECT_EQ(RowState(kEnableRow, "Enabled"), 'E');
    EXPECT_EQ(RowState(kSoundRow, nullptr), 'E');
  }
}

TEST_F(AchievementsPageTest, SwitchesAndPositionsAreWrittenToTheBaseLayer)
{
  Press("page", kEnableRow);
  EXPECT_TRUE(State().settings_dirty.base);
  // Without a stored position the row marks "Top Right", while the glue's record places
  // notifications at the top centre until the player picks one.
  Press("page", kPositionRow);
  ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
  EXPECT_EQ(ImGuiFullscreen::ChoicePopupItems().at(2), std::make_pair(std::string("Top Right"), true));
  EXPECT_EQ(VemuxConfig::AchievementServiceOptions().NotificationPosition, 1);
  Choose(kPositionRow, "Bottom Left", 6);
  Press("page", kHardcoreRow);
  EXPECT_EQ(Saved(*base), "Achievements/ChallengeMode=1\nAchievements/Enabled=1\n"
                          "Achievements/NotificationPosition=6\n");
}

TEST_F(AchievementsPageTest, LoggedOutAndLoggedInAccountRows)
{
  // No credentials layer and no token in the base layer: logged out.
  EXPECT_TRUE(Shown(kNotLoggedInRow));
  Press("page", kLoginRow);
  EXPECT_TRUE(State().achievements_login_open);
  State().achievements_login_open = false;

  // A token in the base layer (the store without a keyring) counts; its value is never shown.
  base->SetStringValue("Achievements", "Token", "secret");
  EXPECT_FALSE(Shown(kNotLoggedInRow));
  EXPECT_FALSE(Shown(kLoginRow));
  // Logged in without a user name: the row reads "Unknown" and opens nothing.
  EXPECT_TRUE(Shown("\xEF\x80\x87 Unknown"));
  EXPECT_TRUE(Shown(kLogoutRow));
}

TEST_F(AchievementsPageTest, LoginTimeIsReadFromTheLeadingDigits)
{
  struct Case
  {
    const char* stored;
    uint64_t seconds;
    const char* shown;
  };
  const Case cases[] = {
    {"1700000000", 1700000000, "Tue Nov 14 22:13:20 2023"},
    {"123abc", 123, "Thu Jan  1 00:02:03 1970"},
    {"abc", 0, "Thu Jan  1 00:00:00 1970"},
    {"18446744073709551615", UINT64_MAX, nullptr},
    {"18446744073709551616", 0, "Thu Jan  1 00:00:00 1970"},
    {"", 0, "Thu Jan  1 00:00:00 1970"},
  };
  for (const Case& c : cases)
  {
    const uint64_t seconds = FullscreenUI::Internal::ParseLoginTimestamp(c.stored);
    EXPECT_EQ(seconds, c.seconds) << c.stored;
    if (c.shown)
    {
      EXPECT_EQ(FullscreenUI::LocalTimeText(static_cast<int64_t>(seconds)), c.shown) << c.stored;
    }
  }
  // An absent key is read as "0"; the page draws the logged-in row over any of them.
  base->SetStringValue("Achievements", "Token", "secret");
  base->SetStringValue("Achievements", "Username", "player");
  for (const Case& c : cases)
  {
    base->SetStringValue("Achievements", "LoginTimestamp", c.stored);
    EXPECT_TRUE(Shown("\xEF\x80\x87 player")) << c.stored;
  }
}

TEST_F(AchievementsPageTest, ProfileAddressFollowsTheHostSetting)
{
  EXPECT_EQ(FullscreenUI::Internal::AchievementsProfileURL("", "player"),
            "https://retroachievements.org/user/player");
  EXPECT_EQ(FullscreenUI::Internal::AchievementsProfileURL("http://127.0.0.1:8080/", "player"),
            "http://127.0.0.1:8080/user/player");
}

TEST_F(AchievementsPageTest, SoundRowsChooseAFilePreviewAndReset)
{
  const std::string folder = dir.File("sounds");
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/chime.wav") << "RIFF";
  std::ofstream(folder + "/notes.txt") << "x";

  // Reset to Default with nothing stored changes nothing.
  Press("page", kSoundRow);
  Choose(kSoundRow, kResetToDefault, 2);
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  EXPECT_EQ(ToastTitle(), "\xEF\x81\x9A");
  EXPECT_EQ(ToastMessage(), "Sound is already using default.");
  EXPECT_FALSE(State().settings_dirty.base);

  // Preview plays the default sound (into SDL's disk output here) and reports nothing.
  const EnvironmentOverride driver("SDL_AUDIODRIVER", "disk");
  const EnvironmentOverride output("SDL_DISKAUDIOFILE", dir.File("played.raw").c_str());
  ClearToast();
  Press("page", kSoundRow);
  Choose(kSoundRow, kPreview, 1);
  EXPECT_EQ(ToastMessage(), "");

  // A browser closed without a choice writes nothing.
  Press("page", kSoundRow);
  Choose(kSoundRow, kSelectFile, 0);
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  Escape();
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_FALSE(base->HasValue("Achievements", "InfoSoundName"));

  // Choosing a file: the browser lists only .wav files.
  Press("page", kSoundRow);
  Choose(kSoundRow, kSelectFile, 0);
  BrowseTo(kSoundBrowser, folder);
  std::string chime;
  bool listed_text = false;
  for (const auto& item : ImGuiFullscreen::FileBrowserItems())
  {
    listed_text |= item.full_path == folder + "/notes.txt";
    if (item.full_path == folder + "/chime.wav")
      chime = item.display_name;
  }
  EXPECT_FALSE(listed_text);
  ASSERT_FALSE(chime.empty());
  Press(kSoundBrowser.c_str(), chime);
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(Stored(base, "Achievements", "InfoSoundName"), folder + "/chime.wav");
  EXPECT_TRUE(State().settings_dirty.base);

  // A file that is no sound is reported with the path played.
  Press("page", kSoundRow);
  Choose(kSoundRow, kPreview, 1);
  EXPECT_EQ(ToastTitle(), "\xEF\x81\xB1");
  EXPECT_EQ(ToastMessage(), "Failed to preview sound:\n" + folder + "/chime.wav");

  // An empty stored path previews as "No file selected.".
  base->SetStringValue("Achievements", "InfoSoundName", "");
  Press("page", kSoundRow);
  Choose(kSoundRow, kPreview, 1);
  EXPECT_EQ(ToastMessage(), "Failed to preview sound:\nNo file selected.");

  // Reset to Default over a stored value deletes it.
  State().settings_dirty.base = false;
  Press("page", kSoundRow);
  Choose(kSoundRow, kResetToDefault, 2);
  EXPECT_EQ(ToastTitle(), "\xEF\x81\x98");
  EXPECT_EQ(ToastMessage(), "Sound reset to default.");
  EXPECT_FALSE(base->HasValue("Achievements", "InfoSoundName"));
  EXPECT_TRUE(State().settings_dirty.base);
}

// The integration switch stays on for the rest of the process: this test comes last.
TEST_F(AchievementsPageTest, ExternalIntegrationShowsOneLine)
{
  base->SetBoolValue("Achievements", "Enabled", true);
  base->SetStringValue("Achievements", "Token", "secret");
  Achievements::EnableExternalIntegration();
  EXPECT_TRUE(Shown(kExternalLine));
  for (const std::string& row : {kEnableRow, kHardcoreRow, kLoginRow, kLogoutRow, kSoundRow})
    EXPECT_FALSE(Shown(row)) << row;
}

} // namespace
