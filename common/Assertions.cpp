#include "common/Assertions.h"

#include <cstdio>
#include <cstdlib>

void ReportAssertionFailure(const char* file, int line, const char* function, const char* message)
{
  std::fprintf(stderr, "%s:%d: assertion failed in function %s: %s\n", file, line, function, message);
  std::fflush(stderr);
  std::abort();
}
