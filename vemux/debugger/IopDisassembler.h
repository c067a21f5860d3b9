// The IOP disassembler: one R3000A instruction word at an address becomes one line of upper-case
// text, "pc code: MNEMONIC, operands,", each register operand shown with its current value in
// iopCpuRegs. Printers are reached through six decoding tables; each writes the whole line into
// the calling thread's buffer and returns it. The text stays valid until the same thread prints
// the next IOP instruction.
#pragma once

#include <cstdint>

using IopDisasmPrinter = const char* (*)(uint32_t code, uint32_t pc);

// The line of `code` at `pc`: the printer of the primary table's slot for the word's opcode.
const char* DisassembleIopInstruction(uint32_t code, uint32_t pc);

extern thread_local char g_iop_disasm_buffer[1024];

extern const IopDisasmPrinter iopDisasmPrimaryTable[64];
extern const IopDisasmPrinter iopDisasmSpecialTable[64];
extern const IopDisasmPrinter iopDisasmRegimmTable[32];
extern const IopDisasmPrinter iopDisasmCop0Table[32];
extern const IopDisasmPrinter iopDisasmCop2Table[64];
extern const IopDisasmPrinter iopDisasmCop2TransferTable[32];

extern const char* const iopGprNames[32];
extern const char* const iopCop0Names[32];

// The dispatching printers and the one of the slots that name no instruction ("*** Bad OP ***").
const char* IopDisasmSpecial(uint32_t code, uint32_t pc);
const char* IopDisasmRegimm(uint32_t code, uint32_t pc);
const char* IopDisasmCop0(uint32_t code, uint32_t pc);
const char* IopDisasmCop2(uint32_t code, uint32_t pc);
const char* IopDisasmCop2Transfer(uint32_t code, uint32_t pc);
const char* IopDisasmUnknown(uint32_t code, uint32_t pc);
