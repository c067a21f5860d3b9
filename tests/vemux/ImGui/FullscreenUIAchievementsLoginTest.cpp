// The log-in window driven as a user does while the CPU thread logs in against the local service,
// with frames drawn while the request runs; the questions that follow a log-in; and the page's
// reset question after hardcore mode was switched on, over a faked machine state and over a
// booted machine.
#include "FullscreenUIAchievementsLoginFixture.h"

#include "vemux/IgnoredAssertions.h"
#include "vemux/VM/LifecycleTestSupport.h"

#include "common/Error.h"
#include "vemux/VM/VMLifecycle.h"

namespace {

const std::string kEnableRow = "\xEF\x82\x91 Enable Achievements";
const std::string kHardcoreRow = "\xE2\x8E\xB5 Enable Hardcore Mode";

// The known game without achievements or leaderboards.
std::string GameWithoutAchievementsScenario()
{
  return KnownGameScenario(R"(, "patch": {"json": {"Success": true, "PatchData": {"ID": 7001, "Title": "Empty Game",
            "ConsoleID": 21, "ImageIcon": "/Images/000777.png", "ImageIconURL": "", "RichPresencePatch": "",
            "Achievements": [], "Leaderboards": []}}})");
}

// The page over a machine booted from the VM life-cycle fixtures (the synthetic BIOS and
// game.iso) and paused, on a CPU-thread loop of its own; the recording links see each reset the
// machine goes through.
class BootedMachineAchievementsTest : public AchievementsLoginTest
{
protected:
  BootedMachineAchievementsTest()
  {
    m_saved_bios = EmuFolders::Bios;
    m_saved_resources = EmuFolders::Resources;
    EmuFolders::Bios = LifecycleFixture("");
    BaseSettings().SetStringValue("Filenames", "BIOS", "boot.rom");
    // The machine reads its game database from the fixtures.
    EmuFolders::Resources = LifecycleFixture("");
    VMManager::Internal::StoreVMState(VMRunState::None);
    Host::RunOnCPUThread(
      [] {
        VMManager::LoadSettings();
        VMBootParameters params;
        params.source_path = LifecycleFixture("game.iso");
        Error error;
        EXPECT_EQ(VMManager::Boot(params, &error), VMBootResult::Started) << error.description;
      },
      true);
    EmuFolders::Resources = m_saved_resources;
  }
  ~BootedMachineAchievementsTest() override
  {
    Host::RunOnCPUThread([] { VMManager::Shutdown(false); }, true);
    EmuFolders::Bios = m_saved_bios;
  }

  // The resets the machine went through, read on the CPU thread that records them.
  size_t Resets()
  {
    size_t count = 0;
    Host::RunOnCPUThread([&] { count = m_links.Count("ConfirmSystemReset"); }, true);
    return count;
  }

  FakeLifecycleLinks m_links;
  CpuThreadLoop m_cpu_thread;

private:
  std::string m_saved_bios;
  std::string m_saved_resources;
};

TEST_F(AchievementsLoginTest, EnteringLoggingInFailedAndSucceeded)
{
  // No machine: the loop runs only what is posted to it.
  VMManager::Internal::StoreVMState(VMRunState::None);
  CpuThreadLoop cpu_thread;
  BaseSettings().SetBoolValue("Achievements", "Enabled", true);
  BaseSettings().SetBoolValue("Achievements", "ChallengeMode", true);
  m_server.SetScenario(KnownGameScenario(
    R"(, "login2": {"hold": true, "json": {"Success": false, "Error": "Invalid user/password combination."}})"));
  Press("page", "\xEF\x82\x84 Login");
  ASSERT_TRUE(FullscreenUI::Internal::State().achievements_login_open);
  RunFrame(screen);
  ASSERT_NE(ImGui::FindWindowByName(kLoginWindow), nullptr);

  // Entering: Login is grey and does nothing until both fields hold text.
  EXPECT_FALSE(LoginButtonBlue());
  Press(kLoginWindow, "Login");
  TypeInto("##username", "player");
  EXPECT_STREQ(Login().username.data(), "player");
  EXPECT_FALSE(LoginButtonBlue());
  Press(kLoginWindow, "Login");
  EXPECT_FALSE(Login().in_progress);
  EXPECT_TRUE(m_server.RequestsFor("login2").empty());
  TypeInto("##password", "hunter22");
  EXPECT_STREQ(Login().password.data(), "hunter22");
  EXPECT_TRUE(LoginButtonBlue());

  // Logging in, held by the service: grey, and neither Cancel nor back closes the window.
  Press(kLoginWindow, "Login");
  EXPECT_TRUE(Login().in_progress);
  EXPECT_FALSE(LoginButtonBlue());
  Press(kLoginWindow, "Cancel");
  Escape();
  EXPECT_TRUE(FullscreenUI::Internal::State().achievements_login_open);
  // Only now does the service answer: the log-in was in flight through all of the above.
  ASSERT_TRUE(Eventually([&] { return m_server.Release(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(LoginEnds());

  // Failed: the service's reason in the toast, both fields kept for correction.
  EXPECT_EQ(ToastTitle(), kWarning);
  EXPECT_EQ(ToastMessage().rfind("Login failed.\nError: ", 0), 0u) << ToastMessage();
  EXPECT_NE(ToastMessage().find("Invalid user/password combination."), std::string::npos) << ToastMessage();
  EXPECT_NE(ToastMessage().find("\n\nPlease check your username and password, and try again."), std::string::npos);
  EXPECT_FALSE(Login().succeeded);
  EXPECT_STREQ(Login().username.data(), "player");
  EXPECT_STREQ(Login().password.data(), "hunter22");
  EXPECT_TRUE(LoginButtonBlue());

  // Succeeded: the password is gone at once, the user name stays, Login can no longer be pressed.
  m_server.SetScenario(KnownGameScenario());
  Press(kLoginWindow, "Login");
  ASSERT_TRUE(LoginEnds());
  EXPECT_TRUE(Login().succeeded);
  EXPECT_TRUE(Zeroed(Login().password));
  EXPECT_STREQ(Login().username.data(), "player");
  EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Username", ""), "player");
  Press(kLoginWindow, "Login");
  EXPECT_EQ(m_server.RequestsFor("login2").size(), 2u);

  // Dismiss with tracking and hardcore on: the window closes, wiped, and nothing is asked.
  Press(kLoginWindow, "Dismiss");
  EXPECT_FALSE(FullscreenUI::Internal::State().achievements_login_open);
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_TRUE(Zeroed(Login().username));
  EXPECT_TRUE(Zeroed(Login().password));

  // Reopened, the fields are empty; Cancel wipes what was typed.
  FullscreenUI::OpenAchievementsLoginWindow();
  RunFrame(screen);
  EXPECT_FALSE(Login().succeeded);
  EXPECT_FALSE(LoginButtonBlue());
  TypeInto("##password", "second");
  EXPECT_STREQ(Login().password.data(), "second");
  Press(kLoginWindow, "Cancel");
  EXPECT_FALSE(FullscreenUI::Internal::State().achievements_login_open);
  EXPECT_TRUE(Zeroed(Login().password));
}

TEST_F(AchievementsLoginTest, QuestionsAfterDismissFollowTrackingHardcoreAndTheMachine)
{
  struct Case
  {
    bool tracking, hardcore, live;
    std::vector<std::string> questions; // each answered Yes
    size_t cpu_posts;                    // settings re-applied and the reset
  };
  const Case cases[] = {
    {false, false, true, {"Enable Achievements", "Enable Hardcore Mode", "Reset System"}, 3},
    {false, false, false, {"Enable Achievements", "Enable Hardcore Mode"}, 2},
    {false, true, true, {"Enable Achievements"}, 1},
    {true, false, true, {"Enable Hardcore Mode", "Reset System"}, 2},
    {true, false, false, {"Enable Hardcore Mode"}, 1},
    {true, true, true, {}, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "tracking " << c.tracking << " hardcore " << c.hardcore << " live " << c.live);
    BaseSettings().SetBoolValue("Achievements", "Enabled", c.tracking);
    BaseSettings().SetBoolValue("Achievements", "ChallengeMode", c.hardcore);
    VMManager::Internal::StoreVMState(c.live ? VMRunState::Paused : VMRunState::None);
    FullscreenUI::OpenAchievementsLoginWindow();
    Login().succeeded = true;
    RunFrame(screen);
    IgnoredAssertions assertions;
    Press(kLoginWindow, "Dismiss");
    std::vector<std::string> asked;
    for (std::string title = Question(); !title.empty() && asked.size() < 4; title = Question())
    {
      asked.push_back(title);
      Answer(title, true);
    }
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(CpuThreadPosts(assertions), c.cpu_posts);
    EXPECT_TRUE(BaseSettings().ReadBoolValue("Achievements", "Enabled", false));
    EXPECT_TRUE(BaseSettings().ReadBoolValue("Achievements", "ChallengeMode", false));
  }

  // No to tracking: nothing written, nothing more asked.
  BaseSettings().SetBoolValue("Achievements", "Enabled", false);
  BaseSettings().SetBoolValue("Achievements", "ChallengeMode", false);
  FullscreenUI::OpenAchievementsLoginWindow();
  Login().succeeded = true;
  RunFrame(screen);
  IgnoredAssertions assertions;
  Press(kLoginWindow, "Dismiss");
  ASSERT_EQ(Question(), "Enable Achievements");
  Answer("Enable Achievements", false);
  EXPECT_EQ(Question(), "");
  EXPECT_EQ(CpuThreadPosts(assertions), 0u);
  EXPECT_FALSE(BaseSettings().ReadBoolValue("Achievements", "Enabled", false));
  EXPECT_FALSE(BaseSettings().ReadBoolValue("Achievements", "ChallengeMode", false));
}

TEST_F(AchievementsLoginTest, PageAsksForAResetWhenHardcoreIsSwitchedOnOverATrackedGame)
{
  StartGame(KnownGameScenario());
  struct Case
  {
    const char* name;
    bool tracking, hardcore;
    const std::string& row;
    bool live;
    bool yes;
    bool asked;
  };
  const Case cases[] = {
    {"hardcore on, yes", true, false, kHardcoreRow, true, true, true},
    {"hardcore on, no", true, false, kHardcoreRow, true, false, true},
    {"tracking on with hardcore on", false, true, kEnableRow, true, true, true},
    {"hardcore on without a machine", true, false, kHardcoreRow, false, true, false},
    {"hardcore off", true, true, kHardcoreRow, true, true, false},
    {"tracking off", true, true, kEnableRow, true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    BaseSettings().SetBoolValue("Achievements", "Enabled", c.tracking);
    BaseSettings().SetBoolValue("Achievements", "ChallengeMode", c.hardcore);
    VMManager::Internal::StoreVMState(c.live ? VMRunState::Paused : VMRunState::None);
    IgnoredAssertions assertions;
    Press("page", c.row);
    const std::string question = Question();
    EXPECT_EQ(question, c.asked ? "Reset System" : "");
    const size_t before = CpuThreadPosts(assertions);
    if (!question.empty())
      Answer(question, c.yes);
    EXPECT_EQ(CpuThreadPosts(assertions) - before, c.asked && c.yes ? 1u : 0u) << "the reset request";
  }
}

TEST_F(BootedMachineAchievementsTest, OnlyYesToTheResetQuestionResetsABootedMachine)
{
  ASSERT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  ASSERT_EQ(VMManager::CurrentDiscSerial(), "SLES-12345");
  StartGame(KnownGameScenario());
  struct Case
  {
    const char* name;
    bool tracking, hardcore;
    const std::string& row;
    bool yes;
    bool asked;
  };
  const Case cases[] = {
    {"hardcore on, yes", true, false, kHardcoreRow, true, true},
    {"hardcore on, no", true, false, kHardcoreRow, false, true},
    {"tracking on with hardcore on, yes", false, true, kEnableRow, true, true},
    {"hardcore off", true, true, kHardcoreRow, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    BaseSettings().SetBoolValue("Achievements", "Enabled", c.tracking);
    BaseSettings().SetBoolValue("Achievements", "ChallengeMode", c.hardcore);
    const size_t before = Resets();
    Press("page", c.row);
    const std::string question = Question();
    EXPECT_EQ(question, c.asked ? "Reset System" : "");
    if (!question.empty())
      Answer(question, c.yes);
    EXPECT_EQ(Resets() - before, c.asked && c.yes ? 1u : 0u) << "the machine's resets";
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  }
}

TEST_F(AchievementsLoginTest, PageAsksNothingOverAGameWithoutAchievements)
{
  StartGame(GameWithoutAchievementsScenario());
  BaseSettings().SetBoolValue("Achievements", "Enabled", true);
  BaseSettings().SetBoolValue("Achievements", "ChallengeMode", false);
  IgnoredAssertions assertions;
  Press("page", kHardcoreRow);
  EXPECT_TRUE(BaseSettings().ReadBoolValue("Achievements", "ChallengeMode", false));
  EXPECT_EQ(Question(), "");
}

} // namespace
