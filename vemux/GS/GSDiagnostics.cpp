#include "vemux/GS/GSDiagnostics.h"

#include <cstdarg>
#include <cstdio>

void GSLogError(const char* format, ...)
{
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void GSReportAssertionFailure(const char* file, int line, const char* function, const char* message)
{
  std::fprintf(stderr, "%s:%d: assertion failed in function %s: %s\n", file, line, function, message);
}
