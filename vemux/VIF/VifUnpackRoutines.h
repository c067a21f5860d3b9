// The quadword routines of the unpack tables, written once as templates over the format, USN,
// MODE and mask row. Included by the two files that fill the tables.
#pragma once

#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace VifUnpackRoutines {

// Format = VN x 4 + VL; VL 3 is defined for VN 3 only (V4-5).
constexpr bool Undefined(int format)
{
  return (format & 3) == 3 && format != 15;
}

template <int Width, bool Usn>
inline uint32_t Component(const uint8_t* src, int index)
{
  if constexpr (Width == 4)
  {
    uint32_t v;
    std::memcpy(&v, src + 4 * index, 4);
    return v;
  }
  else if constexpr (Width == 2)
  {
    uint16_t v;
    std::memcpy(&v, src + 2 * index, 2);
    return Usn ? v : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  }
  else
  {
    const uint8_t v = src[index];
    return Usn ? v : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  }
}

// The converted lane values of one element.
template <int Format, bool Usn>
inline void ReadElement(const uint8_t* src, uint32_t d[4])
{
  if constexpr (Format == 15)
  {
    uint16_t h;
    std::memcpy(&h, src, 2);
    d[0] = (h & 0x1Fu) << 3;
    d[1] = ((h >> 5) & 0x1Fu) << 3;
    d[2] = ((h >> 10) & 0x1Fu) << 3;
    d[3] = ((h >> 15) & 1u) << 7;
  }
  else
  {
    constexpr int width = 4 >> (Format & 3);
    constexpr int vn = Format >> 2;
    if constexpr (Format == 12)
      std::memcpy(d, src, 16);
    else if constexpr (vn == 0)
      d[0] = d[1] = d[2] = d[3] = Component<width, Usn>(src, 0);
    else if constexpr (vn == 1)
    {
      d[0] = d[2] = Component<width, Usn>(src, 0);
      d[1] = d[3] = Component<width, Usn>(src, 1);
    }
    else
    {
      for (int j = 0; j < 4; j++)
        d[j] = Component<width, Usn>(src, j);
    }
  }
}

inline void WarnInvalid()
{
  LogWarning("Vpu/Vif: Invalid Unpack");
}

// The table entry of MODE `Mode`: with M, the lane controls come from MASK at the cycle row of
// the target's write cycle; data lanes go through MODE (V4-5 ignores it).
template <int Mode, bool Usn, int Kind>
void Quad(const VifUnpackTarget& t, uint32_t* dest, const uint8_t* src)
{
  constexpr int format = Kind & 15;
  constexpr bool masked = (Kind & 16) != 0;
  if constexpr (Undefined(format))
  {
    WarnInvalid();
  }
  else
  {
    uint32_t d[4];
    ReadElement<format, Usn>(src, d);
    uint32_t* row = t.state->row;
    const uint32_t cycle_row = masked ? std::min<uint32_t>(t.state->writeCycle, 3) : 0;
    const uint32_t mask = masked ? t.regs->mask.value : 0;
    for (int j = 0; j < 4; j++)
    {
      const uint32_t control = (mask >> (2 * (4 * cycle_row + j))) & 3;
      switch (control)
      {
        case 0:
          if constexpr (Mode == 0 || format == 15)
            dest[j] = d[j];
          else if constexpr (Mode == 1)
            dest[j] = d[j] + row[j];
          else if constexpr (Mode == 2)
            dest[j] = row[j] = row[j] + d[j];
          else
            dest[j] = row[j] = d[j];
          break;
        case 1: dest[j] = row[j]; break;
        case 2: dest[j] = t.state->col[cycle_row]; break;
        default: break;
      }
    }
  }
}

// MODE 0 at a fixed cycle row: without M the data quadword; with M, per lane
// (data AND data mask) OR (old AND protect mask) OR fill, from the VIF's mask table.
template <bool Usn, int Kind, int Row>
void Mode0Quad(const VifUnpackTarget& t, uint32_t* dest, const uint8_t* src)
{
  constexpr int format = Kind & 15;
  if constexpr (Undefined(format))
  {
    WarnInvalid();
  }
  else
  {
    uint32_t d[4];
    ReadElement<format, Usn>(src, d);
    if constexpr ((Kind & 16) == 0)
    {
      std::memcpy(dest, d, 16);
    }
    else
    {
      const VifUnpackMasks& m = vifUnpackMasks[t.vif];
      uint32_t out[4];
      for (int j = 0; j < 4; j++)
        out[j] = (d[j] & m.data[Row][j]) | (dest[j] & m.protect[Row][j]) | m.fill[Row][j];
      std::memcpy(dest, out, 16);
    }
  }
}

} // namespace VifUnpackRoutines
