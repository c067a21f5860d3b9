#include "vemux/x86/EE/EeCarriedRegisters.h"

#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/AllocKind.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "common/emitter/Emitter.h"

#include <algorithm>
#include <vector>

using namespace x86Emitter;

namespace {

bool HeldInXmm(int gpr)
{
  for (const XmmRegEntry& entry : XmmAllocTable)
  {
    if (entry.inUse && entry.kind == AllocGpr && entry.reg == gpr)
      return true;
  }
  return false;
}

// The GPRs the block's instructions read before writing them, from their usage records (the
// first instruction's own record follows the block-start one).
uint32_t ReadFirst(uint32_t start)
{
  uint32_t read = 0, written = 0;
  const uint32_t words = (recBlockEndPc - start) / 4;
  for (uint32_t k = 0; k < words; k++)
  {
    const EeInstUsage& own = recInstCache[k + 1];
    for (int i = 0; i < 4; i++)
    {
      if (own.readType[i] == AllocGpr && own.readReg[i] < 32)
        read |= (1u << own.readReg[i]) & ~written;
    }
    for (int i = 0; i < 3; i++)
    {
      if (own.writeType[i] == AllocGpr && own.writeReg[i] < 32)
        written |= 1u << own.writeReg[i];
    }
  }
  return read & ~1u;
}

// The host register holding `gpr` in `carried`, -1 for none.
int HostOf(const CarriedRegs& carried, int gpr)
{
  for (int reg = 0; reg < 16; reg++)
  {
    if (carried.guestOf[reg] == gpr)
      return reg;
  }
  return -1;
}

struct Move
{
  int to, from;
};

// Performs the moves as if at once: a move goes as soon as no other one still reads its
// destination; a cycle is broken by parking one destination's value in RAX.
void EmitParallelMoves(std::vector<Move> moves)
{
  while (!moves.empty())
  {
    const auto free = std::find_if(moves.begin(), moves.end(), [&](const Move& m) {
      return std::none_of(moves.begin(), moves.end(), [&](const Move& other) { return other.from == m.to; });
    });
    if (free == moves.end())
    {
      const int parked = moves.front().to;
      EmitMovRegReg(RAX, RegOperand{8, parked});
      for (Move& m : moves)
      {
        if (m.from == parked)
          m.from = RAX.id;
      }
      continue;
    }
    EmitMovRegReg(RegOperand{8, free->to}, RegOperand{8, free->from});
    moves.erase(free);
  }
}

} // namespace

CarriedRegs recArrangeCarried(uint32_t target, const CarriedRegs& carried)
{
  const CarriedRegs needed = recBlocks.CarriedNeeds(recPhysicalOf(target));
  if (needed.Empty() || carried.Covers(needed))
    return carried;
  std::vector<Move> moves;
  CarriedRegs arranged = carried;
  for (int reg = 0; reg < 16; reg++)
  {
    const int gpr = needed.guestOf[reg];
    if (gpr == 0 || carried.guestOf[reg] == gpr)
      continue;
    const int from = HostOf(carried, gpr);
    if (from < 0)
      return carried;
    moves.push_back({reg, from});
    arranged.guestOf[reg] = static_cast<uint8_t>(gpr);
  }
  EmitParallelMoves(std::move(moves));
  return arranged;
}

CarriedRegs recCarriedAtExit()
{
  CarriedRegs carried;
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (!entry.inUse || entry.kind != AllocGpr || entry.reg <= 0 || entry.reg >= 32 || !(entry.mode & AllocMode::Read))
      continue;
    // A clean copy with its sign extension pending may hold the low word alone; a dirty one is
    // sign-extended in place by its write-back. An XMM copy may be the newer one.
    const bool whole = (entry.mode & AllocMode::Write) || !entry.sextPending;
    if (whole && !HeldInXmm(entry.reg))
      carried.guestOf[reg] = static_cast<uint8_t>(entry.reg);
  }
  return carried;
}

CarriedRegs recEmitCarriedLoads(uint32_t start)
{
  const CarriedRegs carried = recBlocks.MostCarried(recPhysicalOf(start), ReadFirst(start));
  for (int reg = 0; reg < 16; reg++)
  {
    if (carried.guestOf[reg] != 0)
      EmitMovRegMem(RegOperand{8, reg}, regCacheX86Home(AllocGpr, carried.guestOf[reg], 8));
  }
  return carried;
}

void recHoldCarried(const CarriedRegs& carried)
{
  for (int reg = 0; reg < 16; reg++)
  {
    if (carried.guestOf[reg] != 0)
      _holdLoadedX86reg(reg, AllocGpr, carried.guestOf[reg]);
  }
}
