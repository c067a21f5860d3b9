// The EE disassembler: one R5900 instruction word at an address becomes one line of lower-case
// text. Every leaf record of the R5900 opcode tables carries the printer of its instruction; a
// printer takes the word, the address and the simplification choice from the printing context and
// appends the line to the caller's string.
#pragma once

#include <cstdint>
#include <string>

using EeDisasmPrinter = void (*)(std::string& out);

// Appends the text of `opcode` at `pc`; `simplify` asks for the pseudo-instruction forms (nop, li,
// move, b, beqz, ...) and merges a repeated register. `out` is not cleared.
void DisassembleEeInstruction(std::string& out, uint32_t opcode, uint32_t pc, bool simplify);

// The printing context. Each thread has its own, so the CPU thread's block log and the debugger's
// thread can print at the same time; within a thread one instruction is printed at a time.
extern thread_local uint32_t g_disasm_pc;
extern thread_local uint32_t g_disasm_opcode;
extern thread_local bool g_disasm_simplify;
extern thread_local char g_disasm_imm_text[32];
extern thread_local char g_disasm_regs_text[64];
// The dest letters of the COP2 instruction being printed.
extern thread_local char g_disasm_dest[5];

// Sets the context and calls the printer: what DisassembleEeInstruction does once it has the
// record.
void RunEeDisasmPrinter(EeDisasmPrinter printer, std::string& out, uint32_t opcode, uint32_t pc, bool simplify);

// printf-style append: texts of any length are appended whole; nothing is appended when the
// formatter reports an error.
void AppendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "->$0x%08X": targets are always shown as addresses.
void AppendBranchTarget(std::string& out, uint32_t target);
// Every load and store; `row` chooses the register names of rt: 0 GPR, 1 FPU, 2 VU0 VF.
void PrintLoadStore(std::string& out, const char* mnemonic, uint32_t row);
// ADD and ADDU ("move" when simplifying), DADD and DADDU ("dmove").
void PrintAddLike(std::string& out, const char* mnemonic);
void PrintDaddLike(std::string& out, const char* mnemonic);

// Register names by 5-bit number.
extern const char* const eeGprNames[32];
extern const char* const eeCop0Names[32];
extern const char* const eeFprNames[32];
extern const char* const eeFcrNames[32];
extern const char* const vuVfNames[32];
// The 16 VI registers, then the 16 COP2 control registers.
extern const char* const vuViNames[32];
extern const char* const eeSpecialRegNames[3];
extern const char* const* const eeLoadStoreRegRows[3];
