// The write cycle of an UNPACK: skipping (CL >= WL) writes WL quadwords from WL elements and then
// leaves CL - WL quadwords alone; filling (CL < WL) takes CL elements per cycle and repeats the
// element at the source position for the other WL - CL writes. The destination wraps at the end
// of VU data memory.
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include <algorithm>
#include <cstring>

VifUnpackMasks vifUnpackMasks[2]{};

namespace {

constexpr uint32_t kDataMask[2] = {0xFF0, 0x3FF0};

// The MASK register, the row and the column registers as AND/OR words per cycle row and lane.
void BuildMasks(const VifUnpackTarget& t)
{
  VifUnpackMasks& m = vifUnpackMasks[t.vif];
  const uint32_t mask = t.regs->mask.value;
  for (int r = 0; r < 4; r++)
  {
    for (int j = 0; j < 4; j++)
    {
      const uint32_t f = (mask >> (2 * (4 * r + j))) & 3;
      m.data[r][j] = f == 0 ? 0xFFFFFFFF : 0;
      m.protect[r][j] = f == 3 ? 0xFFFFFFFF : 0;
      m.fill[r][j] = f == 1 ? t.state->row[j] : f == 2 ? t.state->col[r] : 0;
    }
  }
}

template <bool WithMode, bool Filling>
void Loop(const VifUnpackTarget& t, const uint8_t* data, uint32_t readable)
{
  VifUnitState& s = *t.state;
  VifRegisters& regs = *t.regs;
  const uint32_t kind = s.cmd & 0x1F;
  const uint32_t format = kind & 15;
  const uint32_t size = vifUnpackElementSize[format];
  const uint32_t read = vifUnpackReadSize[format];
  const uint32_t cl = regs.Cl();
  const uint32_t wl = regs.Wl() ? regs.Wl() : 256;
  const uint32_t mask = kDataMask[t.vif];

  const VifUnpackQuad* rows = nullptr;
  VifUnpackQuad routine = nullptr;
  if constexpr (WithMode)
  {
    routine = vifUnpackTable[t.vif * 256 + (regs.mode.value & 3) * 64 + (s.usn ? 32 : 0) + kind];
  }
  else
  {
    if (kind & 16)
      BuildMasks(t);
    rows = vifMode0Routines[s.usn ? 1 : 0][kind].data();
  }

  // NUM holds 1-256 here; a stray 0 counts 256 rather than running on.
  uint32_t count = ((regs.num.value - 1) & 0xFF) + 1;
  uint32_t pos = 0;
  alignas(16) uint8_t edge[16];
  do
  {
    uint32_t* dest = reinterpret_cast<uint32_t*>(t.dataMem + (s.cmdAddr & mask));
    const uint8_t* src = data + pos;
    if (pos + read > readable)
    {
      std::memset(edge, 0, sizeof(edge));
      if (pos < readable)
        std::memcpy(edge, data + pos, readable - pos);
      src = edge;
    }
    if constexpr (WithMode)
      routine(t, dest, src);
    else
      rows[std::min<uint32_t>(s.writeCycle, 3)](t, dest, src);
    s.cmdAddr += 16;
    s.writeCycle++;
    if constexpr (Filling)
    {
      if (s.writeCycle <= cl)
        pos += size;
      else if (s.writeCycle == wl)
        s.writeCycle = 0;
    }
    else
    {
      if (s.writeCycle >= wl)
      {
        s.cmdAddr += (cl - wl) * 16;
        s.writeCycle = 0;
      }
      pos += size;
    }
  } while (--count);
  regs.num.value = 0;
}

using LoopFunction = void (*)(const VifUnpackTarget&, const uint8_t*, uint32_t);
// [MODE != 0][filling]; both VIFs share them.
constexpr LoopFunction kLoops[2][2] = {{Loop<false, false>, Loop<false, true>}, {Loop<true, false>, Loop<true, true>}};

} // namespace

bool vifUnpackIsFilling(uint32_t cycle)
{
  const uint32_t cl = cycle & 0xFF;
  const uint32_t wl = (cycle >> 8) & 0xFF;
  return ((wl - 1) & 0xFF) >= cl;
}

void vifRunUnpackLoop(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable, uint32_t mode,
                      bool filling)
{
  kLoops[mode != 0][filling](target, data, readable);
}

void vifUnpack(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable)
{
  const VifRegisters& regs = *target.regs;
  vifRunUnpackLoop(target, data, readable, regs.mode.value & 3, vifUnpackIsFilling(regs.cycle.value));
}
