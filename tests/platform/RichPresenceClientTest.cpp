// The rich-presence kit against a presence service of the test's own on a Unix socket in a scratch
// runtime folder: the handshake and the commands, and a service that is missing, closes or never
// answers while a caller keeps publishing.
#include "common/EnvironmentOverride.h"
#include "common/Eventually.h"
#include "common/PresenceServer.h"
#include "platform/richpresence/RichPresence.h"
#include "vemux/ScratchFiles.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Mode = PresenceServer::Mode;

// Waits that span the kit's retry and handshake timeouts.
constexpr auto kReconnectLimit = std::chrono::seconds(RichPresence::kRetrySeconds + RichPresence::kAnswerSeconds + 10);

RichPresence::Activity Playing(const std::string& title)
{
  RichPresence::Activity activity;
  activity.details = title;
  activity.large_image_key = "4k-vemux";
  activity.large_image_text = "VEMUX PS2 Emulator";
  activity.start_time = 1700000000;
  return activity;
}

std::string Details(const PresenceServer::Received& command)
{
  const YAML::Node details = command.document["args"]["activity"]["details"];
  return details.IsScalar() ? details.Scalar() : std::string();
}

class RichPresenceClient : public ::testing::Test
{
protected:
  void TearDown() override { RichPresence::Shutdown(); }

  void Start()
  {
    Error error;
    ASSERT_TRUE(RichPresence::Initialize("1234567890", &error)) << error.description;
  }

  ScratchDir m_dir;
  EnvironmentOverride m_runtime{"XDG_RUNTIME_DIR", m_dir.path().c_str()};
};

TEST_F(RichPresenceClient, ShakesHandsThenSetsAndClearsTheActivity)
{
  PresenceServer server(m_dir.path());
  Start();
  RichPresence::UpdatePresence(Playing("Counting Game"));
  ASSERT_TRUE(Eventually([&] { return server.Commands().size() == 1; }));

  const std::vector<PresenceServer::Received> frames = server.Frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, RichPresence::Opcode::Handshake);
  EXPECT_EQ(frames[0].document["v"].Scalar(), "1");
  EXPECT_EQ(frames[0].document["client_id"].Scalar(), "1234567890");

  const PresenceServer::Received set = server.Commands()[0];
  EXPECT_EQ(set.document["args"]["pid"].Scalar(), std::to_string(getpid()));
  const YAML::Node activity = set.document["args"]["activity"];
  EXPECT_EQ(activity["details"].Scalar(), "Counting Game");
  EXPECT_FALSE(activity["state"]);
  EXPECT_EQ(activity["timestamps"]["start"].Scalar(), "1700000000");
  EXPECT_EQ(activity["assets"]["large_image"].Scalar(), "4k-vemux");
  EXPECT_EQ(activity["assets"]["large_text"].Scalar(), "VEMUX PS2 Emulator");

  // The turn-off sequence: the clear goes out before the connection closes.
  RichPresence::ClearPresence();
  RichPresence::RunCallbacks();
  RichPresence::Shutdown();
  ASSERT_TRUE(Eventually([&] { return server.Commands().size() == 2; }));
  const PresenceServer::Received clear = server.Commands()[1];
  EXPECT_TRUE(clear.document["args"]["pid"]);
  EXPECT_FALSE(clear.document["args"]["activity"]);
  EXPECT_NE(clear.document["nonce"].Scalar(), set.document["nonce"].Scalar());
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(RichPresenceClient, TheLatestActivityReachesTheServiceOnALaterSocket)
{
  // The first sockets of the folder are missing; the service listens on the fourth.
  PresenceServer server(m_dir.path(), Mode::Answer, 3);
  Start();
  for (int i = 0; i < 200; i++)
    RichPresence::UpdatePresence(Playing("Title " + std::to_string(i)));
  ASSERT_TRUE(Eventually([&] {
    const std::vector<PresenceServer::Received> commands = server.Commands();
    return !commands.empty() && Details(commands.back()) == "Title 199";
  }));
}

// While the service misbehaves a caller publishing at every frame is never held up, and once the
// service answers again it is told the activity of the moment. The caller's frames come about a
// thousand a second, a fast game's loop, and leave the processor to the kit's own thread between.
TEST_F(RichPresenceClient, AMissingClosingOrSilentServiceDoesNotHoldTheCallerAndIsFoundAgain)
{
  const struct
  {
    const char* name;
    std::optional<Mode> mode; // none: no socket at first
  } cases[] = {
    {"missing", std::nullopt},
    {"closing", Mode::Close},
    {"silent", Mode::Silent},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PresenceServer> server;
    if (c.mode)
      server = std::make_unique<PresenceServer>(m_dir.path(), *c.mode);
    Start();

    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      while (!stop)
      {
        RichPresence::UpdatePresence(Playing("Frame " + std::to_string(frames.load())));
        RichPresence::RunCallbacks();
        frames++;
        std::this_thread::sleep_for(1ms);
      }
    });
    if (server)
      EXPECT_TRUE(Eventually([&] { return server->Connections() >= 1; }));
    const int before = frames.load();
    EXPECT_TRUE(Eventually([&] { return frames.load() > before + 1000; }));

    if (server)
      server->SetMode(Mode::Answer);
    else
      server = std::make_unique<PresenceServer>(m_dir.path());
    EXPECT_TRUE(Eventually([&] { return !server->Commands().empty(); }, kReconnectLimit));
    stop = true;
    caller.join();
    EXPECT_TRUE(Eventually([&] {
      const std::vector<PresenceServer::Received> commands = server->Commands();
      return !commands.empty() && Details(commands.back()) == "Frame " + std::to_string(frames.load() - 1);
    }));
    if (c.mode)
      EXPECT_GE(server->Connections(), 2);
    RichPresence::Shutdown();
  }
}

} // namespace
