// The console print system call's formatter: a printf format string in guest memory with up to
// seven 32-bit values. It knows the conversions d i u o x X c s p and %% with flags, width and
// precision ('*' takes a value) and the length modifiers hh, h and l; %s reads the guest string
// through the peeks. %n (which still takes its value), any other conversion, and a conversion whose
// values are used up come out literally. For a well-formed call the text equals what snprintf
// makes of the same values.
#pragma once

#include <cstdint>
#include <string>

// At most 2047 bytes, the output of a 2048-byte buffer with its terminator.
inline constexpr size_t kGuestPrintLimit = 2047;
inline constexpr int kGuestPrintValues = 7;

std::string eeFormatGuestText(uint32_t format_address, const uint32_t (&values)[kGuestPrintValues]);
