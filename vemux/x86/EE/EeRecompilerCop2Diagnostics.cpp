// Warnings, at compile time, about COP2 macro code whose results may differ from the console's: a
// Q-register reader soon after a divide or square root, and a flag read by CFC2 soon after the
// instruction that sets it. Nothing here changes the compiled code.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/EE/EeAnalysis.h"

#include "common/Logger.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/debugger/EeDisassembler.h"

#include <string>

namespace {

constexpr uint32_t kCop2Opcode = 18;

bool IsCop2(uint32_t word)
{
  return (word >> 26) == kCop2Opcode;
}

bool IsDivide(uint32_t word)
{
  return (word & 0xFC0007FC) == 0x480003BC;
}

bool ReadsQ(uint32_t word)
{
  if (!IsCop2(word))
    return false;
  switch (word & 63)
  {
    case 28: case 32: case 33: case 36: case 37:
      return true;
    default:
      break;
  }
  switch (word & 0x7FF)
  {
    case 0x1FC: case 0x23C: case 0x23D: case 0x27C: case 0x27D:
      return true;
    default:
      return false;
  }
}

// The block from its first instruction to its end, the instruction just compiled marked "*" and
// the one the warning is about "=".
void LogBlock(uint32_t compiled, uint32_t culprit)
{
  for (uint32_t pc = recBlockStartPc; pc < recBlockEndPc; pc += 4)
  {
    const uint32_t word = recWordAt(pc);
    std::string text;
    RunEeDisasmPrinter(eeLookupOpcode(word).disassemble, text, word, pc, true);
    const char* marker = pc == compiled ? "*" : pc == culprit ? "=" : " ";
    LogWarning("%x %s%08X %s", pc, marker, word, text.c_str());
  }
}

// A Q reader before the next divide, within the unit's latency in instructions.
void CheckQReaders(uint32_t word, uint32_t compiled)
{
  const uint32_t limit = (word & 0x7FF) == 0x3BE ? 12 : 6;
  uint32_t pc = recCompilePc;
  for (uint32_t n = 0; n < limit && pc < recBlockEndPc; n++, pc += 4)
  {
    const uint32_t next = recWordAt(pc);
    if (IsDivide(next))
      return;
    if (ReadsQ(next))
    {
      LogWarning("Possible incorrect Q value used in COP2. If the game is broken, please report to");
      LogBlock(compiled, pc);
      return;
    }
  }
}

// A CFC2 of a status, MAC or clip flag the word sets, before another instruction sets it again.
void CheckFlagReaders(uint32_t pending, uint32_t compiled)
{
  uint32_t pc = recCompilePc;
  int macros = 0, others = 0;
  for (int n = 0; n < 10 && pending != 0 && macros < 5 && others < 4; n++, pc += 4)
  {
    const uint32_t next = recWordAt(pc);
    if (!IsCop2(next))
      continue;
    const uint32_t rs = (next >> 21) & 31;
    if (rs == 2)
    {
      const uint32_t rd = (next >> 11) & 31;
      if (rd >= 16 && rd <= 18 && (pending & (1u << (rd - 16))))
      {
        LogWarning("Possible old value used in COP2 code. If the game is broken, please report to");
        LogBlock(compiled, pc);
        return;
      }
    }
    if (rs >= 16)
      macros++;
    else if (rs != 8)
      others++;
    pending &= ~eeCop2FlagWrites(next);
  }
}

} // namespace

void recCheckCop2Usage(uint32_t word, uint32_t pc)
{
  if (!IsCop2(word) || ((word >> 21) & 31) == 6 || (word & 0x020007FC) == 0x0200037C)
    return;
  const uint32_t op = word & 0x7FF;
  if (op == 0x3BC || op == 0x3BD || op == 0x3BE)
  {
    CheckQReaders(word, pc);
    return;
  }
  if (const uint32_t flags = eeCop2FlagWrites(word))
    CheckFlagReaders(flags, pc);
}
