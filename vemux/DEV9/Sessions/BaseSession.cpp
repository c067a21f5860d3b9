#include "vemux/DEV9/Sessions/BaseSession.h"

#include <functional>

namespace Sessions {

namespace {

template <typename T>
size_t HashOf(T value)
{
  return std::hash<T>{}(value);
}

} // namespace

size_t ConnectionKeyHash::operator()(const ConnectionKey& key) const
{
  size_t h = 17;
  for (uint8_t byte : key.remoteIP.bytes)
    h = h * 23 + HashOf<uint8_t>(byte);
  h = h * 23 + HashOf<uint8_t>(key.protocol);
  h = h * 23 + HashOf<uint16_t>(key.guestPort);
  h = h * 23 + HashOf<uint16_t>(key.remotePort);
  return h;
}

BaseSession::~BaseSession() = default;

void BaseSession::AddClosedHandler(ClosedHandler handler)
{
  std::lock_guard lock(m_handlersLock);
  closedHandlers.push_back(std::move(handler));
}

void BaseSession::RaiseClosed()
{
  std::vector<ClosedHandler> handlers;
  {
    // Taking the list under the lock lets two threads raise at once and still reach each
    // handler only once.
    std::lock_guard lock(m_handlersLock);
    handlers.swap(closedHandlers);
  }
  for (ClosedHandler& handler : handlers)
    handler(this);
}

} // namespace Sessions
