#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ProgressCallback;

// Runs HTTP GET and POST requests in the background. Callers queue a request with a completion
// callback and drive completion by polling; at most four requests (or the count set) are active at a time and the
// rest wait in queue order. Each request ends in exactly one call of its callback, with the HTTP
// status (404 and the like included) or a negative code, the response's content type and the body.
class HTTPDownloader
{
public:
  // Status codes besides HTTP statuses.
  static constexpr int32_t kStatusError = -1;
  static constexpr int32_t kStatusTimedOut = -2;
  static constexpr int32_t kStatusCancelled = -3;
  // The largest response body a request accepts unless the caller sets another.
  static constexpr uint64_t kDefaultMaxBodySize = uint64_t{256} << 20;

  using Callback = std::function<void(int32_t status_code, const std::string& content_type, std::vector<uint8_t> body)>;

  enum class RequestType : uint8_t
  {
    Get = 0,
    Post = 1,
  };

  struct Transfer
  {
    enum class State : int32_t
    {
      Pending = 0,   // queued, not started
      Cancelled = 1, // abandoned by a poll for a time-out or a cancel
      Started = 2,   // sent, waiting for the response's headers
      Receiving = 3, // headers in, body arriving
      Complete = 4,  // finished, successfully or not
    };

    virtual ~Transfer();

    HTTPDownloader* owner = nullptr;
    Callback callback;
    ProgressCallback* progress = nullptr;
    std::string url;
    std::string post_data;
    std::string content_type;
    std::vector<uint8_t> body;
    uint64_t start_time = 0; // renewed whenever data arrives, so the time-out measures silence
    int32_t status_code = 0;
    uint32_t content_length = 0; // 0 when the response does not say
    uint32_t last_reported_size = 0;
    uint64_t max_body_size = kDefaultMaxBodySize; // the downloader's limit when it was queued
    bool body_too_large = false; // the back end stopped the body at max_body_size
    RequestType type = RequestType::Get;
    // The back end writes the results above before it stores Complete; the poller reads them
    // only after it has seen Complete.
    std::atomic<State> state{State::Pending};
  };

  HTTPDownloader();
  virtual ~HTTPDownloader();
  HTTPDownloader(const HTTPDownloader&) = delete;
  HTTPDownloader& operator=(const HTTPDownloader&) = delete;

  // Null when the back end cannot be set up.
  static std::unique_ptr<HTTPDownloader> Instantiate(std::string user_agent);

  // Seconds without progress after which an active request is abandoned (30 at first).
  void SetTimeoutSeconds(float timeout);
  // A request whose response body grows past this many bytes fails with kStatusError and an
  // empty body, so an endless response cannot take all memory (kDefaultMaxBodySize at first).
  // Applies to requests queued afterwards.
  void SetMaxBodySize(uint64_t bytes);
  // How many requests may be active at once (4 at first); the rest wait in queue order.
  void SetMaxActiveRequests(uint32_t count);

  // A request that cannot even be started (a URL that does not parse, a scheme other than http
  // and https) has its callback called with kStatusError before these return.
  void QueueGet(std::string url, Callback callback, ProgressCallback* progress = nullptr);
  // Sends `post_data` as a form ("application/x-www-form-urlencoded").
  void QueuePost(std::string url, std::string post_data, Callback callback, ProgressCallback* progress = nullptr);

  // Completes finished, timed-out and cancelled requests and starts waiting ones. Callbacks run
  // on the polling thread without the downloader's lock, so they may queue further requests.
  void Poll();
  // Polls every millisecond until no request is left.
  void WaitForAll();
  bool HasPending();
  // Completes every queued and active request at once with kStatusCancelled, on this thread.
  void CancelAll();

  // The usual file extension for a MIME type, ignoring case; the whole text must match, so a
  // parameter such as "; charset=utf-8" gives no extension. Empty when unknown.
  static std::string ExtensionForMimeType(const std::string& content_type);

protected:
  // A new request record of the back end's kind.
  virtual Transfer* AllocateRequest() = 0;
  // Lets the back end move its transfers on; called at the start of every poll with requests.
  virtual void PollBackend() = 0;
  // Sends the request. True when it is under way (or already Complete with kStatusError, which
  // the next poll reports); false when it could not be started at all: the caller then
  // completes it with kStatusError and releases it.
  virtual bool BeginRequest(Transfer* request) = 0;
  // Releases the request record and whatever the back end holds for it.
  virtual void FinishRequest(Transfer* request) = 0;

  // Every request still in the list, for a back end's destructor to release. Leaves it empty.
  std::vector<Transfer*> TakeAllRequests();

private:
  Transfer* NewRequest(RequestType type, std::string url, std::string post_data, Callback callback,
                       ProgressCallback* progress);
  void Queue(Transfer* request);
  void PollLocked(std::unique_lock<std::mutex>& lock);
  void StartPending(std::unique_lock<std::mutex>& lock, uint32_t active);
  // Takes the request at `index` out of the list and completes it with the lock released, with
  // its content type and body or, for a request abandoned by the poll, with neither.
  void Complete(std::unique_lock<std::mutex>& lock, size_t index, int32_t status_code, bool with_response);
  // Calls the callback of a request that could not be started, with the lock released.
  void FailUnstarted(std::unique_lock<std::mutex>& lock, Transfer* request);

  float m_timeout = 30.0f;
  uint64_t m_max_body_size = kDefaultMaxBodySize;
  uint32_t m_max_active_requests = 4;
  std::mutex m_lock;
  std::vector<Transfer*> m_requests;
};
