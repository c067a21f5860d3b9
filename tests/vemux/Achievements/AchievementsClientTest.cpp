#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "common/PerfTimer.h"
#include "vemux/Config/INISettingsInterface.h"

#include <sys/socket.h>
#include <netinet/in.h>

namespace {

TEST(AchievementsAnchors, PositionsGiveTheNineAnchorsAndLargerValuesTheLast)
{
  struct Case
  {
    uint32_t position;
    float x, y, direction;
  };
  constexpr Case kCases[] = {
      {0, 0.0f, 0.15f, 1.0f}, {1, 0.5f, 0.15f, 1.0f},  {2, 1.0f, 0.15f, 1.0f},  {3, 0.0f, 0.5f, 1.0f},
      {4, 0.5f, 0.5f, 1.0f},  {5, 1.0f, 0.5f, 1.0f},   {6, 0.0f, 0.85f, -1.0f}, {7, 0.5f, 0.85f, -1.0f},
      {8, 1.0f, 0.85f, -1.0f}, {9, 1.0f, 0.85f, -1.0f}, {255, 1.0f, 0.85f, -1.0f},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.position);
    const auto anchor = Achievements::AnchorForPosition(c.position);
    EXPECT_EQ(anchor.horizontal, c.x);
    EXPECT_EQ(anchor.vertical, c.y);
    EXPECT_EQ(anchor.direction, c.direction);
  }
}

// The kit sees one flat space: main RAM, then the 16 KiB scratchpad.
TEST_F(AchievementsTest, MemoryReadsCoverRamThenScratchpadAndRefuseTheRest)
{
  LogRecorder log(4);
  for (const uint32_t ram : {32u << 20, 128u << 20})
  {
    SCOPED_TRACE(ram);
    eeRamSize = ram;
    uint8_t* block = m_memory.get();
    for (uint32_t i = 0; i < 8; i++)
    {
      block[ram - 8 + i] = static_cast<uint8_t>(0xA0 + i);
      block[kEeScratchpadOffset + i] = static_cast<uint8_t>(0xB0 + i);
      block[kEeScratchpadOffset + 0x4000 - 8 + i] = static_cast<uint8_t>(0xC0 + i);
    }
    struct Case
    {
      uint32_t address, size, read;
      std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {ram - 1, 1, 1, {0xA7}},                         // just below the RAM size: main RAM
        {ram, 1, 1, {0xB0}},                             // the RAM size: the first scratchpad byte
        {ram + 0x4000 - 4, 4, 4, {0xC4, 0xC5, 0xC6, 0xC7}}, // the scratchpad's last four bytes
        {ram + 0x4000 - 2, 4, 0, {}},                    // runs past the scratchpad's end
        {ram - 2, 4, 4, {0xA6, 0xA7, 0xB0, 0xB1}},       // crosses from RAM into the scratchpad
        {0xFFFFFFFEu, 4, 0, {}},                         // wraps a 32-bit sum
        {ram + 0x4000, 1, 0, {}},                        // one past the end
    };
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.address);
      std::vector<uint8_t> buffer(c.size, 0xEE);
      ASSERT_EQ(Achievements::ClientReadMemory(c.address, buffer.data(), c.size, nullptr), c.read);
      if (c.read)
      {
        EXPECT_EQ(buffer, c.bytes);
      }
    }
  }
  EXPECT_NE(log.Text().find("[Achievements] Ignoring out of bounds memory peek of 4 bytes at FFFFFFFE."),
            std::string::npos);

  // Before the first boot nothing is read.
  eeMemBase = nullptr;
  uint8_t byte = 0;
  EXPECT_EQ(Achievements::ClientReadMemory(0, &byte, 1, nullptr), 0u);
}

struct KitAnswer
{
  int calls = 0;
  int status = 0;
  std::string body;
};

void RecordAnswer(const rc_api_server_response_t* response, void* data)
{
  auto* answer = static_cast<KitAnswer*>(data);
  answer->calls++;
  answer->status = response->http_status_code;
  answer->body.assign(response->body, response->body_length);
}

// A port on which nothing listens.
std::string RefusingUrl()
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dorequest.php";
}

TEST(AchievementsServerCalls, DownloaderStatusesReachTheKitAsItsCodes)
{
  AchievementServer server;
  server.SetScenario(R"({"ok": {"raw": "fine"}, "missing": {"status": 404, "raw": "no"},
                         "broken": {"status": 500, "raw": "err"}, "stall": {"mode": "silent"}})");
  auto http = HTTPDownloader::Instantiate("test");
  http->SetTimeoutSeconds(0.5f);
  rc_client_t* client = rc_client_create(Achievements::ClientReadMemory, Achievements::ClientServerCall);
  rc_client_set_userdata(client, http.get());

  struct Case
  {
    const char* name;
    std::string url;
    const char* post;
    int status;
  };
  const std::string service = server.Url() + "/dorequest.php";
  const Case cases[] = {
      {"200", service, "r=ok", 200},
      {"404", service, "r=missing", 404},
      {"500", service, "r=broken", 500},
      {"refused", RefusingUrl(), "r=ok", RC_API_SERVER_RESPONSE_CLIENT_ERROR},
      {"stall past the time-out", service, "r=stall", RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR},
      {"GET 200", service + "?r=ok", nullptr, 200},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    KitAnswer answer;
    rc_api_request_t request{};
    request.url = c.url.c_str();
    request.post_data = c.post;
    Achievements::ClientServerCall(&request, RecordAnswer, &answer, client);
    ASSERT_TRUE(Eventually([&] {
      http->Poll();
      return answer.calls == 1;
    }));
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200)
    {
      EXPECT_EQ(answer.body, "fine");
    }
  }

  // A cancelled request reaches the kit as a failed one.
  KitAnswer cancelled;
  rc_api_request_t request{};
  request.url = service.c_str();
  request.post_data = "r=stall";
  Achievements::ClientServerCall(&request, RecordAnswer, &cancelled, client);
  http->CancelAll();
  EXPECT_EQ(cancelled.calls, 1);
  EXPECT_EQ(cancelled.status, RC_API_SERVER_RESPONSE_CLIENT_ERROR);
  rc_client_destroy(client);
}

TEST_F(AchievementsTest, EnablingWithoutUserOrTokenCreatesTheClientButLogsNobodyIn)
{
  AchievementServer server;
  UseServer(server, "", "secret-token-1");
  g_emulator_config.Achievements.NotificationPosition = 6;
  Enable();
  EXPECT_TRUE(Achievements::ServiceActive());
  // The notifications stack upwards from the bottom-left anchor.
  const auto& toolkit = ImGuiFullscreen::Internal::State();
  EXPECT_EQ(toolkit.notification_horizontal, 0.0f);
  EXPECT_EQ(toolkit.notification_vertical, 0.85f);
  EXPECT_EQ(toolkit.notification_direction, -1.0f);
  auto previous = g_emulator_config.Achievements;
  g_emulator_config.Achievements.NotificationPosition = 2;
  Achievements::UpdateSettings(previous);
  EXPECT_EQ(toolkit.notification_horizontal, 1.0f);
  EXPECT_EQ(toolkit.notification_vertical, 0.15f);
  EXPECT_EQ(toolkit.notification_direction, 1.0f);
  EXPECT_EQ(g_achievements_login_request, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(EmuFolders::Cache + "/achievement_images"));
  Disable();
  EXPECT_FALSE(Achievements::ServiceActive());
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AchievementsTest, WrongTokenReportsTheFailureAndKeepsTheSettings)
{
  AchievementServer server;
  server.SetScenario(R"({"login2": {"status": 401, "json": {"Success": false, "Error": "Invalid user/token combination.",
                         "Code": "invalid_credentials"}}})");
  UseServer(server, "player", "stale-token");
  Enable();
  ASSERT_TRUE(PumpUntil([] { return g_achievements_login_request == nullptr; }));
  EXPECT_FALSE(LoggedIn());
  EXPECT_NE(OsdMessages().find("|Achievements error: Login failed: Invalid user/token combination."),
            std::string::npos);
  EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Token", ""), "stale-token");
  EXPECT_EQ(BaseSettings().ReadStringValue("Achievements", "Username", ""), "player");
}

TEST_F(AchievementsTest, ShutdownAgainstASilentServerReturnsWithinSixSeconds)
{
  AchievementServer server;
  server.SetScenario(R"({"default": {"mode": "silent"}})");
  UseServer(server);
  Enable();
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("login2").empty(); }));
  const PerfTimer timer;
  Disable();
  EXPECT_LT(timer.ElapsedSeconds(), 6.0);
  EXPECT_FALSE(Achievements::ServiceActive());
}

TEST_F(AchievementsTest, ShutdownLetsASlowServerReceiveEveryQueuedRequest)
{
  AchievementServer server;
  server.SetScenario(R"({"image:slow": {"delay": 0.3}})");
  BaseSettings().SetStringValue("Achievements", "Host", server.Url().c_str());
  Enable();
  {
    const auto lock = Achievements::AcquireStateLock();
    for (int i = 0; i < 14; i++)
      Achievements::DownloadImage(server.Url() + "/Badge/slow.png?n=" + std::to_string(i),
                                  m_scratch.File(("badge" + std::to_string(i) + ".png").c_str()));
  }
  Disable();
  EXPECT_EQ(server.Requests().size(), 14u);
  for (int i = 0; i < 14; i++)
    EXPECT_TRUE(std::filesystem::exists(m_scratch.File(("badge" + std::to_string(i) + ".png").c_str())));
}

// However often a window looks for a picture, it is asked for once while its download runs, and one
// the service could not give is not asked for again.
TEST_F(AchievementsTest, APictureIsAskedForOnceWhileItsDownloadRunsAndNotAgainAfterAFailure)
{
  AchievementServer server;
  server.SetScenario(R"({"image:slow": {"delay": 0.3}, "image:gone": {"status": 404}})");
  BaseSettings().SetStringValue("Achievements", "Host", server.Url().c_str());
  Enable();
  const std::string slow = m_scratch.File("slow.png"), gone = m_scratch.File("gone.png");
  const auto look = [&] {
    const auto lock = Achievements::AcquireStateLock();
    Achievements::DownloadImage(server.Url() + "/Badge/slow.png", slow);
    Achievements::DownloadImage(server.Url() + "/Badge/gone.png", gone);
  };
  for (int i = 0; i < 5; i++)
    look();
  ASSERT_TRUE(PumpUntil([] { return !g_achievements_http_downloader->HasPending(); }));
  EXPECT_TRUE(std::filesystem::exists(slow));
  std::filesystem::remove(slow);
  look();
  ASSERT_TRUE(PumpUntil([] { return !g_achievements_http_downloader->HasPending(); }));
  Disable();
  const auto count = [&](const char* name) {
    size_t n = 0;
    for (const std::string& line : server.Requests())
      n += line.find(name) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("slow.png"), 2u) << "a written picture removed since is fetched again";
  EXPECT_EQ(count("gone.png"), 1u);
}

} // namespace

namespace {

// A token left in the base layer moves once into the credentials layer, and logs in from there.
TEST_F(AchievementsTest, BaseLayerTokenMovesOnceIntoTheCredentialsLayer)
{
  AchievementServer server;
  server.SetScenario(KnownGameScenario());
  UseServer(server);
  INISettingsInterface credentials(m_scratch.File("credentials.ini"));
  Host::Internal::SetCredentialsSettingsLayer(&credentials);

  Enable();
  EXPECT_FALSE(BaseSettings().HasValue("Achievements", "Token"));
  EXPECT_EQ(credentials.ReadStringValue("Achievements", "Token", ""), "secret-token-1");
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  Disable();

  Enable();
  EXPECT_FALSE(BaseSettings().HasValue("Achievements", "Token"));
  EXPECT_EQ(credentials.ReadStringValue("Achievements", "Token", ""), "secret-token-1");
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  EXPECT_EQ(server.RequestsFor("login2").size(), 2u);
  EXPECT_NE(ReadBytes(m_scratch.File("credentials.ini")).find("secret-token-1"), std::string::npos);
  Disable();
  Host::Internal::SetCredentialsSettingsLayer(nullptr);
}

} // namespace
