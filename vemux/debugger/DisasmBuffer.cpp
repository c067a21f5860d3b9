#include "vemux/debugger/DisasmBuffer.h"

#include <cstdio>
#include <cstring>

void AppendToDisasmBuffer(char* buffer, size_t size, const char* format, va_list args)
{
  const size_t used = std::strlen(buffer);
  if (used + 1 < size)
    std::vsnprintf(buffer + used, size - used, format, args);
}
