#include "vemux/VM/VMMachineManagerLinks.h"

#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GS.h"
#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <atomic>

namespace {

std::atomic<bool> s_recompiler_exit_requested{false};

// Asked by the recompiler at every event test.
bool TakeRecompilerExitRequest()
{
  return s_recompiler_exit_requested.load(std::memory_order_relaxed) &&
         s_recompiler_exit_requested.exchange(false, std::memory_order_relaxed);
}

} // namespace

void VMMachineManagerLinks::InstallRecompilerExitCheck()
{
  recSetRunCheck(TakeRecompilerExitRequest);
}

// The providers' own ExitExecution may only be called on the CPU thread (the interpreter's jumps
// out of the frames it runs in), while a stop is asked for from any thread. So both providers are
// asked through flags they poll: the interpreter after every branch, the recompiler at its event
// tests, which come at most 3072 cycles apart. The next event is left where it is: the
// recompiler's code holds its cycle count relative to it, so it moves only on the CPU thread.
// Whichever provider is not running keeps its flag and leaves once more after it next starts,
// which costs nothing.
void VMMachineManagerLinks::ExitExecution()
{
  intExitRequested.store(true, std::memory_order_relaxed);
  s_recompiler_exit_requested.store(true, std::memory_order_relaxed);
}

void VMMachineManagerLinks::WaitVU1ThreadIdle()
{
  mtvuThread.WaitUntilIdle();
}

float VMMachineManagerLinks::GuestVerticalRate()
{
  return static_cast<float>(videoModeVerticalRate());
}

bool VMMachineManagerLinks::HostRefreshRate(float* hz)
{
  const std::optional<float> rate = GSHostRefreshRate();
  if (!rate)
    return false;
  *hz = *rate;
  return true;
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
