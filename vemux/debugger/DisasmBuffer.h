// Appending to a fixed disassembly buffer: the IOP and VU printers build their line in one
// 1024-character buffer per family and thread.
#pragma once

#include <cstdarg>
#include <cstddef>

inline constexpr size_t kDisasmBufferSize = 1024;

// Formats at the current end of the NUL-terminated text in `buffer` into the space left; the text
// never grows past size - 1 characters and stays NUL-terminated.
// The family's own variadic append passes its arguments on as `args`.
void AppendToDisasmBuffer(char* buffer, size_t size, const char* format, va_list args)
  __attribute__((format(printf, 3, 0)));
