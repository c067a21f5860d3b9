// The serial EEPROM's image: 64 little-endian words, the MAC address in words 0-2 and their sum
// in word 3.
#pragma once

#include <cstdint>

inline constexpr int kEepromWords = 64;

// Points dev9.eeprom at "eeprom.dat" in the current directory, mapped so that every change
// reaches the file, or else at the built-in image, whose changes last until the process ends. A
// file shorter than the image is read into a zero-padded copy and left unchanged. A mapping an
// earlier call made is released first.
void EepromOpenImage();

// The EEPROM's serial port on the SPEED's PIO registers. Writes take effect only with bits 7 and
// 6 of the value set; bit 5 of a data write is the data-in line, bit 4 of a data read the
// data-out line. The write command's data phase takes one data-in bit per data write, most
// significant first; after 16 bits the word is stored and the address moves on. Word addresses
// wrap at 64.
void EepromPioDirWrite(uint16_t value);
void EepromPioDataWrite(uint16_t value);
uint16_t EepromPioDataRead();
