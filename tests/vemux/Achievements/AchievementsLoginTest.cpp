// Password log-in and log-out against the local service, with a base settings file in a scratch
// root: what each answer leaves in the settings, and that the password reaches no file and no log
// line. Run without a session bus (the token stays in the base file, 0600) and, for the keyring
// cases, under run-with-keyring.sh.
#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "common/Error.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/Config/SecretSettingsInterface.h"
#include "vemux/Host/HostOperations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kPassword = "pw-9Zq4r7tKx2";

std::string RunCommand(const std::string& command)
{
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r"))
  {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
      output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// The process has one base layer: a settings file in a folder of its own, emptied for each test.
const ScratchDir& SettingsFolder()
{
  static ScratchDir folder;
  return folder;
}
INISettingsInterface& BaseFile()
{
  static INISettingsInterface base(SettingsFolder().File("settings.ini"));
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    return true;
  }();
  (void)installed;
  return base;
}

class LoginTest : public testing::Test
{
protected:
  LoginTest()
  {
    m_base = &BaseFile();
    m_base->Clear();
    m_base->SetStringValue("Achievements", "Host", m_server.Url().c_str());
    m_base->Save();
    Host::HostOperations operations;
    operations.persist_base_settings = [] { BaseFile().Save(); };
    Host::SetHostOperations(operations);
    EmuFolders::Cache = m_scratch.File("cache");
    std::filesystem::create_directories(EmuFolders::Cache);
    g_emulator_config.Achievements = VemuxConfig::AchievementServiceOptions();
    m_server.SetScenario(KnownGameScenario());
  }
  ~LoginTest() override
  {
    Disable();
    MTGS::RunQueuedGSThreadCalls();
    ImGuiFullscreen::Internal::State().notifications.clear();
    VMManager::Internal::StoreVMState(VMRunState::None);
    Host::SetHostOperations(Host::HostOperations());
  }

  void Enable()
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = true;
    Achievements::UpdateSettings(previous);
  }
  void Disable()
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = false;
    Achievements::UpdateSettings(previous);
  }

  std::string Base(const char* key)
  {
    std::string value;
    m_base->ReadStringValue("Achievements", key, &value);
    return value;
  }
  std::string FileText() { return ReadBytes(SettingsFolder().File("settings.ini")); }
  void SaveAccount(const char* user, const char* token)
  {
    m_base->SetStringValue("Achievements", "Username", user);
    m_base->SetStringValue("Achievements", "Token", token);
    m_base->SetStringValue("Achievements", "LoginTimestamp", "17");
    m_base->Save();
  }

  // No file under the scratch root and no log line holds the password.
  void ExpectPasswordNowhere(const LogRecorder& log)
  {
    for (const ScratchDir* root : std::initializer_list<const ScratchDir*>{&m_scratch, &SettingsFolder()})
    {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root->path()))
      {
        if (entry.is_regular_file())
        {
          EXPECT_EQ(ReadBytes(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
        }
      }
    }
    EXPECT_EQ(log.Text().find(kPassword), std::string::npos);
  }

  ScratchDir m_scratch;
  AchievementServer m_server;
  INISettingsInterface* m_base = nullptr;
};

TEST_F(LoginTest, AnswersOfTheServiceAndWhatTheyLeaveInTheSettings)
{
  struct Case
  {
    const char* name;
    const char* answer; // the scenario's "login2" entry, empty for the known game's
    const char* password;
    bool ok;
    const char* error; // the start of the error text
  };
  const Case cases[] = {
      {"right password", "", kPassword, true, ""},
      {"wrong password", R"({"json": {"Success": false, "Error": "Invalid user/password combination."}})", kPassword,
       false, "API call failed: Invalid user/password combination."},
      {"empty password", "", "", false, "Failed to create login request."},
      {"garbage answer", R"({"raw": "{\"Success\": tru"})", kPassword, false, ""},
      {"answer without a token", R"({"json": {"Success": true, "User": "player"}})", kPassword, false, ""},
      {"server error", R"({"status": 500, "raw": "oops"})", kPassword, false, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    LogRecorder log(4);
    SaveAccount("earlier", "earlier-token");
    if (*c.answer)
      m_server.SetScenario(KnownGameScenario(std::string(R"(, "login2": )") + c.answer));
    else
      m_server.SetScenario(KnownGameScenario());
    const size_t requests_before = m_server.RequestsFor("login2").size();

    Error error;
    const time_t before = std::time(nullptr);
    EXPECT_EQ(Achievements::Login("player", c.password, &error), c.ok);
    const time_t after = std::time(nullptr);
    EXPECT_FALSE(Achievements::ServiceActive());

    if (c.ok)
    {
      EXPECT_EQ(Base("Username"), "player");
      const long long stamp = std::stoll(Base("LoginTimestamp"));
      EXPECT_GE(stamp, before);
      EXPECT_LE(stamp, after);
      EXPECT_EQ(Base("Token"), "secret-token-1");
      struct stat st;
      ASSERT_EQ(stat(SettingsFolder().File("settings.ini").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    else
    {
      EXPECT_FALSE(error.description.empty());
      EXPECT_EQ(error.description.rfind(c.error, 0), 0u) << error.description;
      EXPECT_EQ(Base("Username"), "earlier");
      EXPECT_EQ(Base("Token"), "earlier-token");
      EXPECT_EQ(Base("LoginTimestamp"), "17");
    }
    if (*c.password == '\0')
    {
      EXPECT_EQ(m_server.RequestsFor("login2").size(), requests_before);
    }
    ExpectPasswordNowhere(log);
  }
}

TEST_F(LoginTest, AStalledAnswerFailsAfterTheTimeOut)
{
  LogRecorder log(4);
  SaveAccount("earlier", "earlier-token");
  m_base->DeleteValue("Achievements", "Token");
  Enable();
  ASSERT_TRUE(Achievements::ServiceActive());
  g_achievements_http_downloader->SetTimeoutSeconds(1.0f);
  m_server.SetScenario(KnownGameScenario(R"(, "login2": {"delay": 4})"));
  Error error;
  EXPECT_FALSE(Achievements::Login("player", kPassword, &error));
  EXPECT_FALSE(error.description.empty());
  EXPECT_EQ(Base("Username"), "earlier");
  EXPECT_EQ(Base("Token"), "");
  ExpectPasswordNowhere(log);
}

TEST_F(LoginTest, ALogInWhileAGameRunsLoadsTheGame)
{
  LogRecorder log(4);
  Enable();
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_game_hash = kKnownHash;
    g_achievements_game_crc = 0x12345678;
  }
  VMManager::Internal::StoreVMState(VMRunState::Running);
  Error error;
  ASSERT_TRUE(Achievements::Login("player", kPassword, &error)) << error.description;
  EXPECT_TRUE(Eventually([&] {
    Achievements::IdleUpdate();
    const auto lock = Achievements::AcquireStateLock();
    return g_achievements_game_id == 7001;
  }));
  EXPECT_STREQ(Achievements::LoggedInUserName(), "player");
  ExpectPasswordNowhere(log);
}

TEST_F(LoginTest, LogOutWithRequestsInFlightClearsTheAccount)
{
  SaveAccount("player", "secret-token-1");
  Enable();
  ASSERT_TRUE(Eventually([] {
    Achievements::IdleUpdate();
    return Achievements::LoggedInUserName() != nullptr;
  }));
  // The service holds the game's answers; log-out comes first.
  m_server.SetScenario(KnownGameScenario(R"(, "gameid": {"delay": 1}, "awardachievement": {"delay": 1})"));
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_game_hash = kKnownHash;
    Achievements::BeginLoadGame();
  }
  Achievements::Logout();
  EXPECT_EQ(Achievements::LoggedInUserName(), nullptr);
  EXPECT_EQ(Base("Username"), "");
  EXPECT_EQ(Base("Token"), "");
  EXPECT_EQ(Base("LoginTimestamp"), "");
  EXPECT_EQ(FileText().find("secret-token-1"), std::string::npos);
  // The late answers change nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline)
    Achievements::IdleUpdate();
  EXPECT_EQ(g_achievements_game_id, 0u);
  EXPECT_EQ(Achievements::LoggedInUserName(), nullptr);
}

TEST_F(LoginTest, LogOutWithTheServiceOffStillDeletesTheAccount)
{
  SaveAccount("player", "secret-token-1");
  Achievements::Logout();
  EXPECT_EQ(FileText().find("player"), std::string::npos);
  EXPECT_EQ(FileText().find("secret-token-1"), std::string::npos);
  EXPECT_EQ(FileText().find("LoginTimestamp"), std::string::npos);
}

TEST_F(LoginTest, AvatarPathsStayInTheCacheAndDownloadOnce)
{
  Enable();
  EXPECT_EQ(Achievements::UserAvatarImagePath(), "");
  EXPECT_EQ(Achievements::UserAvatarCachePath(""), "");
  const std::string folder = g_achievements_image_directory;
  EXPECT_EQ(Achievements::UserAvatarCachePath("a/b"), folder + "/user_a_b.png");
  EXPECT_EQ(Achievements::UserAvatarCachePath("../x"), folder + "/user_.._x.png");

  Error error;
  m_server.SetScenario(KnownGameScenario(
      R"(, "login2": {"json": {"Success": true, "User": "us/er", "DisplayName": "U", "Token": "t1", "Score": 1,
          "SoftcoreScore": 0, "Messages": 0, "Permissions": 1, "AccountType": "Registered"}})"));
  ASSERT_TRUE(Achievements::Login("us/er", kPassword, &error)) << error.description;
  const std::string path = Achievements::UserAvatarImagePath();
  EXPECT_EQ(path, folder + "/user_us_er.png");
  ASSERT_TRUE(Eventually([&] {
    Achievements::IdleUpdate();
    return std::filesystem::exists(path);
  }));
  EXPECT_EQ(Achievements::UserAvatarImagePath(), path);
  size_t downloads = 0;
  for (const std::string& line : m_server.Requests())
    downloads += line.find("/UserPic/") != std::string::npos;
  EXPECT_EQ(downloads, 1u) << testing::PrintToString(m_server.Requests());
  // Nothing was written beside the cache folder.
  for (const auto& entry : std::filesystem::directory_iterator(m_scratch.path()))
    EXPECT_EQ(entry.path().filename(), "cache");
}

TEST_F(LoginTest, KeyringKeepsTheTokenAndLogOutClearsIt)
{
  ASSERT_TRUE(Host::Internal::InstallSecretCredentialsLayer());
  LogRecorder log(4);
  Error error;
  ASSERT_TRUE(Achievements::Login("player", kPassword, &error)) << error.description;
  EXPECT_EQ(RunCommand("secret-tool lookup section Achievements key Token"), "secret-token-1");
  EXPECT_EQ(FileText().find("secret-token-1"), std::string::npos);
  EXPECT_NE(FileText().find("player"), std::string::npos);
  ExpectPasswordNowhere(log);
  Achievements::Logout();
  EXPECT_EQ(RunCommand("secret-tool lookup section Achievements key Token"), "");
  EXPECT_EQ(FileText().find("player"), std::string::npos);
}

} // namespace
