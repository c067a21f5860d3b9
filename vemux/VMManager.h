#pragma once

#include <cstdint>

// The machine's life-cycle state: written only by the VM manager, read everywhere without a lock.
enum class VMRunState : int32_t
{
  None = 0,
  Starting = 1,
  Running = 2,
  Paused = 3,
  Resetting = 4,
  Stopping = 5,
};
using VMState = VMRunState;

namespace VMManager {

// One acquire load each; no lock.
VMRunState CurrentVMState();
// Pauses or resumes a live machine (running, paused or resetting); any other state is left alone.
void PauseOrResume(bool pause);
// Asks the host to keep the display awake, or lets it sleep again; nothing when the wish is what
// the host granted last.
void UpdateScreensaverInhibit(bool inhibit);

namespace Internal {
// True when the CPU thread must leave guest code: the machine is not running, or another set of
// execution providers is to be installed. A relaxed load, polled from the CPU thread's loop.
bool ShouldStopExecution();
// Settings application marks a change of the CPU execution providers while a machine exists; the
// boot clears it.
void SetCPUProviderChangePending(bool pending);
// Whole seconds the machine has run, finished running stretches only, rounded half away from
// zero.
uint64_t RunningSeconds();
// Takes the accumulated running time (in counter ticks) and zeroes it; shutdown and disc changes.
uint64_t TakeRunningTicks();
// Stores a state without the side effects of ChangeVMState: boot, reset and shutdown do their
// matching work themselves.
void StoreVMState(VMRunState state);
} // namespace Internal

// The older name of CurrentVMState.
VMState GetState();
// Stores the state with its side effects: the timer resolution, pausing and resuming the worker
// threads, sound and achievements, the screen saver and the running-time account. The transition
// is not checked.
void ChangeVMState(VMState state);
// Running, paused or resetting.
bool IsVMLive();

} // namespace VMManager
