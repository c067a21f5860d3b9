#pragma once

#include <cstdint>
#include <string>

// Text printed by programs in the emulated machine is Shift_JIS; these convert it to UTF-8.
// A character the mapping does not define, and a lead byte cut off by the end of the text,
// come out as U+FFFD.
std::string ShiftJisToUtf8(const char* text);
// Stops at a NUL byte or after `max_bytes` bytes (nothing for a count of 0 or less).
std::string ShiftJisToUtf8Bounded(const uint8_t* text, int max_bytes);
