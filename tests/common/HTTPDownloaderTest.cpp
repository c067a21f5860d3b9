#include "common/HTTPDownloader.h"
#include "common/ProgressCallback.h"

#include "common/LogRecorder.h"
#include "common/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Outcome
{
  bool called = false;
  int32_t status = 0;
  std::string content_type;
  std::string body;
};

HTTPDownloader::Callback Into(Outcome* outcome)
{
  return [outcome](int32_t status, const std::string& content_type, std::vector<uint8_t> body) {
    EXPECT_FALSE(outcome->called) << "a callback ran twice";
    outcome->called = true;
    outcome->status = status;
    outcome->content_type = content_type;
    outcome->body.assign(body.begin(), body.end());
  };
}

// Polls until nothing is left, for at most `seconds`.
bool PollUntilDone(HTTPDownloader& downloader, double seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (downloader.HasPending())
  {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    downloader.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Records the progress it is given; asks to cancel once `cancel` is set.
class RecordingProgress final : public NullProgressCallbacks
{
public:
  bool WasCancelRequested() const override { return cancel; }
  void SetStepCount(uint32_t count) override { step_count = count; }
  void SetStepPosition(uint32_t position) override { positions.push_back(position); }

  bool cancel = false;
  uint32_t step_count = 0;
  std::vector<uint32_t> positions;
};

class HTTPDownloaderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    m_downloader = HTTPDownloader::Instantiate("vemux-test/1.0");
    ASSERT_NE(m_downloader, nullptr);
    // Nothing here should take long; a fault ends in a time-out rather than a hang.
    m_downloader->SetTimeoutSeconds(10);
  }

  LoopbackHttpServer m_server;
  std::unique_ptr<HTTPDownloader> m_downloader;
};

} // namespace

TEST_F(HTTPDownloaderTest, CompletesEachResponseWithItsStatusTypeAndBody)
{
  struct Case
  {
    const char* path;
    int32_t status;
    const char* content_type;
    const char* body;
  };
  const Case cases[] = {
    {"/ok", 200, "text/plain", "hello, loopback"},
    {"/missing", 404, "text/html; charset=utf-8", "<html>not here</html>"},
    {"/chunked", 200, "text/plain", "chunked body"},
    {"/nolength", 200, "text/plain", "until the peer closes"},
    {"/redirect", 200, "text/plain", "hello, loopback"},
  };
  Outcome outcomes[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); i++)
    m_downloader->QueueGet(m_server.Url(cases[i].path), Into(&outcomes[i]));
  m_downloader->WaitForAll();

  for (size_t i = 0; i < std::size(cases); i++)
  {
    SCOPED_TRACE(cases[i].path);
    EXPECT_TRUE(outcomes[i].called);
    EXPECT_EQ(outcomes[i].status, cases[i].status);
    EXPECT_EQ(outcomes[i].content_type, cases[i].content_type);
    EXPECT_EQ(outcomes[i].body, cases[i].body);
  }
  EXPECT_FALSE(m_downloader->HasPending());
}

TEST_F(HTTPDownloaderTest, ReportsProgressAgainstTheAnnouncedLength)
{
  RecordingProgress progress;
  Outcome outcome;
  m_downloader->QueueGet(m_server.Url("/big"), Into(&outcome), &progress);
  ASSERT_TRUE(PollUntilDone(*m_downloader, 20));

  ASSERT_EQ(outcome.status, 200);
  ASSERT_EQ(outcome.body.size(), LoopbackHttpServer::kBigSize);
  for (size_t i = 0; i < outcome.body.size(); i++)
    ASSERT_EQ(static_cast<uint8_t>(outcome.body[i]), (i * 7) & 0xFF) << i;
  EXPECT_EQ(progress.step_count, LoopbackHttpServer::kBigSize);
  ASSERT_FALSE(progress.positions.empty());
  for (size_t i = 1; i < progress.positions.size(); i++)
    EXPECT_GT(progress.positions[i], progress.positions[i - 1]);
  EXPECT_LE(progress.positions.back(), LoopbackHttpServer::kBigSize);
}

// A body past the limit fails the request, whether the response announced its length or is
// endless; bodies within it arrive whole.
TEST_F(HTTPDownloaderTest, FailsBodiesLargerThanTheLimit)
{
  LogRecorder log;
  m_downloader->SetMaxBodySize(256 * 1024);
  struct Case
  {
    const char* path;
    int32_t status;
    size_t size;
  };
  const Case cases[] = {{"/endless", HTTPDownloader::kStatusError, 0}, {"/ok", 200, 15}};
  Outcome outcomes[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); i++)
    m_downloader->QueueGet(m_server.Url(cases[i].path), Into(&outcomes[i]));
  ASSERT_TRUE(PollUntilDone(*m_downloader, 20));
  for (size_t i = 0; i < std::size(cases); i++)
  {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(outcomes[i].status, cases[i].status);
    EXPECT_EQ(outcomes[i].body.size(), cases[i].size);
  }
  EXPECT_NE(log.Text().find("HTTP request for '" + m_server.Url("/endless") +
                            "' failed: the response body is larger than 262144 bytes\n"),
            std::string::npos)
    << log.Text();

  // The limit holds for requests queued after it is set; a body of exactly the limit is whole.
  m_downloader->SetMaxBodySize(LoopbackHttpServer::kBigSize - 1);
  Outcome big;
  m_downloader->QueueGet(m_server.Url("/big"), Into(&big));
  ASSERT_TRUE(PollUntilDone(*m_downloader, 20));
  EXPECT_EQ(big.status, HTTPDownloader::kStatusError);
  m_downloader->SetMaxBodySize(LoopbackHttpServer::kBigSize);
  Outcome exact;
  m_downloader->QueueGet(m_server.Url("/big"), Into(&exact));
  ASSERT_TRUE(PollUntilDone(*m_downloader, 20));
  EXPECT_EQ(exact.status, 200);
  EXPECT_EQ(exact.body.size(), LoopbackHttpServer::kBigSize);
}

TEST_F(HTTPDownloaderTest, PostsFormDataWithTheUserAgent)
{
  Outcome outcome;
  m_downloader->QueuePost(m_server.Url("/echo"), "a=1&b=two", Into(&outcome));
  m_downloader->WaitForAll();

  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.body, "a=1&b=two");
  const std::vector<LoopbackHttpServer::Request> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].headers.find("User-Agent: vemux-test/1.0\r\n"), std::string::npos) << requests[0].headers;
  EXPECT_NE(requests[0].headers.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos)
    << requests[0].headers;
}

// The time-out counts seconds without data: a peer that keeps sending slowly finishes although
// it takes longer than the time-out; one that stops sending, or never answers, is abandoned.
TEST_F(HTTPDownloaderTest, AbandonsPeersThatFallSilent)
{
  m_downloader->SetTimeoutSeconds(0.5f);
  Outcome trickle, stall, silent;
  LogRecorder log;
  m_downloader->QueueGet(m_server.Url("/trickle"), Into(&trickle));
  m_downloader->QueueGet(m_server.Url("/stall"), Into(&stall));
  m_downloader->QueueGet(m_server.Url("/silent"), Into(&silent));
  ASSERT_TRUE(PollUntilDone(*m_downloader, 10));

  EXPECT_EQ(trickle.status, 200);
  EXPECT_EQ(trickle.body, "tttttttttt");
  for (const Outcome* abandoned : {&stall, &silent})
  {
    EXPECT_EQ(abandoned->status, HTTPDownloader::kStatusTimedOut);
    EXPECT_EQ(abandoned->content_type, "");
    EXPECT_EQ(abandoned->body, "");
  }
  EXPECT_NE(log.Text().find("Request for '" + m_server.Url("/silent") + "' timed out\n"), std::string::npos);
}

TEST_F(HTTPDownloaderTest, CancelsThroughTheProgressCallback)
{
  RecordingProgress progress;
  Outcome outcome;
  m_downloader->QueueGet(m_server.Url("/stall"), Into(&outcome), &progress);
  m_downloader->Poll();
  progress.cancel = true;
  ASSERT_TRUE(PollUntilDone(*m_downloader, 5));
  EXPECT_EQ(outcome.status, HTTPDownloader::kStatusCancelled);
  EXPECT_EQ(outcome.body, "");
}

TEST_F(HTTPDownloaderTest, FailsRefusedConnectionsAndURLsThatCannotStart)
{
  Outcome refused;
  m_downloader->QueueGet("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort()) + "/x",
                         Into(&refused));
  ASSERT_TRUE(PollUntilDone(*m_downloader, 10));
  EXPECT_EQ(refused.status, HTTPDownloader::kStatusError);
  EXPECT_EQ(refused.body, "");

  // These fail before QueueGet returns, and never join the queue.
  for (const char* url : {"not a url", "ftp://127.0.0.1/file", "file:///etc/passwd", ""})
  {
    SCOPED_TRACE(url);
    Outcome outcome;
    m_downloader->QueueGet(url, Into(&outcome));
    EXPECT_TRUE(outcome.called);
    EXPECT_EQ(outcome.status, HTTPDownloader::kStatusError);
    EXPECT_FALSE(m_downloader->HasPending());
  }
}

TEST_F(HTTPDownloaderTest, ACallbackMayQueueTheNextRequest)
{
  Outcome second;
  Outcome first;
  m_downloader->QueueGet(m_server.Url("/ok"), [&](int32_t status, const std::string&, std::vector<uint8_t>) {
    first.called = true;
    first.status = status;
    m_downloader->QueueGet(m_server.Url("/chunked"), Into(&second));
  });
  m_downloader->WaitForAll();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.body, "chunked body");
}

TEST(HTTPDownloaderMimeTypes, GivesTheFirstExtensionForTheWholeTypeIgnoringCase)
{
  struct Case
  {
    const char* content_type;
    const char* extension;
  };
  const Case cases[] = {
    {"image/png", "png"},
    {"IMAGE/PNG", "png"},
    {"text/javascript", "js"},
    {"video/3gpp", "3gp"},
    {"audio/3gpp", "3gp"},
    {"text/xml", "xml"},
    {"application/xml", "xml"},
    {"audio/midi audio/x-midi", "mid"},
    {"audio/midi", ""},
    {"application/x-7z-compressed", "7z"},
    {"audio/aac", "aac"},
    {"text/html; charset=utf-8", ""},
    {"image/pn", ""},
    {"", ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.content_type);
    EXPECT_EQ(HTTPDownloader::ExtensionForMimeType(c.content_type), c.extension);
  }
}

// A program that never downloads does not load libcurl; the first downloader that opens loads it.
// Checked in a fresh process, which no other test has loaded it into.
TEST(HTTPDownloaderLibrary, IsLoadedWhenTheFirstDownloaderOpens)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto loaded = [] { return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  EXPECT_EXIT(
    {
      const bool before = loaded();
      const std::unique_ptr<HTTPDownloader> downloader = HTTPDownloader::Instantiate("vemux-test");
      std::exit(!before && downloader && loaded() ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
}
