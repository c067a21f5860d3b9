// The VU1 micro disassembler: one upper or lower word becomes one line. While the active VU1
// provider is an interpreter the line begins with "pc code:" and every register operand shows
// its value in vu1Regs; under a recompiler it holds the mnemonic and the register names only.
// Each printer writes the whole line into the calling thread's buffer and returns it, valid
// until the same thread prints the next VU1 word. activeVu1Cpu must be set.
#pragma once

#include "vemux/debugger/VuDisasmTables.h"

#include <array>
#include <cstdint>

using Vu1DisasmPrinter = VuDisasmPrinter;

const char* DisassembleVu1Lower(uint32_t word, uint32_t pc);
const char* DisassembleVu1Upper(uint32_t word, uint32_t pc);

extern thread_local char vu1DisasmBuffer[1024];

extern const std::array<Vu1DisasmPrinter, 128> vu1DisasmLowerTable;
extern const std::array<Vu1DisasmPrinter, 64> vu1DisasmSpecialTable;
extern const std::array<std::array<Vu1DisasmPrinter, 32>, 4> vu1DisasmLowerGroupTables;
extern const std::array<Vu1DisasmPrinter, 64> vu1DisasmUpperTable;
extern const std::array<std::array<Vu1DisasmPrinter, 32>, 4> vu1DisasmUpperGroupTables;

const char* Vu1DisasmBadOp(uint32_t word, uint32_t pc);
