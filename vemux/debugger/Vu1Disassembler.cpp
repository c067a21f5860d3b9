#include "vemux/debugger/Vu1Disassembler.h"

#include "vemux/VU/VuMicro.h"
#include "vemux/debugger/DisasmBuffer.h"
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/VuDisasmFields.h"

#include <cstdarg>
#include <cstdio>

thread_local char vu1DisasmBuffer[1024];

namespace {

using namespace VuDisasm;

// VU1's forms: values from vu1Regs while the active provider is an interpreter (the flag is read
// anew for every operand), else the register names alone; immediates signed but imm15.
struct Vu1Family
{
  __attribute__((format(printf, 1, 2))) static void Append(const char* format, ...)
  {
    va_list args;
    va_start(args, format);
    AppendToDisasmBuffer(vu1DisasmBuffer, sizeof(vu1DisasmBuffer), format, args);
    va_end(args);
  }

  static bool ShowValues() { return activeVu1Cpu->isInterpreter != 0; }
  static char* Buffer() { return vu1DisasmBuffer; }

  static void Header(uint32_t code, uint32_t pc)
  {
    if (activeVu1Cpu->isInterpreter == 1)
      std::snprintf(vu1DisasmBuffer, sizeof(vu1DisasmBuffer), "%8.8x %8.8x:", pc, code);
    else
      vu1DisasmBuffer[0] = '\0';
  }

  static void Column(const char* text) { Append(" %-12s", text); }

  static void Vector(uint32_t r)
  {
    if (!ShowValues())
    {
      Append(" %s,", vuVfNames[r]);
      return;
    }
    const VuVector& v = vu1Regs.VF[r];
    Append(" w=%f (%8.8x) z=%f (%8.8x) y=%f (%8.8x) x=%f (%8.8x) (%s),", Lane(v, 3), v.lane[3], Lane(v, 2), v.lane[2],
           Lane(v, 1), v.lane[1], Lane(v, 0), v.lane[0], vuVfNames[r]);
  }

  static void Accumulator()
  {
    const VuVector& v = vu1Regs.ACC;
    if (ShowValues())
      Append(" w=%f z=%f y=%f x=%f (ACC),", Lane(v, 3), Lane(v, 2), Lane(v, 1), Lane(v, 0));
    else
      Append(" ACC,");
  }

  // One field of a register: the name form keeps the field letter (vf03x).
  static void Field(uint32_t r, uint32_t c)
  {
    if (ShowValues())
      Append(" %s=%f (%s),", vuComponentNames[c], Lane(vu1Regs.VF[r], c), vuVfNames[r]);
    else
      Append(" %s%s,", vuVfNames[r], vuComponentNames[c]);
  }

  // The broadcast lane of ft: the name form leaves the lane out.
  static void Broadcast(uint32_t r, uint32_t c)
  {
    if (ShowValues())
      Append(" %s=%f (%s),", vuComponentNames[c], Lane(vu1Regs.VF[r], c), vuVfNames[r]);
    else
      Append(" %s,", vuVfNames[r]);
  }

  static void Integer(uint32_t slot)
  {
    if (ShowValues())
      Append(" %8.8x (%s),", vu1Regs.VI[slot].lane[0], vuViNames[slot]);
    else
      Append(" %s,", vuViNames[slot]);
  }

  static void FloatSlot(uint32_t slot)
  {
    if (ShowValues())
      Append(" %f (%s),", Lane(vu1Regs.VI[slot], 0), vuViNames[slot]);
    else
      Append(" %s,", vuViNames[slot]);
  }

  // A field of `bits` bits at bit 0 of `value`, its top bit the sign.
  static int Signed(uint32_t value, int bits)
  {
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int>((value & (2 * sign - 1)) ^ sign) - static_cast<int>(sign);
  }

  static int Imm5(uint32_t code) { return Signed(code >> 6, 5); }
  static int Imm11(uint32_t code) { return Signed(code, 11); }

  static const char* BadOp(uint32_t code, uint32_t pc) { return Vu1DisasmBadOp(code, pc); }
  static const auto& LowerSpecialSlots() { return vu1DisasmSpecialTable; }
  static const auto& LowerGroupSlots() { return vu1DisasmLowerGroupTables; }
  static const auto& UpperGroupSlots() { return vu1DisasmUpperGroupTables; }
};

} // namespace

const std::array<Vu1DisasmPrinter, 128> vu1DisasmLowerTable = LowerTable<Vu1Family>();
const std::array<Vu1DisasmPrinter, 64> vu1DisasmSpecialTable = LowerSpecialTable<Vu1Family>();
const std::array<std::array<Vu1DisasmPrinter, 32>, 4> vu1DisasmLowerGroupTables = LowerGroupTables<Vu1Family>();
const std::array<Vu1DisasmPrinter, 64> vu1DisasmUpperTable = UpperTable<Vu1Family>();
const std::array<std::array<Vu1DisasmPrinter, 32>, 4> vu1DisasmUpperGroupTables = UpperGroupTables<Vu1Family>();

const char* Vu1DisasmBadOp(uint32_t word, uint32_t pc)
{
  Vu1Family::Header(word, pc);
  Vu1Family::Column("*** Bad OP ***");
  return vu1DisasmBuffer;
}

const char* DisassembleVu1Lower(uint32_t word, uint32_t pc)
{
  return vu1DisasmLowerTable[(word >> 25) & 0x7F](word, pc);
}

const char* DisassembleVu1Upper(uint32_t word, uint32_t pc)
{
  return vu1DisasmUpperTable[word & 0x3F](word, pc);
}
