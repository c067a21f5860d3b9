#pragma once

#include "platform/netif/HostInterfaces.h"

#include <functional>
#include <memory>
#include <string>

// Asynchronous look-ups of a host name's IPv4 address through the C library's getaddrinfo_a,
// each finished on a thread the library starts for it. Every request holds the shared state of
// the HostLookups that started it, so a look-up that finishes after its owner closed drops its
// result instead of reaching the owner.
namespace netif {

enum class LookupOutcome {
  found,
  // The name has no address, or none could be had for now.
  notFound,
  failed,
};

struct LookupResult {
  LookupOutcome outcome = LookupOutcome::failed;
  // The library's code: 0 when found, -1 when the name has addresses but no IPv4 one.
  int code = 0;
  // The first IPv4 address, when found.
  Ipv4 address{};
};

struct LookupState;

class HostLookups {
 public:
  using Completion = std::function<void(const LookupResult&)>;

  HostLookups();
  // Closes.
  ~HostLookups();
  HostLookups(const HostLookups&) = delete;
  HostLookups& operator=(const HostLookups&) = delete;

  // Looks `name` up. `done` runs once, unless this closes first: on the library's thread when the
  // look-up finishes, or on this thread before start returns when it cannot begin.
  void start(const std::string& name, Completion done);
  // Cancels the look-ups the library has not begun yet; their completions run on this thread as
  // failures. Those already running cannot be cancelled.
  void cancelPending();
  // No completion runs after this returns (one that is running is waited for); look-ups that
  // finish later drop their result.
  void close();

 private:
  std::shared_ptr<LookupState> m_state;
};

}  // namespace netif
