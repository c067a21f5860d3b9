#pragma once

// The handler of every failed assertion of the library. `file` is the source path as compiled
// in, `function` the qualified function name. While the failure is reported, the other threads
// of the process are stopped. Returns only for Retry and Ignore; Abort writes a crash report and
// ends the process with exit code 222 (0xBAADC0DE cut to the 8 bits Linux keeps).
void ReportAssertionFailure(const char* file, int line, const char* function, const char* message);

enum class AssertionChoice
{
  Abort,
  Retry,  // break into an attached debugger, then go on
  Ignore, // go on
};

// Decides what to do about a failure, given the full report text. The default asks on the
// terminal when standard input and error are both terminals, and aborts otherwise.
using AssertionPolicy = AssertionChoice (*)(const char* report_text);

// Installs a policy (null restores the default) and returns the previous one.
AssertionPolicy SetAssertionPolicy(AssertionPolicy policy);
