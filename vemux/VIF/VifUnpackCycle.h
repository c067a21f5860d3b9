// The write cycle shared by the unpack loops: destination wrapping, the source position with the
// CL/WL rule, and reads kept inside the readable bytes; whole cycles that need neither run without
// the per-quadword checks. `write` (dest, src, cycle) writes one quadword.
#pragma once

#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include <algorithm>
#include <cstring>

namespace VifUnpackCycle {

inline constexpr uint32_t kDataMask[2] = {0xFF0, 0x3FF0};

// One whole write cycle of `wl` quadwords from its first row on, with every read inside the data
// and every write inside the memory: the cycle row of each write is known here, so the writer's
// row selection folds away (rows 0-2, then row 3 for the rest). Filling cycles read their first
// `cl` elements and then repeat the next one, as the quadword-by-quadword loop does.
template <bool Filling, typename Write>
inline void RunWholeCycle(uint8_t* dest, const uint8_t* src, uint32_t size, uint32_t cl, uint32_t wl, Write& write)
{
  const auto element = [&](uint32_t k) { return src + size * (Filling ? std::min(k, cl) : k); };
  write(reinterpret_cast<uint32_t*>(dest), element(0), 0u);
  if (wl > 1)
    write(reinterpret_cast<uint32_t*>(dest + 16), element(1), 1u);
  if (wl > 2)
    write(reinterpret_cast<uint32_t*>(dest + 32), element(2), 2u);
  if (wl > 3)
    write(reinterpret_cast<uint32_t*>(dest + 48), element(3), 3u);
  for (uint32_t k = 4; k < wl; k++)
    write(reinterpret_cast<uint32_t*>(dest + 16 * k), element(k), k);
}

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
  // A whole cycle reads up to its last element (filling: the one after its first CL) and moves
  // the source and the destination on by these.
  const uint32_t last_element = Filling ? std::min(wl - 1, cl) : wl - 1;
  const uint32_t cycle_source = size * (Filling ? cl : wl);
  const uint32_t cycle_dest = 16 * (Filling ? wl : cl);

  // NUM holds 1-256 here; a stray 0 counts 256 rather than running on. The address and the cycle
  // stay in registers until the end.
  uint32_t count = ((regs.num.value - 1) & 0xFF) + 1;
  uint32_t address = s.cmdAddr;
  uint32_t cycle = s.writeCycle;
  uint32_t pos = 0;
  alignas(16) uint8_t edge[16];
  while (count != 0)
  {
    if (cycle == 0 && count >= wl && pos + size * last_element + read <= readable &&
        (address & mask) + 16 * wl <= mask + 16)
    {
      RunWholeCycle<Filling>(memory + (address & mask), data + pos, size, cl, wl, write);
      address += cycle_dest;
      pos += cycle_source;
      count -= wl;
      continue;
    }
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
    count--;
  }
  s.cmdAddr = address;
  s.writeCycle = cycle;
  regs.num.value = 0;
}

} // namespace VifUnpackCycle
