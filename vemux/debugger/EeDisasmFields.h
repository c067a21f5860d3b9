// The fields of the instruction being printed, and the two shared operand texts.
#pragma once

#include "vemux/debugger/EeDisassembler.h"

// The printers share helpers that take each member's format from the member, so formats reach
// AppendFormatted as parameters; every format is a literal of the printer that passes it.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace EeDisasmFields {

inline uint32_t Rs() { return (g_disasm_opcode >> 21) & 0x1F; }
inline uint32_t Rt() { return (g_disasm_opcode >> 16) & 0x1F; }
inline uint32_t Rd() { return (g_disasm_opcode >> 11) & 0x1F; }
inline uint32_t Sa() { return (g_disasm_opcode >> 6) & 0x1F; }
inline uint32_t Imm16() { return g_disasm_opcode & 0xFFFF; }
inline int32_t SignedImm16() { return static_cast<int16_t>(g_disasm_opcode & 0xFFFF); }

// pc + 4 + offset x 4, wrapping at 32 bits.
inline uint32_t BranchTarget()
{
  return g_disasm_pc + 4 + (static_cast<uint32_t>(SignedImm16()) << 2);
}

// The signed immediate into g_disasm_imm_text: "-0x%*X" of the magnitude or "0x%*X".
void BuildSignedImmText(int width);
// The destination and first source into g_disasm_regs_text: "d,s", or "d" alone when simplifying
// and both are the same register.
void BuildRegisterPair(uint32_t destination, uint32_t source);

// Shapes several tables share: the format with the rd, rs and rt names, or the rs and rt names;
// a fixed text followed by the branch target.
void PrintRdRsRt(std::string& out, const char* format);
void PrintRsRt(std::string& out, const char* format);
void PrintBranch(std::string& out, const char* text);

} // namespace EeDisasmFields
