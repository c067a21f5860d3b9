#pragma once

#include <cstdint>
#include <vector>

class SettingsInterface;

namespace Threading {
class OSThreadHandle;
}

enum class VMState : uint8_t
{
  None = 0,
  Starting = 1,
  Running = 2,
  Paused = 3,
  Resetting = 4,
  Stopping = 5,
};

namespace VMManager {

VMState GetState();
void ChangeVMState(VMState state);
bool IsVMLive();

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

} // namespace Internal

} // namespace VMManager
