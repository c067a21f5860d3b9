// The caller's error buffer of every bridge call that can fail.
#pragma once

#include <cstdint>

// Formats one message into `err` with printf semantics, cut to err_size - 1 characters and
// NUL-terminated. Writes nothing when `err` is null or `err_size` is 0.
void FormatBridgeError(char* err, uint32_t err_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
