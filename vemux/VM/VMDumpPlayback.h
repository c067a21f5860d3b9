// GS dump playback in place of the machine: the replayer's links into the machine and the EE
// execution provider that plays the dump.
#pragma once

#include <string>

class Error;
struct EeCpuProvider;

namespace VMManager::Internal {

// Gives the replayer the machine's links, then loads and parses the dump; the error names the file.
bool LoadGSDumpForPlayback(const std::string& path, Error* error);
// Each step of the EE hands the next packet of the loaded dump to the GS thread.
const EeCpuProvider& DumpPlaybackEeProvider();

} // namespace VMManager::Internal
