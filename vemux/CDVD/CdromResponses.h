// What the PS1 CD-ROM controller's command and sector halves share: BCD numbers and the
// response buffer.
#pragma once

#include <cstdint>
#include <initializer_list>

// Signed, so that a relative time before the track start comes out as the hardware gives it
// (-2 is 0xFE).
uint8_t cdromBcd(int32_t value);
// Puts the bytes in the response buffer, ready to be read from the start.
void cdromRespond(std::initializer_list<uint8_t> bytes);
