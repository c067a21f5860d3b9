// What the VU0 and VU1 printers share: the fields of a micro word, a register lane read as a
// float, the component letters and the mnemonic with its dest suffix.
#pragma once

#include "vemux/VU/VuRegisters.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern const char* const vuComponentNames[4];

namespace VuDisasm {

inline uint32_t Ft(uint32_t code)
{
  return (code >> 16) & 31;
}

inline uint32_t Fs(uint32_t code)
{
  return (code >> 11) & 31;
}

inline uint32_t Fd(uint32_t code)
{
  return (code >> 6) & 31;
}

// The integer register fields use the low four bits of their five.
inline uint32_t It(uint32_t code)
{
  return (code >> 16) & 15;
}

inline uint32_t Is(uint32_t code)
{
  return (code >> 11) & 15;
}

inline uint32_t Id(uint32_t code)
{
  return (code >> 6) & 15;
}

inline uint32_t Fsf(uint32_t code)
{
  return (code >> 21) & 3;
}

inline uint32_t Ftf(uint32_t code)
{
  return (code >> 23) & 3;
}

inline uint32_t Imm15(uint32_t code)
{
  return (code & 0x7FF) | ((code >> 10) & 0x7800);
}

// Lane c of a register, 0 x to 3 w, widened for printing.
inline double Lane(const VuVector& v, uint32_t c)
{
  return static_cast<double>(std::bit_cast<float>(v.lane[c]));
}

// The mnemonic column's text: with `dest`, "MNEMONIC.xyzw" with the letters of the set dest bits
// (x bit 24 ... w bit 21), the point kept when no bit is set; else the mnemonic alone.
inline void MnemonicText(char (&out)[256], const char* mnemonic, uint32_t code, bool dest)
{
  if (dest)
    std::snprintf(out, sizeof(out), "%s.%s%s%s%s", mnemonic, code >> 24 & 1 ? "x" : "", code >> 23 & 1 ? "y" : "",
                  code >> 22 & 1 ? "z" : "", code >> 21 & 1 ? "w" : "");
  else
    std::snprintf(out, sizeof(out), "%s", mnemonic);
}

// The lane a broadcast mnemonic names by its last letter.
inline uint32_t BroadcastLane(const char* mnemonic)
{
  switch (mnemonic[std::strlen(mnemonic) - 1])
  {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    default: return 3;
  }
}

} // namespace VuDisasm
