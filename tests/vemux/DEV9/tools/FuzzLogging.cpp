// The fuzz targets are built apart from the common library: their log lines are formatted, so
// that every argument is read, and dropped.
#include "common/Logger.h"

#include <cstdarg>
#include <cstdio>

namespace {

void Formatted(const char* format, va_list ap)
{
  char line[1024];
  std::vsnprintf(line, sizeof(line), format, ap);
}

} // namespace

void LogInfo(const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  Formatted(format, ap);
  va_end(ap);
}

void LogError(const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  Formatted(format, ap);
  va_end(ap);
}
