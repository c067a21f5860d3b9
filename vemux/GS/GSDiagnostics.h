#pragma once

// Error lines and assertion reports of the GS local memory. They write to standard error until
// the common library's log and assertion reporter take their place.

void GSLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "<file>:<line>: assertion failed in function <function>: <message>" and returns.
void GSReportAssertionFailure(const char* file, int line, const char* function, const char* message);
