#pragma once

// The handler of every failed assertion of the library. `file` is the source path as compiled
// in, `function` the qualified function name. Returns only when the failure is to be ignored.
void ReportAssertionFailure(const char* file, int line, const char* function, const char* message);
