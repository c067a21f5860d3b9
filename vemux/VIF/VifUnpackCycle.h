// The write cycle shared by the unpack loops: destination wrapping, the source position with the
// CL/WL rule, and reads kept inside the readable bytes. `write` (dest, src, cycle) writes one
// quadword.
#pragma once

#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include <cstring>

namespace VifUnpackCycle {

inline constexpr uint32_t kDataMask[2] = {0xFF0, 0x3FF0};

template <bool Filling, typename Write>
inline void Run(const VifUnpackTarget& t, const uint8_t* data, uint32_t readable, Write&& write)
{
  VifUnitState& s = *t.state;
  VifRegisters& regs = *t.regs;
  const uint32_t format = s.cmd & 15;
  const uint32_t size = vifUnpackElementSize[format];
  const uint32_t read = vifUnpackReadSize[format];
  const uint32_t cl = regs.Cl();
  const uint32_t wl = regs.Wl() ? regs.Wl() : 256;
  const uint32_t mask = kDataMask[t.vif];
  uint8_t* memory = t.dataMem;

  // NUM holds 1-256 here; a stray 0 counts 256 rather than running on. The address and the cycle
  // stay in registers until the end.
  uint32_t count = ((regs.num.value - 1) & 0xFF) + 1;
  uint32_t address = s.cmdAddr;
  uint32_t cycle = s.writeCycle;
  uint32_t pos = 0;
  alignas(16) uint8_t edge[16];
  do
  {
    uint32_t* dest = reinterpret_cast<uint32_t*>(memory + (address & mask));
    const uint8_t* src = data + pos;
    if (pos + read > readable) [[unlikely]]
    {
      std::memset(edge, 0, sizeof(edge));
      if (pos < readable)
        std::memcpy(edge, data + pos, readable - pos);
      src = edge;
    }
    write(dest, src, cycle);
    address += 16;
    cycle++;
    if constexpr (Filling)
    {
      if (cycle <= cl)
        pos += size;
      else if (cycle == wl)
        cycle = 0;
    }
    else
    {
      if (cycle >= wl)
      {
        address += (cl - wl) * 16;
        cycle = 0;
      }
      pos += size;
    }
  } while (--count);
  s.cmdAddr = address;
  s.writeCycle = cycle;
  regs.num.value = 0;
}

} // namespace VifUnpackCycle
