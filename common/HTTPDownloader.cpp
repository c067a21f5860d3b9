#include "common/HTTPDownloader.h"

#include "common/Logger.h"
#include "common/PerfTimer.h"
#include "common/ProgressCallback.h"
#include "common/Threading.h"

#include <utility>

using State = HTTPDownloader::Transfer::State;

namespace {

bool IsActive(State state)
{
  return state == State::Started || state == State::Receiving;
}

} // namespace

HTTPDownloader::Transfer::~Transfer() = default;

HTTPDownloader::HTTPDownloader() = default;

HTTPDownloader::~HTTPDownloader() = default;

void HTTPDownloader::SetTimeoutSeconds(float timeout)
{
  const std::lock_guard lock(m_lock);
  m_timeout = timeout;
}

void HTTPDownloader::SetMaxBodySize(uint64_t bytes)
{
  const std::lock_guard lock(m_lock);
  m_max_body_size = bytes;
}

void HTTPDownloader::SetMaxActiveRequests(uint32_t count)
{
  const std::lock_guard lock(m_lock);
  m_max_active_requests = count > 0 ? count : 1;
}

void HTTPDownloader::QueueGet(std::string url, Callback callback, ProgressCallback* progress)
{
  Queue(NewRequest(RequestType::Get, std::move(url), std::string(), std::move(callback), progress));
}

void HTTPDownloader::QueuePost(std::string url, std::string post_data, Callback callback, ProgressCallback* progress)
{
  Queue(NewRequest(RequestType::Post, std::move(url), std::move(post_data), std::move(callback), progress));
}

HTTPDownloader::Transfer* HTTPDownloader::NewRequest(RequestType type, std::string url, std::string post_data,
                                                     Callback callback, ProgressCallback* progress)
{
  Transfer* request = AllocateRequest();
  request->owner = this;
  request->type = type;
  request->url = std::move(url);
  request->post_data = std::move(post_data);
  request->callback = std::move(callback);
  request->progress = progress;
  request->start_time = PerfTimer::ReadTicks();
  return request;
}

void HTTPDownloader::Queue(Transfer* request)
{
  std::unique_lock lock(m_lock);
  request->max_body_size = m_max_body_size;
  uint32_t active = 0;
  for (const Transfer* other : m_requests)
    active += IsActive(other->state.load(std::memory_order_acquire)) ? 1 : 0;
  if (active >= m_max_active_requests)
    m_requests.push_back(request);
  else if (BeginRequest(request))
    m_requests.push_back(request);
  else
    FailUnstarted(lock, request);
}

void HTTPDownloader::Poll()
{
  std::unique_lock lock(m_lock);
  PollLocked(lock);
}

void HTTPDownloader::WaitForAll()
{
  std::unique_lock lock(m_lock);
  while (!m_requests.empty())
  {
    Threading::SleepMs(1);
    PollLocked(lock);
  }
}

bool HTTPDownloader::HasPending()
{
  const std::lock_guard lock(m_lock);
  return !m_requests.empty();
}

void HTTPDownloader::CancelAll()
{
  std::unique_lock lock(m_lock);
  while (!m_requests.empty())
  {
    m_requests.front()->state.store(State::Cancelled, std::memory_order_release);
    Complete(lock, 0, kStatusCancelled, false);
  }
}

std::vector<HTTPDownloader::Transfer*> HTTPDownloader::TakeAllRequests()
{
  const std::lock_guard lock(m_lock);
  return std::exchange(m_requests, {});
}

void HTTPDownloader::PollLocked(std::unique_lock<std::mutex>& lock)
{
  if (m_requests.empty())
    return;
  PollBackend();
  const uint64_t now = PerfTimer::ReadTicks();

  uint32_t active = 0, pending = 0;
  // Completing a request releases the lock, during which others may queue; the index stays on
  // the entry that moved into the completed one's place.
  for (size_t i = 0; i < m_requests.size();)
  {
    Transfer* request = m_requests[i];
    const State state = request->state.load(std::memory_order_acquire);
    if (IsActive(state))
    {
      if (now >= request->start_time && PerfTimer::TicksToSeconds(now - request->start_time) >= m_timeout)
      {
        LogError("Request for '%s' timed out", request->url.c_str());
        request->state.store(State::Cancelled, std::memory_order_release);
        Complete(lock, i, kStatusTimedOut, false);
        continue;
      }
      if (request->progress && request->progress->WasCancelRequested())
      {
        LogError("Request for '%s' cancelled", request->url.c_str());
        request->state.store(State::Cancelled, std::memory_order_release);
        Complete(lock, i, kStatusCancelled, false);
        continue;
      }
      const uint32_t received = static_cast<uint32_t>(request->body.size());
      if (request->progress && received != request->last_reported_size)
      {
        request->last_reported_size = received;
        request->progress->SetStepCount(request->content_length);
        request->progress->SetStepPosition(received);
      }
      active++;
      i++;
    }
    else if (state == State::Complete)
    {
      LogVerbose("Request for '%s' complete, returned status code %u and %zu bytes", request->url.c_str(),
                 static_cast<unsigned>(request->status_code), request->body.size());
      Complete(lock, i, request->status_code, true);
    }
    else
    {
      pending++;
      i++;
    }
  }

  if (pending > 0 && active < m_max_active_requests)
    StartPending(lock, active);
}

void HTTPDownloader::StartPending(std::unique_lock<std::mutex>& lock, uint32_t active)
{
  for (size_t i = 0; i < m_requests.size() && active < m_max_active_requests;)
  {
    Transfer* request = m_requests[i];
    if (request->state.load(std::memory_order_acquire) != State::Pending)
    {
      i++;
    }
    else if (BeginRequest(request))
    {
      active++;
      i++;
    }
    else
    {
      m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
      FailUnstarted(lock, request);
    }
  }
}

void HTTPDownloader::Complete(std::unique_lock<std::mutex>& lock, size_t index, int32_t status_code,
                              bool with_response)
{
  Transfer* request = m_requests[index];
  m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(index));
  lock.unlock();
  if (with_response)
    request->callback(status_code, request->content_type, std::move(request->body));
  else
    request->callback(status_code, std::string(), std::vector<uint8_t>());
  FinishRequest(request);
  lock.lock();
}

void HTTPDownloader::FailUnstarted(std::unique_lock<std::mutex>& lock, Transfer* request)
{
  lock.unlock();
  request->callback(kStatusError, request->content_type, std::vector<uint8_t>());
  FinishRequest(request);
  lock.lock();
}
