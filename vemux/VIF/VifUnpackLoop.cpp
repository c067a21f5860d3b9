// The unpack loops: MODE 0 through vifMode0Loops with the mask table built once per command,
// MODE 1-3 through vifUnpackTable's routines, which read the write cycle from the state.
#include "vemux/VIF/VifUnpackCycle.h"
#include "vemux/x86/VIF/VifDynarec.h"

VifUnpackMasks vifUnpackMasks[2]{};

namespace {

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

template <bool Filling>
void ModeLoop(const VifUnpackTarget& t, const uint8_t* data, uint32_t readable)
{
  VifUnitState& s = *t.state;
  const VifUnpackQuad routine =
      vifUnpackTable[t.vif * 256 + (t.regs->mode.value & 3) * 64 + (s.usn ? 32 : 0) + (s.cmd & 0x1F)];
  VifUnpackCycle::Run<Filling>(t, data, readable, [&](uint32_t* dest, const uint8_t* src, uint32_t cycle) {
    s.writeCycle = cycle;
    routine(t, dest, src);
  });
}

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
  const VifUnitState& s = *target.state;
  if (mode != 0)
  {
    (filling ? ModeLoop<true> : ModeLoop<false>)(target, data, readable);
    return;
  }
  const uint32_t kind = s.cmd & 0x1F;
  if (kind & 16)
    BuildMasks(target);
  vifMode0Loops[s.usn ? 1 : 0][kind][filling](target, data, readable);
}

void vifUnpack(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable)
{
  const VifRegisters& regs = *target.regs;
  vifRunUnpackLoop(target, data, readable, regs.mode.value & 3, vifUnpackIsFilling(regs.cycle.value));
}

void vifRunUnpack(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable)
{
  if (!RunVifUnpackDynarec(target.vif, *target.state, *target.regs, target.dataMem, data, readable,
                           vifUnpackIsFilling(target.regs->cycle.value)))
    vifUnpack(target, data, readable);
}
