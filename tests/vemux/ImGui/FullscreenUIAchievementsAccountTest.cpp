// A player logs in and out from the achievements page against the local service, with the token
// in the desktop's keyring or, without one, in the base layer. Each case runs in a process of its
// own: under a session bus with an unlocked keyring, or with no bus at all.
#include "FullscreenUIAchievementsLoginFixture.h"

#include "platform/secrets/SecretStore.h"
#include "vemux/Config/SecretSettingsInterface.h"

#include <ctime>
#include <filesystem>

namespace {

const std::string kNotLoggedInRow = "\xEF\x80\x87 Not Logged In";
const std::string kLoginRow = "\xEF\x82\x84 Login";
const std::string kLogoutRow = "\xEF\x8B\xB5 Logout";

class AccountTest : public AchievementsLoginTest
{
protected:
  AccountTest()
  {
    // Tracking and hardcore on: dismissing the window asks nothing.
    BaseSettings().SetBoolValue("Achievements", "Enabled", true);
    BaseSettings().SetBoolValue("Achievements", "ChallengeMode", true);
    VMManager::Internal::StoreVMState(VMRunState::None);
  }

  bool Shown(const std::string& label) { return ItemDrawn(screen, "page", label.c_str()); }

  // The glue running with no one logged in; the player logs in through the page's window.
  void LogInFromThePage()
  {
    m_server.SetScenario(KnownGameScenario(
      R"(, "login2": {"json": {"Success": true, "User": "player", "DisplayName": "player", "Token": "secret-token-1",
          "Score": 1, "SoftcoreScore": 0, "Messages": 0, "Permissions": 1, "AccountType": "Registered"}})"));
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = true;
    Achievements::UpdateSettings(previous);
    RunFrame(screen);
    ASSERT_TRUE(Shown(kNotLoggedInRow));
    Press("page", kLoginRow);
    TypeInto("##username", "player");
    TypeInto("##password", "hunter22");
    const time_t before = std::time(nullptr);
    Press(kLoginWindow, "Login");
    ASSERT_TRUE(LoginEnds());
    ASSERT_TRUE(Login().succeeded);
    Press(kLoginWindow, "Dismiss");
    EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());

    // The account row with the served avatar from the cache folder, the user name alone as title.
    const std::string avatar = Achievements::UserAvatarCachePath("player");
    EXPECT_TRUE(Eventually([&] {
      Achievements::IdleUpdate();
      RunFrame(screen);
      return std::filesystem::exists(avatar) && Shown("player");
    }, std::chrono::seconds(20)));
    // The plain row with the glyph is for an account without a picture.
    EXPECT_FALSE(Shown("\xEF\x80\x87 player"));
    EXPECT_FALSE(Shown(kNotLoggedInRow));
    EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Username", ""), "player");
    const uint64_t stamp = FullscreenUI::Internal::ParseLoginTimestamp(
      BaseSettings().ReadStringValue("Achievements", "LoginTimestamp", ""));
    EXPECT_GE(stamp, static_cast<uint64_t>(before));
  }

  void LogOutFromThePage()
  {
    Press("page", kLogoutRow);
    EXPECT_TRUE(Eventually([&] { return Shown(kNotLoggedInRow); }, std::chrono::seconds(20)));
    EXPECT_TRUE(Shown(kLoginRow));
    for (const char* key : {"Username", "LoginTimestamp", "Token"})
      EXPECT_FALSE(BaseSettings().HasValue("Achievements", key)) << key;
  }
};

TEST_F(AccountTest, LogInAndOutWithTheTokenInTheBaseLayer)
{
  CpuThreadLoop cpu_thread;
  ASSERT_EQ(Host::Internal::CredentialsSettingsLayer(), nullptr);
  LogInFromThePage();
  EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Token", ""), "secret-token-1");
  LogOutFromThePage();
}

TEST_F(AccountTest, LogInAndOutWithTheTokenInTheKeyring)
{
  ASSERT_TRUE(Host::Internal::InstallSecretCredentialsLayer()) << "needs a session bus with an unlocked keyring";
  CpuThreadLoop cpu_thread;
  LogInFromThePage();
  std::string stored;
  EXPECT_EQ(SecretStore::Lookup("Achievements", "Token", &stored), SecretStore::LookupResult::Found);
  EXPECT_EQ(stored, "secret-token-1");
  EXPECT_FALSE(BaseSettings().HasValue("Achievements", "Token"));
  LogOutFromThePage();
  EXPECT_EQ(SecretStore::Lookup("Achievements", "Token", &stored), SecretStore::LookupResult::Missing);
  EXPECT_FALSE(Host::Internal::CredentialsSettingsLayer()->HasValue("Achievements", "Token"));
}

} // namespace
