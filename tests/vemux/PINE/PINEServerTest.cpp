#include "vemux/PINE/PINEServer.h"
#include "vemux/VM/VMLifecycleLinks.h"

#include "tests/common/Eventually.h"
#include "tests/common/LogRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A free loopback port: bound once by the system's choice and released.
int FreePort()
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

class Client
{
public:
  explicit Client(int port)
  {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
  }
  ~Client() { close(m_fd); }

  bool Connected() const { return m_connected; }
  void Send(const std::vector<uint8_t>& bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Whether a byte, or the end of the connection, arrives within the time.
  bool Readable(int milliseconds)
  {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) == 1;
  }
  // One reply's bytes; empty when the connection ended first.
  std::vector<uint8_t> Reply()
  {
    std::vector<uint8_t> out(4);
    if (!Receive(out.data(), 4))
      return {};
    uint32_t size;
    std::memcpy(&size, out.data(), 4);
    out.resize(size);
    if (size < 4 || !Receive(out.data() + 4, size - 4))
      return {};
    return out;
  }

private:
  bool Receive(uint8_t* at, size_t count)
  {
    while (count > 0)
    {
      const ssize_t n = recv(m_fd, at, count, 0);
      if (n <= 0)
        return false;
      at += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  int m_fd = -1;
  bool m_connected = false;
};

const std::vector<uint8_t> kStatusRequest = {5, 0, 0, 0, 15};
const std::vector<uint8_t> kStatusReply = {9, 0, 0, 0, 0, 2, 0, 0, 0};

class PINEServerLife : public ::testing::Test
{
protected:
  void TearDown() override { PINEServer::Stop(); }
};

TEST_F(PINEServerLife, StartsOnLoopbackAndServesClientsOneAtATime)
{
  const int port = FreePort();
  ASSERT_TRUE(PINEServer::Start(port));
  EXPECT_TRUE(PINEServer::IsRunning());
  EXPECT_EQ(PINEServer::CurrentSlot(), port);

  std::optional<Client> first(std::in_place, port);
  ASSERT_TRUE(first->Connected());
  first->Send(kStatusRequest);
  EXPECT_EQ(first->Reply(), kStatusReply);

  // The second connection waits in the backlog until the first goes away.
  Client second(port);
  ASSERT_TRUE(second.Connected());
  second.Send(kStatusRequest);
  EXPECT_FALSE(second.Readable(200));
  first->Send(kStatusRequest);
  EXPECT_EQ(first->Reply(), kStatusReply);
  first.reset();
  EXPECT_EQ(second.Reply(), kStatusReply);
}

TEST_F(PINEServerLife, RefusedSlotsAndAHeldPortLeaveTheServerStopped)
{
  struct Case
  {
    int slot;
    const char* message;
  };
  const int held = FreePort();
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(held));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
  ASSERT_EQ(listen(holder, 1), 0);

  const Case cases[] = {
    {70000, "PINE: Cannot open socket! Shutting down..."},
    {-1, "PINE: Cannot open socket! Shutting down..."},
    {held, "PINE: Error while binding to socket! Shutting down..."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.slot);
    LogRecorder log;
    EXPECT_FALSE(PINEServer::Start(c.slot));
    EXPECT_FALSE(PINEServer::IsRunning());
    EXPECT_EQ(PINEServer::CurrentSlot(), c.slot);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
  }
  close(holder);
}

TEST_F(PINEServerLife, StopWhileWaitingOrServingEndsTheThreadPromptly)
{
  for (const bool serving : {false, true})
  {
    SCOPED_TRACE(serving);
    const int port = FreePort();
    LogRecorder log;
    ASSERT_TRUE(PINEServer::Start(port));
    std::optional<Client> client;
    if (serving)
    {
      // A request cut in the middle keeps the thread in its receive.
      client.emplace(port);
      client->Send({9, 0, 0, 0, 2, 0});
      ASSERT_TRUE(Eventually([&] { return log.Text().find("New client") != std::string::npos; }));
    }
    const auto start = std::chrono::steady_clock::now();
    PINEServer::Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(PINEServer::IsRunning());
    const std::string text = log.Text();
    const size_t first = text.find("PINE: Client disconnected.");
    EXPECT_EQ(first != std::string::npos, serving) << text;
    if (serving)
    {
      EXPECT_EQ(text.find("PINE: Client disconnected.", first + 1), std::string::npos);
      // The server's end of the connection is gone.
      EXPECT_TRUE(client->Readable(1000));
      EXPECT_TRUE(client->Reply().empty());
    }
  }
}

TEST_F(PINEServerLife, RestartsWithAClientAttached)
{
  const int port = FreePort();
  for (int round = 0; round < 20; ++round)
  {
    ASSERT_TRUE(PINEServer::Start(port)) << round;
    Client client(port);
    ASSERT_TRUE(client.Connected());
    client.Send(kStatusRequest);
    EXPECT_EQ(client.Reply(), kStatusReply);
    client.Send({5, 0, 0, 0});
    PINEServer::Stop();
  }
}

TEST_F(PINEServerLife, TheLifeCycleRestartsTheServerWhenItsSettingsChange)
{
  VMLifecycleLinks links;
  const int first = FreePort();
  links.UpdatePine(false, first);
  EXPECT_FALSE(PINEServer::IsRunning());
  EXPECT_FALSE(Client(first).Connected());

  links.UpdatePine(true, first);
  EXPECT_TRUE(PINEServer::IsRunning());
  EXPECT_TRUE(Client(first).Connected());

  const int second = FreePort();
  links.UpdatePine(true, second);
  EXPECT_EQ(PINEServer::CurrentSlot(), second);
  Client client(second);
  ASSERT_TRUE(client.Connected());
  client.Send(kStatusRequest);
  EXPECT_EQ(client.Reply(), kStatusReply);
  EXPECT_FALSE(Client(first).Connected());

  links.UpdatePine(false, second);
  EXPECT_FALSE(PINEServer::IsRunning());
}

} // namespace
