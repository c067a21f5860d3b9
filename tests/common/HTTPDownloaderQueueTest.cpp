#include "common/HTTPDownloader.h"
#include "common/PerfTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The queue, the poll and the time-out on a back end that the test drives by hand.

namespace {

using State = HTTPDownloader::Transfer::State;

class ScriptedDownloader final : public HTTPDownloader
{
public:
  ~ScriptedDownloader() override
  {
    for (Transfer* request : TakeAllRequests())
      delete request;
  }

  // Ends a started request as the network would.
  static void Answer(Transfer* request, int32_t status, std::string body)
  {
    request->status_code = status;
    request->content_type = "text/plain";
    request->body.assign(body.begin(), body.end());
    request->state.store(State::Complete);
  }

  std::vector<Transfer*> begun;
  bool refuse = false;
  int finished = 0;

protected:
  Transfer* AllocateRequest() override { return new Transfer(); }
  void PollBackend() override {}
  bool BeginRequest(Transfer* request) override
  {
    if (refuse)
      return false;
    request->state.store(State::Started);
    begun.push_back(request);
    return true;
  }
  void FinishRequest(Transfer* request) override
  {
    finished++;
    delete request;
  }
};

struct CountedOutcome
{
  int calls = 0;
  int32_t status = 0;
  std::string body;
};

HTTPDownloader::Callback CountInto(CountedOutcome* outcome)
{
  return [outcome](int32_t status, const std::string&, std::vector<uint8_t> body) {
    outcome->calls++;
    outcome->status = status;
    outcome->body.assign(body.begin(), body.end());
  };
}

} // namespace

TEST(HTTPDownloaderQueue, StartsFourAtOnceAndTheNextWhenOneCompletes)
{
  ScriptedDownloader downloader;
  CountedOutcome outcomes[5];
  for (int i = 0; i < 5; i++)
    downloader.QueueGet("http://host/" + std::to_string(i), CountInto(&outcomes[i]));
  ASSERT_EQ(downloader.begun.size(), 4u);

  downloader.Poll();
  EXPECT_EQ(downloader.begun.size(), 4u);

  ScriptedDownloader::Answer(downloader.begun[1], 200, "one");
  downloader.Poll();
  EXPECT_EQ(outcomes[1].calls, 1);
  EXPECT_EQ(outcomes[1].status, 200);
  EXPECT_EQ(outcomes[1].body, "one");
  ASSERT_EQ(downloader.begun.size(), 5u);
  EXPECT_EQ(downloader.begun[4]->url, "http://host/4");
  EXPECT_EQ(downloader.finished, 1);

  for (HTTPDownloader::Transfer* request : {downloader.begun[0], downloader.begun[2], downloader.begun[3], downloader.begun[4]})
    ScriptedDownloader::Answer(request, 404, "");
  downloader.WaitForAll();
  for (const CountedOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(downloader.finished, 5);
}

TEST(HTTPDownloaderQueue, ARequestThatCannotStartFailsAtOnceAndMayQueueAgain)
{
  ScriptedDownloader downloader;
  downloader.refuse = true;
  CountedOutcome retried;
  int calls = 0;
  downloader.QueueGet("bad", [&](int32_t status, const std::string&, std::vector<uint8_t>) {
    calls++;
    EXPECT_EQ(status, HTTPDownloader::kStatusError);
    // The lock is not held here, so queueing again does not deadlock.
    downloader.refuse = false;
    downloader.QueueGet("http://host/retry", CountInto(&retried));
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(downloader.finished, 1);
  ASSERT_EQ(downloader.begun.size(), 1u);
  EXPECT_EQ(downloader.begun[0]->url, "http://host/retry");

  // A waiting request that fails to start when its turn comes leaves the queue the same way.
  for (int i = 0; i < 3; i++)
    downloader.QueueGet("http://host/busy", CountInto(&retried));
  CountedOutcome refused;
  downloader.QueueGet("http://host/refused", CountInto(&refused));
  downloader.refuse = true;
  ScriptedDownloader::Answer(downloader.begun[0], 200, "");
  downloader.Poll();
  EXPECT_EQ(refused.calls, 1);
  EXPECT_EQ(refused.status, HTTPDownloader::kStatusError);
}

// The time-out measures the time since the request's last data, not since it was queued.
TEST(HTTPDownloaderQueue, TimesOutOnlyRequestsSilentForTheWholeTimeOut)
{
  ScriptedDownloader downloader;
  downloader.SetTimeoutSeconds(30);
  CountedOutcome silent, recent;
  downloader.QueueGet("http://host/silent", CountInto(&silent));
  downloader.QueueGet("http://host/recent", CountInto(&recent));
  const uint64_t now = PerfTimer::ReadTicks();
  downloader.begun[0]->start_time = now - PerfTimer::SecondsToTicks(31);
  downloader.begun[0]->body = {'p', 'a', 'r', 't'};
  downloader.begun[1]->start_time = now - PerfTimer::SecondsToTicks(29);

  downloader.Poll();
  EXPECT_EQ(silent.calls, 1);
  EXPECT_EQ(silent.status, HTTPDownloader::kStatusTimedOut);
  EXPECT_EQ(silent.body, "");
  EXPECT_EQ(recent.calls, 0);
  EXPECT_TRUE(downloader.HasPending());
}

TEST(HTTPDownloaderQueue, RaisedLimitStartsMoreAndCancelAllEndsQueuedAndActive)
{
  ScriptedDownloader downloader;
  downloader.SetMaxActiveRequests(10);
  CountedOutcome outcomes[12];
  for (CountedOutcome& outcome : outcomes)
    downloader.QueueGet("http://127.0.0.1/x", CountInto(&outcome));
  EXPECT_EQ(downloader.begun.size(), 10u);

  downloader.CancelAll();
  EXPECT_FALSE(downloader.HasPending());
  EXPECT_EQ(downloader.finished, 12);
  for (const CountedOutcome& outcome : outcomes)
  {
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, HTTPDownloader::kStatusCancelled);
  }
}
