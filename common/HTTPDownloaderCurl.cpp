#include "common/HTTPDownloader.h"

#include "common/Linux/LoadedFunctions.h"
#include "common/Logger.h"
#include "common/PerfTimer.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <limits>
#include <mutex>

// The back end on libcurl's multi interface. Transfers move on inside PollBackend, on the polling
// thread and under the downloader's lock, so libcurl's callbacks never race with the poller. The
// multi handle has a lock of its own because FinishRequest runs without the downloader's lock.
// The process loads libcurl when the first downloader opens: with the thirty-odd libraries it
// needs, it would otherwise add to the start of every program that never downloads.

namespace {

struct LibCurl
{
  LoadedFunctions library{"libcurl.so.4"};
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;

  LibCurl()
  {
    library.Find(global_init, "curl_global_init");
    library.Find(url, "curl_url");
    library.Find(url_set, "curl_url_set");
    library.Find(url_get, "curl_url_get");
    library.Find(url_cleanup, "curl_url_cleanup");
    library.Find(free, "curl_free");
    library.Find(easy_init, "curl_easy_init");
    library.Find(easy_setopt, "curl_easy_setopt");
    library.Find(easy_getinfo, "curl_easy_getinfo");
    library.Find(easy_strerror, "curl_easy_strerror");
    library.Find(easy_cleanup, "curl_easy_cleanup");
    library.Find(multi_init, "curl_multi_init");
    library.Find(multi_add_handle, "curl_multi_add_handle");
    library.Find(multi_remove_handle, "curl_multi_remove_handle");
    library.Find(multi_perform, "curl_multi_perform");
    library.Find(multi_info_read, "curl_multi_info_read");
    library.Find(multi_cleanup, "curl_multi_cleanup");
  }
};

// Loaded on the first call; every other call comes from a downloader that opened, so with every
// function found.
const LibCurl& Curl()
{
  static const LibCurl library;
  return library;
}

// Connecting, and sending or receiving with no byte moving, give up after this long.
constexpr long kConnectTimeoutMs = 15000;
constexpr long kStalledSeconds = 15;
// An announced length is reserved up to this size; a larger body grows as it arrives, so a
// peer cannot make us allocate what it merely claims.
constexpr size_t kMaxReservedBody = 16 * 1024 * 1024;

struct CurlTransfer final : HTTPDownloader::Transfer
{
  CURL* handle = nullptr;
  char error[CURL_ERROR_SIZE] = {};
};

bool IsSupportedScheme(const char* scheme)
{
  return scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
}

// Checks that the URL parses and names http or https; `secure` tells which.
bool CheckURL(const std::string& url, bool* secure)
{
  CURLU* parsed = Curl().url();
  char* scheme = nullptr;
  CURLUcode result = Curl().url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  if (result == CURLUE_OK)
    result = Curl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
  const bool supported = result == CURLUE_OK && IsSupportedScheme(scheme);
  *secure = supported && strcasecmp(scheme, "https") == 0;
  Curl().free(scheme);
  Curl().url_cleanup(parsed);
  if (result != CURLUE_OK)
  {
    LogError("curl_url_set() failed: %u", static_cast<unsigned>(result));
    return false;
  }
  if (!supported)
  {
    LogError("Unsupported scheme in URL '%s'", url.c_str());
    return false;
  }
  return true;
}

// A header line; the empty line after a response's headers makes them known. Interim responses
// (1xx) are skipped, and a redirect's headers are replaced by those of the response it leads to.
size_t OnHeaderLine(char* line, size_t size, size_t count, void* user)
{
  const size_t length = size * count;
  CurlTransfer* transfer = static_cast<CurlTransfer*>(user);
  if (!(length == 2 && line[0] == '\r' && line[1] == '\n') && !(length == 1 && line[0] == '\n'))
    return length;

  long status = 0;
  Curl().easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200)
    return length;
  curl_off_t content_length = -1;
  Curl().easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);
  const char* content_type = nullptr;
  Curl().easy_getinfo(transfer->handle, CURLINFO_CONTENT_TYPE, &content_type);

  transfer->status_code = static_cast<int32_t>(status);
  transfer->content_length = content_length < 0 ? 0u
                                                : static_cast<uint32_t>(std::min<curl_off_t>(
                                                    content_length, std::numeric_limits<uint32_t>::max()));
  transfer->content_type = content_type ? content_type : "";
  transfer->body.clear();
  try
  {
    transfer->body.reserve(std::min<uint64_t>({transfer->content_length, kMaxReservedBody, transfer->max_body_size}));
  }
  catch (const std::bad_alloc&)
  {
    return 0;
  }
  transfer->state.store(HTTPDownloader::Transfer::State::Receiving, std::memory_order_release);
  return length;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user)
{
  const size_t length = size * count;
  CurlTransfer* transfer = static_cast<CurlTransfer*>(user);
  if (length > transfer->max_body_size - transfer->body.size())
  {
    transfer->body_too_large = true;
    return 0; // libcurl ends the transfer with a write error
  }
  try
  {
    transfer->body.insert(transfer->body.end(), data, data + length);
  }
  catch (const std::bad_alloc&)
  {
    return 0; // libcurl ends the transfer with a write error
  }
  transfer->start_time = PerfTimer::ReadTicks();
  return length;
}

class HTTPDownloaderCurl final : public HTTPDownloader
{
public:
  explicit HTTPDownloaderCurl(std::string user_agent) : m_user_agent(std::move(user_agent)) {}

  ~HTTPDownloaderCurl() override
  {
    // Requests still queued are released without their callbacks.
    for (Transfer* request : TakeAllRequests())
      FinishRequest(request);
    if (m_multi)
      Curl().multi_cleanup(m_multi);
  }

  bool OpenSession()
  {
    const LibCurl& curl = Curl();
    if (!curl.library.Problem().empty())
    {
      LogError("libcurl could not be loaded: %s", curl.library.Problem().c_str());
      return false;
    }
    static std::once_flag s_global_init;
    static CURLcode s_global_result = CURLE_OK;
    std::call_once(s_global_init, [&curl] { s_global_result = curl.global_init(CURL_GLOBAL_DEFAULT); });
    if (s_global_result != CURLE_OK)
    {
      LogError("curl_global_init() failed: %u", static_cast<unsigned>(s_global_result));
      return false;
    }
    m_multi = curl.multi_init();
    if (!m_multi)
    {
      LogError("curl_multi_init() failed");
      return false;
    }
    return true;
  }

protected:
  Transfer* AllocateRequest() override { return new CurlTransfer(); }

  void PollBackend() override
  {
    const std::lock_guard lock(m_multi_lock);
    int running = 0;
    Curl().multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(m_multi, &left))
    {
      if (message->msg != CURLMSG_DONE)
        continue;
      CurlTransfer* transfer = nullptr;
      Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (!transfer || transfer->state.load(std::memory_order_acquire) == Transfer::State::Cancelled)
        continue;
      if (transfer->body_too_large)
      {
        LogError("HTTP request for '%s' failed: the response body is larger than %llu bytes", transfer->url.c_str(),
                 static_cast<unsigned long long>(transfer->max_body_size));
        transfer->status_code = kStatusError;
        transfer->body = {};
      }
      else if (message->data.result != CURLE_OK)
      {
        LogError("HTTP request for '%s' failed: %s", transfer->url.c_str(),
                 transfer->error[0] ? transfer->error : Curl().easy_strerror(message->data.result));
        transfer->status_code = kStatusError;
      }
      transfer->state.store(Transfer::State::Complete, std::memory_order_release);
    }
  }

  bool BeginRequest(Transfer* request) override
  {
    CurlTransfer* transfer = static_cast<CurlTransfer*>(request);
    bool secure = false;
    if (!CheckURL(transfer->url, &secure))
      return false;

    transfer->handle = Curl().easy_init();
    if (!transfer->handle)
    {
      LogError("Failed to start HTTP request for '%s': %u", transfer->url.c_str(),
               static_cast<unsigned>(CURLE_OUT_OF_MEMORY));
      return false;
    }
    const CURLcode set = SetOptions(transfer, secure);
    if (set != CURLE_OK)
    {
      LogError("curl_easy_setopt() failed: %u", static_cast<unsigned>(set));
      Curl().easy_cleanup(transfer->handle);
      transfer->handle = nullptr;
      return false;
    }

    CURLMcode added;
    {
      const std::lock_guard lock(m_multi_lock);
      added = Curl().multi_add_handle(m_multi, transfer->handle);
    }
    if (added != CURLM_OK)
    {
      LogError("curl_multi_add_handle() failed: %u", static_cast<unsigned>(added));
      transfer->status_code = kStatusError;
      transfer->state.store(Transfer::State::Complete, std::memory_order_release);
      return true;
    }
    LogVerbose("Started HTTP request for '%s'", transfer->url.c_str());
    transfer->start_time = PerfTimer::ReadTicks();
    transfer->state.store(Transfer::State::Started, std::memory_order_release);
    return true;
  }

  void FinishRequest(Transfer* request) override
  {
    CurlTransfer* transfer = static_cast<CurlTransfer*>(request);
    if (transfer->handle)
    {
      const std::lock_guard lock(m_multi_lock);
      Curl().multi_remove_handle(m_multi, transfer->handle);
      Curl().easy_cleanup(transfer->handle);
    }
    delete transfer;
  }

private:
  CURLcode SetOptions(CurlTransfer* transfer, bool secure)
  {
    CURL* handle = transfer->handle;
    CURLcode result = CURLE_OK;
    const auto set = [&result, handle](CURLoption option, auto value) {
      if (result == CURLE_OK)
        result = Curl().easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, transfer->url.c_str());
    set(CURLOPT_USERAGENT, m_user_agent.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(transfer));
    set(CURLOPT_ERRORBUFFER, transfer->error);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    set(CURLOPT_HEADERDATA, static_cast<void*>(transfer));
    set(CURLOPT_WRITEFUNCTION, &OnBodyData);
    set(CURLOPT_WRITEDATA, static_cast<void*>(transfer));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but never from https down to http.
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    if (transfer->type == RequestType::Post)
    {
      // Without a Content-Type of its own, a POST body goes as application/x-www-form-urlencoded.
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->post_data.size()));
      set(CURLOPT_POSTFIELDS, transfer->post_data.c_str());
    }
    return result;
  }

  std::string m_user_agent;
  CURLM* m_multi = nullptr;
  std::mutex m_multi_lock;
};

} // namespace

std::unique_ptr<HTTPDownloader> HTTPDownloader::Instantiate(std::string user_agent)
{
  auto downloader = std::make_unique<HTTPDownloaderCurl>(std::move(user_agent));
  if (!downloader->OpenSession())
    return nullptr;
  return downloader;
}
