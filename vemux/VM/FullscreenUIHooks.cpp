#include "vemux/VM/FullscreenUIHooks.h"

#include <atomic>

namespace {

const FullscreenUIHooks s_no_interface;
std::atomic<const FullscreenUIHooks*> s_hooks{&s_no_interface};

} // namespace

void VMManager::Internal::SetFullscreenUIHooks(const FullscreenUIHooks* hooks)
{
  s_hooks.store(hooks ? hooks : &s_no_interface, std::memory_order_release);
}

const FullscreenUIHooks& VMManager::Internal::RegisteredFullscreenUIHooks()
{
  return *s_hooks.load(std::memory_order_acquire);
}
