#include "common/HTTPDownloader.h"

#include "common/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Threads queue requests while another polls, and a callback queues from inside a poll.
TEST(HTTPDownloaderThreads, QueuesFromOtherThreadsWhilePolling)
{
  constexpr int kThreads = 4, kEach = 5;
  LoopbackHttpServer server;
  const std::unique_ptr<HTTPDownloader> downloader = HTTPDownloader::Instantiate("vemux-test/1.0");
  ASSERT_NE(downloader, nullptr);
  downloader->SetTimeoutSeconds(10);

  std::atomic<int> done{0};
  const HTTPDownloader::Callback count = [&](int32_t status, const std::string&, std::vector<uint8_t> body) {
    if (status == 200 && body.size() == 15)
      done++;
  };
  std::vector<std::thread> queuers;
  for (int t = 0; t < kThreads; t++)
  {
    queuers.emplace_back([&] {
      for (int i = 0; i < kEach; i++)
      {
        downloader->QueueGet(server.Url("/ok"), [&](int32_t status, const std::string& type, std::vector<uint8_t> body) {
          count(status, type, body);
          downloader->QueueGet(server.Url("/ok"), count);
        });
      }
    });
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((done < 2 * kThreads * kEach || downloader->HasPending()) && std::chrono::steady_clock::now() < deadline)
  {
    downloader->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& queuer : queuers)
    queuer.join();
  EXPECT_EQ(done, 2 * kThreads * kEach);
  EXPECT_FALSE(downloader->HasPending());
}
