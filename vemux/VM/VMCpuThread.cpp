// The CPU thread's loop: guest code runs while the machine is running, a reset requested while it
// ran is completed here, and a change of execution providers is installed before running again.
// The host's loop also runs the work posted to the CPU thread.
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/Threading.h"
#include "vemux/EE/EeCpuProvider.h"

#include <atomic>

namespace {

// Whether the shutdown the loop performs for a stop request writes the resume state; set by
// RequestShutdown, taken by the loop.
std::atomic<bool> s_save_resume_state_on_stop{false};

} // namespace

bool VMManager::Internal::RunCpuThreadOnce()
{
  switch (CurrentVMState())
  {
    case VMRunState::Running:
      if (CPUProviderChangePending())
      {
        InstallProviders();
        ClearExecutionCaches();
        SetCPUProviderChangePending(false);
      }
      activeEeCpu->Execute();
      return true;
    case VMRunState::Resetting:
      ResetMachine();
      return true;
    case VMRunState::Paused:
      Threading::SleepMs(1);
      return true;
    default:
      return false;
  }
}

void VMManager::RunCpuThread()
{
  while (Internal::RunCpuThreadOnce())
  {
  }
}

void VMManager::RunCpuThreadLoop()
{
  Internal::OpenCpuThreadQueue();
  while (!Internal::CpuThreadLoopStopRequested() || CurrentVMState() != VMRunState::None)
  {
    Internal::RunCpuThreadTasks();
    const VMRunState state = CurrentVMState();
    if (state == VMRunState::None)
    {
      Internal::WaitForCpuThreadTasks();
      continue;
    }
    if (!Internal::RunCpuThreadOnce() && CurrentVMState() == VMRunState::Stopping)
      Shutdown(s_save_resume_state_on_stop.exchange(false));
  }
  Internal::CloseCpuThreadQueue();
}

void VMManager::StopCpuThreadLoop()
{
  Internal::RequestCpuThreadLoopStop();
}

void VMManager::RequestShutdown(bool save_resume_state)
{
  if (!IsVMLive())
    return;
  s_save_resume_state_on_stop.store(save_resume_state);
  ChangeVMState(VMRunState::Stopping);
}
