// The log-in token's place, with a base settings file: run under a session bus with an unlocked
// keyring, the token moves into the keyring once; without a bus it stays in the file, which is then
// readable by its owner alone. Each case runs in a process of its own (run-with-keyring.sh).
#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/Config/SecretSettingsInterface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr const char* kToken = "tok-3c8e0a77";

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

class TokenStoreTest : public testing::Test
{
protected:
  TokenStoreTest()
  {
    m_server.SetScenario(KnownGameScenario());
    m_base = std::make_unique<INISettingsInterface>(m_scratch.File("settings.ini"));
    m_base->SetStringValue("Achievements", "Host", m_server.Url().c_str());
    m_base->SetStringValue("Achievements", "Username", "player");
    m_base->SetStringValue("Achievements", "Token", kToken);
    EXPECT_TRUE(m_base->Save());
    chmod(m_scratch.File("settings.ini").c_str(), 0644);
    Host::Internal::SetBaseSettingsLayer(m_base.get());
    EmuFolders::Cache = m_scratch.File("cache");
    std::filesystem::create_directories(EmuFolders::Cache);
  }

  void EnableAndLogIn()
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = true;
    Achievements::UpdateSettings(previous);
    ASSERT_TRUE(Eventually([] {
      Achievements::IdleUpdate();
      const auto lock = Achievements::AcquireStateLock();
      return g_achievements_client && rc_client_get_user_info(g_achievements_client) != nullptr;
    }));
    Achievements::Shutdown(false);
  }

  std::string FileText() { return ReadBytes(m_scratch.File("settings.ini")); }

  ScratchDir m_scratch;
  AchievementServer m_server;
  std::unique_ptr<INISettingsInterface> m_base;
};

TEST_F(TokenStoreTest, TokenMovesIntoTheKeyringOnce)
{
  LogRecorder log(4);
  ASSERT_TRUE(Host::Internal::InstallSecretCredentialsLayer());
  EnableAndLogIn();
  EXPECT_EQ(RunCommand("secret-tool lookup section Achievements key Token"), kToken);
  EXPECT_EQ(FileText().find(kToken), std::string::npos);
  EXPECT_NE(FileText().find("Username"), std::string::npos);
  // A second start finds nothing to move and logs in from the keyring.
  EnableAndLogIn();
  EXPECT_EQ(m_server.RequestsFor("login2").size(), 2u);
  EXPECT_EQ(log.Text().find(kToken), std::string::npos);
}

TEST_F(TokenStoreTest, WithoutAKeyringTheTokenStaysInAFileOnlyItsOwnerReads)
{
  LogRecorder log(4);
  ASSERT_FALSE(Host::Internal::InstallSecretCredentialsLayer());
  EnableAndLogIn();
  EXPECT_NE(FileText().find(kToken), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(m_scratch.File("settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(log.Text().find(kToken), std::string::npos);
}

} // namespace
