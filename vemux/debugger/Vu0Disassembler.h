// The VU0 micro-instruction disassembler: one upper or lower word at an address becomes one line,
// "pc code: MNEMONIC, operands,", every register operand shown with its current value in
// vu0Regs. A lower word goes through vu0DisasmLowerTable[code >> 25], an upper word through
// vu0DisasmUpperTable[code & 0x3F]; each printer writes the whole line into the calling thread's
// buffer and returns it, valid until the same thread prints the next VU0 word.
#pragma once

#include "vemux/debugger/VuDisasmTables.h"

#include <array>
#include <cstdint>

extern thread_local char g_vu0_disasm_buffer[1024];

extern const std::array<VuDisasmPrinter, 128> vu0DisasmLowerTable;
extern const std::array<VuDisasmPrinter, 64> vu0DisasmLowerSpecial1Table;
extern const std::array<std::array<VuDisasmPrinter, 32>, 4> vu0DisasmLowerSpecial2Tables;
extern const std::array<VuDisasmPrinter, 64> vu0DisasmUpperTable;
extern const std::array<std::array<VuDisasmPrinter, 32>, 4> vu0DisasmUpperSpecialTables;

const char* Vu0DisasmBadOp(uint32_t code, uint32_t pc);
