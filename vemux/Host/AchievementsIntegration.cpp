#include "vemux/Host/AchievementsIntegration.h"

#include <atomic>

namespace {

std::atomic<bool> s_external_integration{false};

} // namespace

void Achievements::EnableExternalIntegration()
{
  s_external_integration.store(true, std::memory_order_release);
}

bool Achievements::IsUsingExternalIntegration()
{
  return s_external_integration.load(std::memory_order_acquire);
}
