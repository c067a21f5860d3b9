#include "vemux/debugger/IopDisassembler.h"

#include "vemux/IOP/IopRegisters.h"
#include "vemux/debugger/DisasmBuffer.h"
#include "vemux/debugger/MipsFields.h"

#include <cstdarg>
#include <cstdio>

thread_local char g_iop_disasm_buffer[1024];

const char* const iopGprNames[32] = {
  "r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
  "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
};

const char* const iopCop0Names[32] = {
  "Index",    "Random",   "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired",    "*Check me*",
  "BadVAddr", "Count",    "EntryHi",  "Compare",  "Status",  "Cause",    "ExceptPC", "PRevID",
  "Config",   "LLAddr",   "WatchLo",  "WatchHi",  "XContext", "*RES*",   "*RES*",    "*RES*",
  "*RES*",    "*RES* ",   "PErr",     "CacheErr", "TagLo",   "TagHi",    "ErrorEPC", "*RES*",
};

namespace {

using MipsFields::Rs;
using MipsFields::Rt;

uint32_t Rd(uint32_t code)
{
  return (code >> 11) & 31;
}

__attribute__((format(printf, 1, 2))) void Append(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  AppendToDisasmBuffer(g_iop_disasm_buffer, sizeof(g_iop_disasm_buffer), format, args);
  va_end(args);
}

// The header "pc code:" in place of whatever the buffer held.
void Header(uint32_t code, uint32_t pc)
{
  std::snprintf(g_iop_disasm_buffer, sizeof(g_iop_disasm_buffer), "%8.8x %8.8x:", pc, code);
}

// The header, then the mnemonic column.
void Begin(uint32_t code, uint32_t pc, const char* mnemonic)
{
  Header(code, pc);
  Append(" %-7s,", mnemonic);
}

void Gpr(uint32_t index)
{
  Append(" %8.8x (%s),", iopCpuRegs.gpr[index], iopGprNames[index]);
}

void Cop0(uint32_t index)
{
  Append(" %8.8x (%s),", iopCpuRegs.cop0[index], iopCop0Names[index]);
}

void Hi()
{
  Append(" %8.8x (%s),", iopCpuRegs.hi, "hi");
}

void Lo()
{
  Append(" %8.8x (%s),", iopCpuRegs.lo, "lo");
}

void Imm(uint32_t code)
{
  Append(" %4.4x (%d),", code & 0xFFFF, static_cast<int>(code & 0xFFFF));
}

void Sa(uint32_t code)
{
  Append(" %2.2x (%d),", (code >> 6) & 31, static_cast<int>((code >> 6) & 31));
}

void Mem(uint32_t code)
{
  Append(" %4.4x (%8.8x (%s)),", code & 0xFFFF, iopCpuRegs.gpr[Rs(code)], iopGprNames[Rs(code)]);
}

void BranchTarget(uint32_t code, uint32_t pc)
{
  const uint32_t displacement = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(code & 0xFFFF))) << 2;
  Append(" %8.8x,", pc + 4 + displacement);
}

void JumpTarget(uint32_t code, uint32_t pc)
{
  Append(" %8.8x,", (pc & 0xF0000000u) | ((code & 0x03FFFFFFu) << 2));
}

// The operand shapes of the leaves.
const char* Bare(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  return g_iop_disasm_buffer;
}

const char* RdRsRt(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rd(code));
  Gpr(Rs(code));
  Gpr(Rt(code));
  return g_iop_disasm_buffer;
}

const char* RdRtRs(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rd(code));
  Gpr(Rt(code));
  Gpr(Rs(code));
  return g_iop_disasm_buffer;
}

const char* RdRtSa(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rd(code));
  Gpr(Rt(code));
  Sa(code);
  return g_iop_disasm_buffer;
}

const char* RsRt(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rs(code));
  Gpr(Rt(code));
  return g_iop_disasm_buffer;
}

const char* RtRsImm(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rt(code));
  Gpr(Rs(code));
  Imm(code);
  return g_iop_disasm_buffer;
}

const char* RtMem(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rt(code));
  Mem(code);
  return g_iop_disasm_buffer;
}

const char* RsRtBranch(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rs(code));
  Gpr(Rt(code));
  BranchTarget(code, pc);
  return g_iop_disasm_buffer;
}

const char* RsBranch(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rs(code));
  BranchTarget(code, pc);
  return g_iop_disasm_buffer;
}

const char* RtOnly(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rt(code));
  return g_iop_disasm_buffer;
}

const char* RtCop0(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Gpr(Rt(code));
  Cop0(Rd(code));
  return g_iop_disasm_buffer;
}

const char* Cop0Rt(const char* mnemonic, uint32_t code, uint32_t pc)
{
  Begin(code, pc, mnemonic);
  Cop0(Rd(code));
  Gpr(Rt(code));
  return g_iop_disasm_buffer;
}

// Primary table.
const char* J(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "J");
  JumpTarget(code, pc);
  return g_iop_disasm_buffer;
}

const char* JAL(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "JAL");
  JumpTarget(code, pc);
  Gpr(31);
  return g_iop_disasm_buffer;
}

const char* BEQ(uint32_t code, uint32_t pc) { return RsRtBranch("BEQ", code, pc); }
const char* BNE(uint32_t code, uint32_t pc) { return RsRtBranch("BNE", code, pc); }
const char* BLEZ(uint32_t code, uint32_t pc) { return RsBranch("BLEZ", code, pc); }
const char* BGTZ(uint32_t code, uint32_t pc) { return RsBranch("BGTZ", code, pc); }
const char* ADDI(uint32_t code, uint32_t pc) { return RtRsImm("ADDI", code, pc); }
const char* ADDIU(uint32_t code, uint32_t pc) { return RtRsImm("ADDIU", code, pc); }
const char* SLTI(uint32_t code, uint32_t pc) { return RtRsImm("SLTI", code, pc); }
const char* SLTIU(uint32_t code, uint32_t pc) { return RtRsImm("SLTIU", code, pc); }
const char* ANDI(uint32_t code, uint32_t pc) { return RtRsImm("ANDI", code, pc); }
const char* ORI(uint32_t code, uint32_t pc) { return RtRsImm("ORI", code, pc); }
const char* XORI(uint32_t code, uint32_t pc) { return RtRsImm("XORI", code, pc); }

const char* LUI(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "LUI");
  Gpr(Rt(code));
  Imm(code);
  return g_iop_disasm_buffer;
}

const char* LB(uint32_t code, uint32_t pc) { return RtMem("LB", code, pc); }
const char* LH(uint32_t code, uint32_t pc) { return RtMem("LH", code, pc); }
const char* LWL(uint32_t code, uint32_t pc) { return RtMem("LWL", code, pc); }
const char* LW(uint32_t code, uint32_t pc) { return RtMem("LW", code, pc); }
const char* LBU(uint32_t code, uint32_t pc) { return RtMem("LBU", code, pc); }
const char* LHU(uint32_t code, uint32_t pc) { return RtMem("LHU", code, pc); }
const char* LWR(uint32_t code, uint32_t pc) { return RtMem("LWR", code, pc); }
const char* SB(uint32_t code, uint32_t pc) { return RtMem("SB", code, pc); }
const char* SH(uint32_t code, uint32_t pc) { return RtMem("SH", code, pc); }
const char* SWL(uint32_t code, uint32_t pc) { return RtMem("SWL", code, pc); }
const char* SW(uint32_t code, uint32_t pc) { return RtMem("SW", code, pc); }
const char* SWR(uint32_t code, uint32_t pc) { return RtMem("SWR", code, pc); }
const char* LWC2(uint32_t code, uint32_t pc) { return RtMem("LWC2", code, pc); }
const char* SWC2(uint32_t code, uint32_t pc) { return RtMem("SWC2", code, pc); }

// SPECIAL table.
const char* SLL(uint32_t code, uint32_t pc)
{
  return code == 0 ? Bare("NOP", code, pc) : RdRtSa("SLL", code, pc);
}

const char* SRL(uint32_t code, uint32_t pc) { return RdRtSa("SRL", code, pc); }
const char* SRA(uint32_t code, uint32_t pc) { return RdRtSa("SRA", code, pc); }
const char* SLLV(uint32_t code, uint32_t pc) { return RdRtRs("SLLV", code, pc); }
const char* SRLV(uint32_t code, uint32_t pc) { return RdRtRs("SRLV", code, pc); }
const char* SRAV(uint32_t code, uint32_t pc) { return RdRtRs("SRAV", code, pc); }

const char* JR(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "JR");
  Gpr(Rs(code));
  return g_iop_disasm_buffer;
}

const char* JALR(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "JALR");
  Gpr(Rs(code));
  Gpr(Rd(code));
  return g_iop_disasm_buffer;
}

const char* SYSCALL(uint32_t code, uint32_t pc) { return Bare("SYSCALL", code, pc); }
const char* BREAK(uint32_t code, uint32_t pc) { return Bare("BREAK", code, pc); }

const char* MFHI(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "MFHI");
  Gpr(Rd(code));
  Hi();
  return g_iop_disasm_buffer;
}

const char* MTHI(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "MTHI");
  Hi();
  Gpr(Rs(code));
  return g_iop_disasm_buffer;
}

const char* MFLO(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "MFLO");
  Gpr(Rd(code));
  Lo();
  return g_iop_disasm_buffer;
}

const char* MTLO(uint32_t code, uint32_t pc)
{
  Begin(code, pc, "MTLO");
  Lo();
  Gpr(Rs(code));
  return g_iop_disasm_buffer;
}

const char* MULT(uint32_t code, uint32_t pc) { return RsRt("MULT", code, pc); }
const char* MULTU(uint32_t code, uint32_t pc) { return RsRt("MULTU", code, pc); }
const char* DIV(uint32_t code, uint32_t pc) { return RsRt("DIV", code, pc); }
const char* DIVU(uint32_t code, uint32_t pc) { return RsRt("DIVU", code, pc); }
const char* ADD(uint32_t code, uint32_t pc) { return RdRsRt("ADD", code, pc); }
const char* ADDU(uint32_t code, uint32_t pc) { return RdRsRt("ADDU", code, pc); }
const char* SUB(uint32_t code, uint32_t pc) { return RdRsRt("SUB", code, pc); }
const char* SUBU(uint32_t code, uint32_t pc) { return RdRsRt("SUBU", code, pc); }
const char* AND(uint32_t code, uint32_t pc) { return RdRsRt("AND", code, pc); }
const char* OR(uint32_t code, uint32_t pc) { return RdRsRt("OR", code, pc); }
const char* XOR(uint32_t code, uint32_t pc) { return RdRsRt("XOR", code, pc); }
const char* NOR(uint32_t code, uint32_t pc) { return RdRsRt("NOR", code, pc); }
const char* SLT(uint32_t code, uint32_t pc) { return RdRsRt("SLT", code, pc); }
const char* SLTU(uint32_t code, uint32_t pc) { return RdRsRt("SLTU", code, pc); }

// REGIMM table.
const char* BLTZ(uint32_t code, uint32_t pc) { return RsBranch("BLTZ", code, pc); }
const char* BGEZ(uint32_t code, uint32_t pc) { return RsBranch("BGEZ", code, pc); }
const char* BLTZAL(uint32_t code, uint32_t pc) { return RsBranch("BLTZAL", code, pc); }
const char* BGEZAL(uint32_t code, uint32_t pc) { return RsBranch("BGEZAL", code, pc); }

// COP0 table.
const char* MFC0(uint32_t code, uint32_t pc) { return RtCop0("MFC0", code, pc); }
const char* CFC0(uint32_t code, uint32_t pc) { return RtCop0("CFC0", code, pc); }
const char* MTC0(uint32_t code, uint32_t pc) { return Cop0Rt("MTC0", code, pc); }
const char* CTC0(uint32_t code, uint32_t pc) { return Cop0Rt("CTC0", code, pc); }
const char* RFE(uint32_t code, uint32_t pc) { return Bare("RFE", code, pc); }

// COP2: the GTE operations, then the transfers.
const char* RTPS(uint32_t code, uint32_t pc) { return Bare("RTPS", code, pc); }
const char* NCLIP(uint32_t code, uint32_t pc) { return Bare("NCLIP", code, pc); }
const char* OP(uint32_t code, uint32_t pc) { return Bare("OP", code, pc); }
const char* DPCS(uint32_t code, uint32_t pc) { return Bare("DPCS", code, pc); }
const char* INTPL(uint32_t code, uint32_t pc) { return Bare("INTPL", code, pc); }
const char* MVMVA(uint32_t code, uint32_t pc) { return Bare("MVMVA", code, pc); }
const char* NCDS(uint32_t code, uint32_t pc) { return Bare("NCDS", code, pc); }
const char* CDP(uint32_t code, uint32_t pc) { return Bare("CDP", code, pc); }
const char* NCDT(uint32_t code, uint32_t pc) { return Bare("NCDT", code, pc); }
const char* NCCS(uint32_t code, uint32_t pc) { return Bare("NCCS", code, pc); }
const char* CC(uint32_t code, uint32_t pc) { return Bare("CC", code, pc); }
const char* NCS(uint32_t code, uint32_t pc) { return Bare("NCS", code, pc); }
const char* NCT(uint32_t code, uint32_t pc) { return Bare("NCT", code, pc); }
const char* SQR(uint32_t code, uint32_t pc) { return Bare("SQR", code, pc); }
const char* DCPL(uint32_t code, uint32_t pc) { return Bare("DCPL", code, pc); }
const char* DPCT(uint32_t code, uint32_t pc) { return Bare("DPCT", code, pc); }
const char* AVSZ3(uint32_t code, uint32_t pc) { return Bare("AVSZ3", code, pc); }
const char* AVSZ4(uint32_t code, uint32_t pc) { return Bare("AVSZ4", code, pc); }
const char* RTPT(uint32_t code, uint32_t pc) { return Bare("RTPT", code, pc); }
const char* GPF(uint32_t code, uint32_t pc) { return Bare("GPF", code, pc); }
const char* GPL(uint32_t code, uint32_t pc) { return Bare("GPL", code, pc); }
const char* NCCT(uint32_t code, uint32_t pc) { return Bare("NCCT", code, pc); }

const char* MFC2(uint32_t code, uint32_t pc) { return RtOnly("MFC2", code, pc); }
const char* CFC2(uint32_t code, uint32_t pc) { return RtOnly("CFC2", code, pc); }
const char* MTC2(uint32_t code, uint32_t pc) { return Bare("MTC2", code, pc); }
const char* CTC2(uint32_t code, uint32_t pc) { return Bare("CTC2", code, pc); }

constexpr IopDisasmPrinter U = IopDisasmUnknown;

} // namespace

const char* IopDisasmUnknown(uint32_t code, uint32_t pc)
{
  return Bare("*** Bad OP ***", code, pc);
}

// Each dispatcher writes the header first; the printer it calls writes the whole line again.
const char* IopDisasmSpecial(uint32_t code, uint32_t pc)
{
  Header(code, pc);
  return iopDisasmSpecialTable[code & 63](code, pc);
}

const char* IopDisasmRegimm(uint32_t code, uint32_t pc)
{
  Header(code, pc);
  return iopDisasmRegimmTable[Rt(code)](code, pc);
}

const char* IopDisasmCop0(uint32_t code, uint32_t pc)
{
  Header(code, pc);
  return iopDisasmCop0Table[Rs(code)](code, pc);
}

const char* IopDisasmCop2(uint32_t code, uint32_t pc)
{
  Header(code, pc);
  return iopDisasmCop2Table[code & 63](code, pc);
}

const char* IopDisasmCop2Transfer(uint32_t code, uint32_t pc)
{
  Header(code, pc);
  return iopDisasmCop2TransferTable[Rs(code)](code, pc);
}

const char* DisassembleIopInstruction(uint32_t code, uint32_t pc)
{
  return iopDisasmPrimaryTable[code >> 26](code, pc);
}

// clang-format off
const IopDisasmPrinter iopDisasmPrimaryTable[64] = {
  IopDisasmSpecial, IopDisasmRegimm, J, JAL, BEQ, BNE, BLEZ, BGTZ,
  ADDI, ADDIU, SLTI, SLTIU, ANDI, ORI, XORI, LUI,
  IopDisasmCop0, U, IopDisasmCop2, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
  LB, LH, LWL, LW, LBU, LHU, LWR, U,
  SB, SH, SWL, SW, U, U, SWR, U,
  U, U, LWC2, U, U, U, U, U,
  U, U, SWC2, U, U, U, U, U,
};

const IopDisasmPrinter iopDisasmSpecialTable[64] = {
  SLL, U, SRL, SRA, SLLV, U, SRLV, SRAV,
  JR, JALR, U, U, SYSCALL, BREAK, U, U,
  MFHI, MTHI, MFLO, MTLO, U, U, U, U,
  MULT, MULTU, DIV, DIVU, U, U, U, U,
  ADD, ADDU, SUB, SUBU, AND, OR, XOR, NOR,
  U, U, SLT, SLTU, U, U, U, U,
  U, U, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
};

const IopDisasmPrinter iopDisasmRegimmTable[32] = {
  BLTZ, BGEZ, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
  BLTZAL, BGEZAL, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
};

const IopDisasmPrinter iopDisasmCop0Table[32] = {
  MFC0, U, CFC0, U, MTC0, U, CTC0, U,
  U, U, U, U, U, U, U, U,
  RFE, U, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
};

const IopDisasmPrinter iopDisasmCop2Table[64] = {
  IopDisasmCop2Transfer, RTPS, U, U, U, U, NCLIP, U,
  U, U, U, U, OP, U, U, U,
  DPCS, INTPL, MVMVA, NCDS, CDP, U, NCDT, U,
  U, U, U, NCCS, CC, U, NCS, U,
  NCT, U, U, U, U, U, U, U,
  SQR, DCPL, DPCT, U, U, AVSZ3, AVSZ4, U,
  RTPT, U, U, U, U, U, U, U,
  U, U, U, U, U, GPF, GPL, NCCT,
};

const IopDisasmPrinter iopDisasmCop2TransferTable[32] = {
  MFC2, U, CFC2, U, MTC2, U, CTC2, U,
  U, U, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
  U, U, U, U, U, U, U, U,
};
// clang-format on
