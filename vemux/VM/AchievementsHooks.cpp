#include "vemux/VM/AchievementsHooks.h"

#include <atomic>

namespace {

const AchievementsHooks s_no_achievements_glue;
std::atomic<const AchievementsHooks*> s_achievements_hooks{&s_no_achievements_glue};

} // namespace

void VMManager::Internal::SetAchievementsHooks(const AchievementsHooks* hooks)
{
  s_achievements_hooks.store(hooks ? hooks : &s_no_achievements_glue, std::memory_order_release);
}

const AchievementsHooks& VMManager::Internal::RegisteredAchievementsHooks()
{
  return *s_achievements_hooks.load(std::memory_order_acquire);
}
