#include "platform/netif/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace netif {

namespace {

struct Request;

// The library's codes as outcomes; any other code is a failure. A name server that cannot answer
// now counts as not finding the name.
struct CodeOutcome {
  int code;
  LookupOutcome outcome;
};
constexpr CodeOutcome kOutcomes[] = {
  {0, LookupOutcome::found},
  {EAI_NONAME, LookupOutcome::notFound},
  {EAI_NODATA, LookupOutcome::notFound},
  {EAI_AGAIN, LookupOutcome::notFound},
};

LookupResult resultOf(int code, const addrinfo* addresses)
{
  LookupResult result;
  result.code = code;
  result.outcome = LookupOutcome::failed;
  for (const CodeOutcome& known : kOutcomes)
    if (known.code == code)
      result.outcome = known.outcome;
  if (result.outcome != LookupOutcome::found)
    return result;
  for (const addrinfo* a = addresses; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      std::memcpy(result.address.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
      return result;
    }
  }
  result.outcome = LookupOutcome::failed;
  result.code = -1;
  return result;
}

}  // namespace

struct LookupState {
  std::mutex mutex;
  bool open = true;
  // Started and not finished; each owns itself until it finishes or is cancelled.
  std::vector<Request*> running;
};

namespace {

struct Request {
  gaicb block{};
  addrinfo hints{};
  sigevent event{};
  std::string name;
  HostLookups::Completion done;
  std::shared_ptr<LookupState> state;
};

void forget(LookupState& state, Request* request)
{
  state.running.erase(std::find(state.running.begin(), state.running.end(), request));
}

void finished(sigval value)
{
  Request* request = static_cast<Request*>(value.sival_ptr);
  const LookupResult result = resultOf(gai_error(&request->block), request->block.ar_result);
  {
    // Held while the completion runs, so that closing waits for it.
    std::scoped_lock lock(request->state->mutex);
    forget(*request->state, request);
    if (request->state->open)
      request->done(result);
  }
  if (request->block.ar_result)
    freeaddrinfo(request->block.ar_result);
  delete request;
}

}  // namespace

HostLookups::HostLookups() : m_state(std::make_shared<LookupState>()) {}

HostLookups::~HostLookups()
{
  close();
}

void HostLookups::start(const std::string& name, Completion done)
{
  auto* request = new Request();
  request->name = name;
  request->done = std::move(done);
  request->state = m_state;
  request->hints.ai_family = AF_INET;
  request->block.ar_name = request->name.c_str();
  request->block.ar_request = &request->hints;
  request->event.sigev_notify = SIGEV_THREAD;
  request->event.sigev_notify_function = finished;
  request->event.sigev_value.sival_ptr = request;
  gaicb* list[] = {&request->block};

  // Listed first: the library may finish the look-up before it returns.
  std::unique_lock lock(m_state->mutex);
  m_state->running.push_back(request);
  const int code = getaddrinfo_a(GAI_NOWAIT, list, 1, &request->event);
  if (code == 0)
    return;
  forget(*m_state, request);
  lock.unlock();
  request->done(resultOf(code, nullptr));
  delete request;
}

void HostLookups::cancelPending()
{
  std::vector<Request*> cancelled;
  {
    std::scoped_lock lock(m_state->mutex);
    for (Request* request : m_state->running)
      if (gai_cancel(&request->block) == EAI_CANCELED)
        cancelled.push_back(request);
    for (Request* request : cancelled)
      forget(*m_state, request);
  }
  // The library no longer holds them, and no notification comes.
  for (Request* request : cancelled) {
    request->done(resultOf(EAI_CANCELED, nullptr));
    delete request;
  }
}

void HostLookups::close()
{
  std::scoped_lock lock(m_state->mutex);
  m_state->open = false;
}

}  // namespace netif
