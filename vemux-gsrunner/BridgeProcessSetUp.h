// What the first successful create sets up for the life of the process: logging, the folders
// with the resources beside the library, the processor check, the in-memory base settings layer
// filled with every default, the early settings, and the UI font.
#pragma once

#include <string>

// Runs the set-up steps not yet done; true once all have succeeded, then at once on every later
// call. On failure `error` holds the reason.
bool BridgeProcessSetUp(std::string* error);

// Console and file sinks from VEMUX_NOCONSOLE and ZELT_VEMUX_GS_LOG_FILE; once per process.
void BridgeSetUpLogging();

// The folder of the library file that holds the bridge; empty when it cannot be found.
std::string BridgeLibraryDirectory();
