#include "vemux/VM/VMMachineManagerLinks.h"

#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VU/VuThread.h"

void VMMachineManagerLinks::WaitVU1ThreadIdle()
{
  mtvuThread.WaitUntilIdle();
}

uint64_t VMMachineManagerLinks::VU1ThreadCycles()
{
  return mtvuThread.thread.CpuCycleCount();
}

void VMMachineManagerLinks::OnFullscreenUIResumed()
{
  if (auto hook = VMManager::Internal::RegisteredFullscreenUIHooks().vm_resumed)
    hook();
}

void VMMachineManagerLinks::NotifyAchievementsPauseChange(bool paused)
{
  if (auto hook = VMManager::Internal::RegisteredAchievementsHooks().pause_changed)
    hook(paused);
}

bool VMMachineManagerLinks::InHardcoreMode()
{
  auto hook = VMManager::Internal::RegisteredAchievementsHooks().in_hardcore_mode;
  return hook && hook();
}
