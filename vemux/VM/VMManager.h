#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SettingsInterface;

namespace Threading {
class OSThreadHandle;
}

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
// VU1 runs on its own thread: "EnableVU1" and "vuThread" are both on.
bool VU1ThreadInUse();
// Settings application marks a change of the CPU execution providers while a machine exists; the
// boot clears it.
void SetCPUProviderChangePending(bool pending);
bool CPUProviderChangePending();
// Whole seconds the machine has run, finished running stretches only, rounded half away from
// zero.
uint64_t RunningSeconds();
// Takes the accumulated running time (in counter ticks) and zeroes it; shutdown and disc changes.
uint64_t TakeRunningTicks();
// Stores a state without the side effects of ChangeVMState: boot, reset and shutdown do their
// matching work themselves.
void StoreVMState(VMRunState state);

// The executable the guest runs, kept on the CPU thread: its path, CRC (0 when not determined),
// entry point (0xFFFFFFFF when none) and whether execution has reached the entry since it was
// loaded.
struct RunningElf
{
  std::string path;
  uint32_t crc = 0;
  uint32_t entry_point = 0xFFFFFFFF;
  bool entry_reached = false;
};
// Writers change the CRC through SetRunningCRC.
RunningElf& CurrentRunningElf();
// Forgets the running executable.
void ClearRunningElf();
// Sets the running ELF's CRC and publishes it to CurrentRunningCRC.
void SetRunningCRC(uint32_t crc);
// Set by the boot when it skips the BIOS menu; cleared when the loader ends fast boot and at
// shutdown.
bool FastBootRequested();
void SetFastBootRequested(bool requested);
// Fast boot was requested and the running ELF has not reached its entry point yet.
bool InFastBootPhase();
// The running ELF is known and has reached its entry point.
bool ReachedElfEntryPoint();
} // namespace Internal

// The running executable's CRC; read without a lock by other threads, so it may be stale.
uint32_t CurrentRunningCRC();

// The older name of CurrentVMState.
VMState GetState();
// Stores the state with its side effects: the timer resolution, pausing and resuming the worker
// threads, sound and achievements, the screen saver and the running-time account. The transition
// is not checked.
void ChangeVMState(VMState state);
// Running, paused or resetting.
bool IsVMLive();

// Hands work to the CPU-thread loop a host runs (RunCpuThreadLoop). A blocking post from another
// thread waits until the work has run; one from the loop's own thread runs it at once. False, with
// the work dropped unrun, while no loop runs. Any thread.
bool PostToCpuThread(std::function<void()> work, bool block);

// True when the processor has SSE4.1. Otherwise false, with a static text for the user (three
// paragraphs) stored into `message`, which is left alone on success.
bool CheckHostProcessor(const char** message);

// Writes the default value of every key of the chosen groups into `si`, under the default SSE
// control register. "UI"/"SettingsVersion" is always made 1.
void WriteDefaultSettings(SettingsInterface& si, bool folders, bool core, bool controllers, bool hotkeys, bool ui);

// From the base settings layer: the folders (created where missing), the logging settings, and
// the achievements integration mode.
void LoadEarlySettings();

// Pins the CPU, VU1 and GS threads to cores of their own while a machine runs with
// "EnableThreadPinning" on, and unpins them otherwise; nothing happens when that state holds
// already.
void ApplyThreadPlacement();

namespace Internal {

// Applies the "Logging" section: sink levels, timestamps, the console channels, the trace
// channels of the configuration, and the log file "emulog.txt" in the logs folder.
void ApplyLoggingSettings(SettingsInterface& si);

// The MTVU and extra software-thread defaults for a processor with `cores` physical cores; 0
// cores logs an error and writes nothing.
void WriteCoreCountDefaults(SettingsInterface& si, uint32_t cores);

// Reads the host topology the first time it is called; later calls, from any thread, return at
// once (a concurrent first caller waits for the first).
void BuildProcessorList();
// One processor per physical core, fastest first; empty when the topology could not be read.
const std::vector<uint32_t>& OrderedProcessors();
// The processors the software renderer's workers may be pinned to: the cores left in the GS
// thread's cluster while the threads are pinned, else none.
const std::vector<uint32_t>& SoftwareRendererProcessors();

// The threads the placement binds besides the GS thread: the CPU thread, recorded when a machine
// boots, and the VU1 thread, recorded by its owner when it starts. An empty handle forgets it.
void SetCPUThread(const Threading::OSThreadHandle& thread);
void SetVU1Thread(const Threading::OSThreadHandle& thread);

// The CPU-thread loop's queue: the loop's thread opens it, runs what was posted, waits for posts
// while it has nothing else to do, and closes it (running what is left) when it ends.
void OpenCpuThreadQueue();
void CloseCpuThreadQueue();
// Runs the work posted so far, oldest first; nothing when called off the loop's thread.
void RunCpuThreadTasks();
// Waits until work is posted or the loop is asked to end; false once it is asked to end.
bool WaitForCpuThreadTasks();
bool CpuThreadLoopStopRequested();
void RequestCpuThreadLoopStop();

} // namespace Internal

} // namespace VMManager
