// The serial EEPROM's image: 64 little-endian words, the MAC address in words 0-2 and their sum
// in word 3.
#pragma once

inline constexpr int kEepromWords = 64;

// Points dev9.eeprom at "eeprom.dat" in the current directory, mapped so that every change
// reaches the file, or else at the built-in image, whose changes last until the process ends. A
// file shorter than the image is read into a zero-padded copy and left unchanged. A mapping an
// earlier call made is released first.
void EepromOpenImage();
