#pragma once

#include <string_view>

// What the library sends to a debugger's output. Linux has no such system channel, so the texts
// go nowhere unless the environment variable VEMUX_DEBUGGER_LOG names a file: then each text is
// appended to it (created when missing), where a developer can follow it.
namespace DebuggerOutput {

bool IsEnabled();
void Write(std::string_view text);

} // namespace DebuggerOutput
