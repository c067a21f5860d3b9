// The rich-presence activity while the achievements service knows the game: its image and its
// presence text, read through the machine's hooks, published to a presence service of the test's
// own in a scratch runtime folder.
#include "AchievementsFixture.h"
#include "EnvironmentOverride.h"
#include "PresenceServer.h"

#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/VMManagerInternal.h"

namespace {

class AchievementsRichPresence : public AchievementsTest
{
protected:
  AchievementsRichPresence() { Achievements::RegisterMachineHooks(); }
  ~AchievementsRichPresence() override
  {
    VMManager::Internal::SetRichPresenceEnabled(false);
    VMManager::Internal::SetAchievementsHooks(nullptr);
  }

  ScratchDir m_runtime;
  EnvironmentOverride m_runtime_folder{"XDG_RUNTIME_DIR", m_runtime.path().c_str()};
};

TEST_F(AchievementsRichPresence, TheGamesImageAndItsPresenceTextCutTo128Characters)
{
  const std::string long_text(140, 'x');
  const struct
  {
    const char* name;
    std::string display;
    bool with_achievements;
    std::string state; // the state line once the presence text is known
  } cases[] = {
    {"short text", "Counting @Number(0xH1000)", true, "Counting 0"},
    {"long text", long_text + " @Number(0xH1000)", true, std::string(125, 'x') + "..."},
    // Neither achievements nor leaderboards: the program's own image and no state line.
    {"nothing to earn", "Counting @Number(0xH1000)", false, ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    PresenceServer presence(m_runtime.path());
    AchievementServer server;
    std::string patch = R"(, "patch": {"json": {"Success": true, "PatchData": {"ID": 7001, "Title": "Counting Game",
        "ConsoleID": 21, "ImageIcon": "/Images/000777.png", "ImageIconURL": "", "RichPresencePatch": ")" +
                        ("Display:\\n" + c.display + "\\n\\nFormat:Number\\nFormatType=VALUE\\n") + R"(",
        "Achievements": [)";
    if (c.with_achievements)
      patch += R"({"ID": 101, "MemAddr": "0xH1000=42", "Title": "Forty-two", "Description": "d", "Points": 10,
          "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00101", "Flags": 3, "Type": ""})";
    patch += R"(], "Leaderboards": []}}})";
    server.SetScenario(KnownGameScenario(patch));
    UseServer(server);
    RunMachine();
    VMManager::Internal::SetRichPresenceEnabled(true);
    Enable();
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    LoadKnownGame();
    ASSERT_EQ(Achievements::CurrentGameId(), 7001u);

    // The presence text is evaluated once a second of frames; each new text is published.
    YAML::Node activity;
    ASSERT_TRUE(Eventually([&] {
      Achievements::FrameUpdate();
      const std::vector<PresenceServer::Received> commands = presence.Commands();
      activity = commands.empty() ? YAML::Node() : commands.back().document["args"]["activity"];
      return !Achievements::CurrentRichPresence().empty() && activity.IsMap() &&
             (c.state.empty() ? !activity["state"] : activity["state"] && activity["state"].Scalar() == c.state);
    }));
    const std::string details = activity["details"].Scalar();
    EXPECT_EQ(details, "No Game Running");
    if (c.with_achievements)
    {
      const std::string icon = Achievements::CurrentGameIconURL();
      EXPECT_NE(icon.find("000777"), std::string::npos);
      EXPECT_EQ(activity["assets"]["large_image"].Scalar(), icon);
      EXPECT_EQ(activity["assets"]["large_text"].Scalar(), details);
    }
    else
    {
      EXPECT_EQ(activity["assets"]["large_image"].Scalar(), "4k-vemux");
      EXPECT_EQ(activity["assets"]["large_text"].Scalar(), "VEMUX PS2 Emulator");
    }
    Disable();
    VMManager::Internal::SetRichPresenceEnabled(false);
  }
}

} // namespace
