#include "vemux/debugger/Vu0Disassembler.h"

#include "vemux/debugger/DisasmBuffer.h"
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/VuDisasmFields.h"

#include <cstdarg>
#include <cstdio>

thread_local char g_vu0_disasm_buffer[1024];

const char* const vuComponentNames[4] = {"x", "y", "z", "w"};

namespace {

using namespace VuDisasm;

// VU0's forms: every operand with its value in vu0Regs; immediates unsigned.
struct Vu0Family
{
  __attribute__((format(printf, 1, 2))) static void Append(const char* format, ...)
  {
    va_list args;
    va_start(args, format);
    AppendToDisasmBuffer(g_vu0_disasm_buffer, sizeof(g_vu0_disasm_buffer), format, args);
    va_end(args);
  }

  static char* Buffer() { return g_vu0_disasm_buffer; }

  static void Header(uint32_t code, uint32_t pc)
  {
    std::snprintf(g_vu0_disasm_buffer, sizeof(g_vu0_disasm_buffer), "%8.8x %8.8x:", pc, code);
  }

  static void Column(const char* text) { Append(" %-7s,", text); }

  static void Vector(uint32_t r)
  {
    const VuVector& v = vu0Regs.VF[r];
    Append(" w=%f z=%f y=%f x=%f (%s),", Lane(v, 3), Lane(v, 2), Lane(v, 1), Lane(v, 0), vuVfNames[r]);
  }

  static void Accumulator()
  {
    const VuVector& v = vu0Regs.ACC;
    Append(" w=%f z=%f y=%f x=%f (ACC),", Lane(v, 3), Lane(v, 2), Lane(v, 1), Lane(v, 0));
  }

  // One lane of a register that a divide, EFU or R instruction reads.
  static void Field(uint32_t r, uint32_t c)
  {
    Append(" Q %s=%f (%s),", vuComponentNames[c], Lane(vu0Regs.VF[r], c), vuVfNames[r]);
  }

  static void Broadcast(uint32_t r, uint32_t c)
  {
    Append(" %s=%f (%s),", vuComponentNames[c], Lane(vu0Regs.VF[r], c), vuVfNames[r]);
  }

  static void Integer(uint32_t slot) { Append(" %8.8x (%s),", vu0Regs.VI[slot].lane[0], vuViNames[slot]); }
  static void FloatSlot(uint32_t slot) { Append(" %f (%s),", Lane(vu0Regs.VI[slot], 0), vuViNames[slot]); }
  static int Imm5(uint32_t code) { return static_cast<int>(Fd(code)); }
  static int Imm11(uint32_t code) { return static_cast<int>(code & 0x7FF); }

  static const char* BadOp(uint32_t code, uint32_t pc) { return Vu0DisasmBadOp(code, pc); }
  static const auto& LowerSpecialSlots() { return vu0DisasmLowerSpecial1Table; }
  static const auto& LowerGroupSlots() { return vu0DisasmLowerSpecial2Tables; }
  static const auto& UpperGroupSlots() { return vu0DisasmUpperSpecialTables; }
};

} // namespace

const std::array<VuDisasmPrinter, 128> vu0DisasmLowerTable = LowerTable<Vu0Family>();
const std::array<VuDisasmPrinter, 64> vu0DisasmLowerSpecial1Table = LowerSpecialTable<Vu0Family>();
const std::array<std::array<VuDisasmPrinter, 32>, 4> vu0DisasmLowerSpecial2Tables = LowerGroupTables<Vu0Family>();
const std::array<VuDisasmPrinter, 64> vu0DisasmUpperTable = UpperTable<Vu0Family>();
const std::array<std::array<VuDisasmPrinter, 32>, 4> vu0DisasmUpperSpecialTables = UpperGroupTables<Vu0Family>();

const char* Vu0DisasmBadOp(uint32_t code, uint32_t pc)
{
  Vu0Family::Header(code, pc);
  Vu0Family::Column("*** Bad OP ***");
  return g_vu0_disasm_buffer;
}
