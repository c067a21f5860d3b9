#include "AchievementsFixture.h"

#include <filesystem>

namespace {

// Rude answers at each step of log-in and game loading: each ends in a report on screen, and the
// user's settings stay as they were.
TEST_F(AchievementsTest, RudeAnswersEndInAReportAndLoseNothing)
{
  struct Case
  {
    const char* request;
    const char* answer; // the scenario entry for the request
    const char* report; // part of the on-screen text
  };
  const Case cases[] = {
      {"login2", R"({"mode": "silent"})", "Achievements error: Login failed: "},
      {"login2", R"({"raw": "<html>not json</html>"})", "Achievements error: Login failed: "},
      {"login2", R"({"raw": "{\"Success\":true,\"User\":\"pla"})", "Achievements error: Login failed: "},
      {"login2", R"({"mode": "close"})", "Achievements error: Login failed: "},
      {"gameid", R"({"mode": "silent"})", "Achievements error: Loading game failed: "},
      {"gameid", R"({"raw": "garbage"})", "Achievements error: Loading game failed: "},
      {"gameid", R"({"raw": "{\"Success\":true,\"GameID\":"})", "Achievements error: Loading game failed: "},
      {"patch", R"({"status": 404, "raw": "missing"})", "Achievements error: Loading game failed: "},
      {"patch", R"({"raw": "{\"Success\":true,\"PatchData\":{\"ID\":7001,\"Title\":"})",
       "Achievements error: Loading game failed: "},
      {"patch", R"({"mode": "close"})", "Achievements error: Loading game failed: "},
      {"startsession", R"({"raw": "][ nonsense"})", "Achievements error: Loading game failed: "},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.request) + " " + c.answer);
    AchievementServer server;
    server.SetScenario(KnownGameScenario(std::string(", \"") + c.request + "\": " + c.answer));
    UseServer(server);
    Enable();
    g_achievements_http_downloader->SetTimeoutSeconds(0.5f);
    ASSERT_TRUE(PumpUntil([] { return g_achievements_login_request == nullptr; }));
    if (LoggedIn())
    {
      {
        const auto lock = Achievements::AcquireStateLock();
        g_achievements_game_hash = kKnownHash;
        g_achievements_game_crc = 0x12345678;
        Achievements::BeginLoadGame();
      }
      ASSERT_TRUE(PumpUntil([] { return g_achievements_load_game_request == nullptr; }));
    }
    EXPECT_NE(OsdMessages().find(c.report), std::string::npos) << OsdMessages();
    EXPECT_EQ(Achievements::CurrentGameId(), 0u);
    EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Token", ""), "secret-token-1");
    Disable();
    m_osd.clear();
  }
}

// Badge pictures: a refused answer or one too large writes nothing, and whatever the service names
// a badge, its file stays inside the cache folder.
TEST_F(AchievementsTest, BadgesStayInTheCacheFolderAndOversizedOnesAreDropped)
{
  AchievementServer server;
  server.SetScenario(R"({"image:huge": {"size": 20971520}, "image:gone": {"status": 404}})");
  UseServer(server, "", "");
  Enable();
  const std::string folder = EmuFolders::Cache + "/achievement_images";
  const std::string long_name(300, 'b');
  struct Case
  {
    const char* name;
    std::string badge;
    std::string url;
    bool written;
  };
  const Case cases[] = {
      {"parent folders", "../../x", server.Url() + "/Badge/ok.png", true},
      {"a separator", "a/b", server.Url() + "/Badge/ok.png", true},
      {"300 bytes", long_name, server.Url() + "/Badge/ok.png", false},
      {"20 MiB body", "huge", server.Url() + "/Badge/huge.png", false},
      {"404", "gone", server.Url() + "/Badge/gone.png", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Achievements::CachePath("achievement", c.badge, "");
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), folder);
    {
      const auto lock = Achievements::AcquireStateLock();
      Achievements::DownloadImage(c.url, path);
    }
    ASSERT_TRUE(PumpUntil([] { return !g_achievements_http_downloader->HasPending(); }, std::chrono::seconds(30)));
    std::error_code error;
    EXPECT_EQ(std::filesystem::exists(path, error), c.written);
  }
  // Nothing was written anywhere else, and no part file is left behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_scratch.path()))
  {
    if (!entry.is_regular_file())
      continue;
    files++;
    EXPECT_EQ(entry.path().parent_path().string(), folder) << entry.path();
    EXPECT_NE(entry.path().extension(), ".part");
  }
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(Achievements::CachePath("achievement", "12345", "_lock"), folder + "/achievement_12345_lock.png");
  EXPECT_EQ(Achievements::CachePath("game", "", ""), "");
}

} // namespace
