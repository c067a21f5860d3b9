#include "vemux-gsrunner/BridgeError.h"

#include <cstdarg>
#include <cstdio>

void FormatBridgeError(char* err, uint32_t err_size, const char* format, ...)
{
  if (!err || err_size == 0)
    return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(err, err_size, format, args);
  va_end(args);
  err[err_size - 1] = '\0';
}
