// The printers of the main, SPECIAL and REGIMM tables.
#include "vemux/debugger/EeDisasmFields.h"
#include "vemux/debugger/EeDisasmPrinters.h"

#include <cstdio>
#include <cstdlib>

using namespace EeDisasmFields;

void EeDisasmFields::BuildSignedImmText(int width)
{
  const int32_t value = SignedImm16();
  if (value < 0)
    std::snprintf(g_disasm_imm_text, sizeof(g_disasm_imm_text), "-0x%*X", width, static_cast<unsigned>(-value));
  else
    std::snprintf(g_disasm_imm_text, sizeof(g_disasm_imm_text), "0x%*X", width, static_cast<unsigned>(value));
}

void EeDisasmFields::BuildRegisterPair(uint32_t destination, uint32_t source)
{
  if (g_disasm_simplify && destination == source)
    std::snprintf(g_disasm_regs_text, sizeof(g_disasm_regs_text), "%s", eeGprNames[destination]);
  else
    std::snprintf(g_disasm_regs_text, sizeof(g_disasm_regs_text), "%s,%s", eeGprNames[destination],
                  eeGprNames[source]);
}

void PrintLoadStore(std::string& out, const char* mnemonic, uint32_t row)
{
  const char* reg = row <= 2 ? eeLoadStoreRegRows[row][Rt()] : "???";
  if (g_disasm_simplify && Imm16() == 0)
  {
    AppendFormatted(out, "%s\t%s,(%s)", mnemonic, reg, eeGprNames[Rs()]);
    return;
  }
  BuildSignedImmText(4);
  AppendFormatted(out, "%s\t%s, %s(%s)", mnemonic, reg, g_disasm_imm_text, eeGprNames[Rs()]);
}

namespace {

void AddLike(std::string& out, const char* mnemonic, const char* move)
{
  const uint32_t rs = Rs(), rt = Rt(), rd = Rd();
  if (g_disasm_simplify && rs == 0)
    AppendFormatted(out, "%s\t%s, %s", move, eeGprNames[rd], eeGprNames[rt]);
  else if (g_disasm_simplify && rt == 0)
    AppendFormatted(out, "%s\t%s, %s", move, eeGprNames[rd], eeGprNames[rs]);
  else if (g_disasm_simplify && rd == rs)
    AppendFormatted(out, "%s\t%s, %s", mnemonic, eeGprNames[rd], eeGprNames[rt]);
  else if (g_disasm_simplify && rd == rt)
    AppendFormatted(out, "%s\t%s, %s", mnemonic, eeGprNames[rd], eeGprNames[rs]);
  else
    AppendFormatted(out, "%s\t%s, %s, %s", mnemonic, eeGprNames[rd], eeGprNames[rs], eeGprNames[rt]);
}

// "b"/"beqz"/"beq" and their likely forms.
void BranchEqual(std::string& out, const char* always, const char* zero, const char* full)
{
  const uint32_t rs = Rs(), rt = Rt();
  if (g_disasm_simplify && rs == rt)
    AppendFormatted(out, "%s\t", always);
  else if (g_disasm_simplify && (rs == 0) != (rt == 0))
    AppendFormatted(out, "%s\t%s, ", zero, eeGprNames[rs == 0 ? rt : rs]);
  else
    AppendFormatted(out, "%s\t%s, %s, ", full, eeGprNames[rs], eeGprNames[rt]);
  AppendBranchTarget(out, BranchTarget());
}

void BranchNotEqual(std::string& out, const char* zero, const char* full)
{
  const uint32_t rs = Rs(), rt = Rt();
  if (g_disasm_simplify && (rs == 0) != (rt == 0))
    AppendFormatted(out, "%s\t%s, ", zero, eeGprNames[rs == 0 ? rt : rs]);
  else
    AppendFormatted(out, "%s\t%s, %s, ", full, eeGprNames[rs], eeGprNames[rt]);
  AppendBranchTarget(out, BranchTarget());
}

void BranchOneRegister(std::string& out, const char* mnemonic)
{
  AppendFormatted(out, "%s\t%s, ", mnemonic, eeGprNames[Rs()]);
  AppendBranchTarget(out, BranchTarget());
}

void Jump(std::string& out, const char* text)
{
  out += text;
  AppendBranchTarget(out, (g_disasm_pc & 0xF0000000) | ((g_disasm_opcode & 0x03FFFFFF) << 2));
}

// rt, rs merged, then imm16 unsigned through `format`.
void PairImmediate(std::string& out, const char* format)
{
  BuildRegisterPair(Rt(), Rs());
  AppendFormatted(out, format, g_disasm_regs_text, Imm16());
}

void ShiftByAmount(std::string& out, const char* format)
{
  BuildRegisterPair(Rd(), Rt());
  AppendFormatted(out, format, g_disasm_regs_text, Sa());
}

void ShiftByRegister(std::string& out, const char* format)
{
  BuildRegisterPair(Rd(), Rt());
  AppendFormatted(out, format, g_disasm_regs_text, eeGprNames[Rs()]);
}

void ThreeRegister(std::string& out, const char* format)
{
  BuildRegisterPair(Rd(), Rs());
  AppendFormatted(out, format, g_disasm_regs_text, eeGprNames[Rt()]);
}

void RsImmediate(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeGprNames[Rs()], Imm16());
}

} // namespace

void EeDisasmFields::PrintRdRsRt(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeGprNames[Rd()], eeGprNames[Rs()], eeGprNames[Rt()]);
}

void EeDisasmFields::PrintRsRt(std::string& out, const char* format)
{
  AppendFormatted(out, format, eeGprNames[Rs()], eeGprNames[Rt()]);
}

void EeDisasmFields::PrintBranch(std::string& out, const char* text)
{
  out += text;
  AppendBranchTarget(out, BranchTarget());
}

void PrintAddLike(std::string& out, const char* mnemonic)
{
  AddLike(out, mnemonic, "move");
}

void PrintDaddLike(std::string& out, const char* mnemonic)
{
  AddLike(out, mnemonic, "dmove");
}

namespace EeDisasm {

void Unknown(std::string& out) { out += "?????"; }

void J(std::string& out) { Jump(out, "j\t"); }
void JAL(std::string& out) { Jump(out, "jal\t"); }
void BEQ(std::string& out) { BranchEqual(out, "b", "beqz", "beq"); }
void BEQL(std::string& out) { BranchEqual(out, "bl", "beqzl", "beql"); }
void BNE(std::string& out) { BranchNotEqual(out, "bnez", "bne"); }
void BNEL(std::string& out) { BranchNotEqual(out, "bnezl", "bnel"); }
void BLEZ(std::string& out) { BranchOneRegister(out, "blez"); }
void BGTZ(std::string& out) { BranchOneRegister(out, "bgtz"); }
void BLEZL(std::string& out) { BranchOneRegister(out, "blezl"); }
void BGTZL(std::string& out) { BranchOneRegister(out, "bgtzl"); }

void ADDI(std::string& out)
{
  AppendFormatted(out, "addi\t%s, %s, 0x%04X", eeGprNames[Rt()], eeGprNames[Rs()], Imm16());
}

void ADDIU(std::string& out)
{
  BuildSignedImmText(0);
  if (g_disasm_simplify && Rs() == 0)
  {
    AppendFormatted(out, "li\t%s, %s", eeGprNames[Rt()], g_disasm_imm_text);
    return;
  }
  BuildRegisterPair(Rt(), Rs());
  AppendFormatted(out, "addiu\t%s, %s", g_disasm_regs_text, g_disasm_imm_text);
}

void ORI(std::string& out)
{
  if (g_disasm_simplify && Rs() == 0)
  {
    AppendFormatted(out, "li\t%s, 0x%X", eeGprNames[Rt()], Imm16());
    return;
  }
  PairImmediate(out, "ori\t%s, 0x%X");
}

void SLTI(std::string& out) { PairImmediate(out, "slti\t%s, 0x%04X"); }
void SLTIU(std::string& out) { PairImmediate(out, "sltiu\t%s, 0x%04X"); }
void ANDI(std::string& out) { PairImmediate(out, "andi\t%s, 0x%04X"); }
void XORI(std::string& out) { PairImmediate(out, "xori\t%s, 0x%04X"); }
void DADDI(std::string& out) { PairImmediate(out, "daddi\t%s, 0x%04X"); }
void DADDIU(std::string& out) { PairImmediate(out, "daddiu\t%s, 0x%04X"); }
void LUI(std::string& out) { AppendFormatted(out, "lui\t%s, 0x%04X", eeGprNames[Rt()], Imm16()); }

void CACHE(std::string& out) { out += "cache   ---"; }
void PREF(std::string& out) { out += "pref ---"; }

void LB(std::string& out) { PrintLoadStore(out, "lb", 0); }
void LH(std::string& out) { PrintLoadStore(out, "lh", 0); }
void LWL(std::string& out) { PrintLoadStore(out, "lwl", 0); }
void LW(std::string& out) { PrintLoadStore(out, "lw", 0); }
void LBU(std::string& out) { PrintLoadStore(out, "lbu", 0); }
void LHU(std::string& out) { PrintLoadStore(out, "lhu", 0); }
void LWR(std::string& out) { PrintLoadStore(out, "lwr", 0); }
void LWU(std::string& out) { PrintLoadStore(out, "lwu", 0); }
void SB(std::string& out) { PrintLoadStore(out, "sb", 0); }
void SH(std::string& out) { PrintLoadStore(out, "sh", 0); }
void SWL(std::string& out) { PrintLoadStore(out, "swl", 0); }
void SW(std::string& out) { PrintLoadStore(out, "sw", 0); }
void SDL(std::string& out) { PrintLoadStore(out, "sdl", 0); }
void SDR(std::string& out) { PrintLoadStore(out, "sdr", 0); }
void SWR(std::string& out) { PrintLoadStore(out, "swr", 0); }
void LD(std::string& out) { PrintLoadStore(out, "ld", 0); }
void SD(std::string& out) { PrintLoadStore(out, "sd", 0); }
void LDL(std::string& out) { PrintLoadStore(out, "ldl", 0); }
void LDR(std::string& out) { PrintLoadStore(out, "ldr", 0); }
void LQ(std::string& out) { PrintLoadStore(out, "lq", 0); }
void SQ(std::string& out) { PrintLoadStore(out, "sq", 0); }
void LWC1(std::string& out) { PrintLoadStore(out, "lwc1", 1); }
void SWC1(std::string& out) { PrintLoadStore(out, "swc1", 1); }
void LQC2(std::string& out) { PrintLoadStore(out, "lqc2", 2); }
void SQC2(std::string& out) { PrintLoadStore(out, "sqc2", 2); }

void SLL(std::string& out)
{
  if (g_disasm_opcode == 0)
  {
    out += "nop";
    return;
  }
  AppendFormatted(out, "sll\t%s, %s, 0x%02X", eeGprNames[Rd()], eeGprNames[Rt()], Sa());
}

void SRL(std::string& out) { ShiftByAmount(out, "srl\t%s, 0x%02X"); }
void SRA(std::string& out) { ShiftByAmount(out, "sra\t%s, 0x%02X"); }
void DSLL(std::string& out) { ShiftByAmount(out, "dsll\t%s, 0x%02X"); }
void DSRL(std::string& out) { ShiftByAmount(out, "dsrl\t%s, 0x%02X"); }
void DSRA(std::string& out) { ShiftByAmount(out, "dsra\t%s, 0x%02X"); }
void DSLL32(std::string& out) { ShiftByAmount(out, "dsll32\t%s, 0x%02X"); }
void DSRL32(std::string& out) { ShiftByAmount(out, "dsrl32\t%s, 0x%02X"); }
void DSRA32(std::string& out) { ShiftByAmount(out, "dsra32\t%s, 0x%02X"); }

void SLLV(std::string& out) { ShiftByRegister(out, "sllv\t%s, %s"); }
void SRLV(std::string& out) { ShiftByRegister(out, "srlv\t%s, %s"); }
void SRAV(std::string& out) { ShiftByRegister(out, "srav\t%s, %s"); }
void DSLLV(std::string& out) { ShiftByRegister(out, "dsllv\t%s, %s"); }
void DSRLV(std::string& out) { ShiftByRegister(out, "dsrlv\t%s, %s"); }
void DSRAV(std::string& out) { ShiftByRegister(out, "dsrav\t%s, %s"); }

void SUB(std::string& out) { ThreeRegister(out, "sub\t%s, %s"); }
void SUBU(std::string& out) { ThreeRegister(out, "subu\t%s, %s"); }
void AND(std::string& out) { ThreeRegister(out, "and\t%s, %s"); }
void OR(std::string& out) { ThreeRegister(out, "or\t%s, %s"); }
void XOR(std::string& out) { ThreeRegister(out, "xor\t%s, %s"); }
void NOR(std::string& out) { ThreeRegister(out, "nor\t%s, %s"); }
void SLT(std::string& out) { ThreeRegister(out, "slt\t%s, %s"); }
void SLTU(std::string& out) { ThreeRegister(out, "sltu\t%s, %s"); }
void DSUB(std::string& out) { ThreeRegister(out, "dsub\t%s, %s"); }
void DSUBU(std::string& out) { ThreeRegister(out, "dsubu\t%s, %s"); }

void ADD(std::string& out) { PrintAddLike(out, "add"); }
void ADDU(std::string& out) { PrintAddLike(out, "addu"); }
void DADD(std::string& out) { PrintDaddLike(out, "dadd"); }
void DADDU(std::string& out) { PrintDaddLike(out, "daddu"); }

void JR(std::string& out) { AppendFormatted(out, "jr\t->%s", eeGprNames[Rs()]); }

void JALR(std::string& out)
{
  if (Rd() == 31)
    AppendFormatted(out, "jalr\t->%s", eeGprNames[Rs()]);
  else
    AppendFormatted(out, "jalr\t%s, ->%s", eeGprNames[Rd()], eeGprNames[Rs()]);
}

void MFHI(std::string& out) { AppendFormatted(out, "mfhi\t%s", eeGprNames[Rd()]); }
void MFLO(std::string& out) { AppendFormatted(out, "mflo\t%s", eeGprNames[Rd()]); }
void MFSA(std::string& out) { AppendFormatted(out, "mfsa\t%s", eeGprNames[Rd()]); }
void MTHI(std::string& out) { AppendFormatted(out, "mthi\t%s", eeGprNames[Rs()]); }
void MTLO(std::string& out) { AppendFormatted(out, "mtlo\t%s", eeGprNames[Rs()]); }
void MTSA(std::string& out) { AppendFormatted(out, "mtsa\t%s", eeGprNames[Rs()]); }

void MULT(std::string& out) { PrintRdRsRt(out, "mult\t%s, %s, %s"); }
void MULTU(std::string& out) { PrintRdRsRt(out, "multu\t%s, %s, %s"); }
void MOVZ(std::string& out) { PrintRdRsRt(out, "movz\t%s, %s, %s"); }
void MOVN(std::string& out) { PrintRdRsRt(out, "movn\t%s, %s, %s"); }

void DIV(std::string& out) { PrintRsRt(out, "div\t%s, %s"); }
void DIVU(std::string& out) { PrintRsRt(out, "divu\t%s, %s"); }
void TGE(std::string& out) { PrintRsRt(out, "tge\t%s, %s"); }
void TGEU(std::string& out) { PrintRsRt(out, "tgeu\t%s, %s"); }
void TLT(std::string& out) { PrintRsRt(out, "tlt\t%s, %s"); }
void TLTU(std::string& out) { PrintRsRt(out, "tltu\t%s, %s"); }
void TEQ(std::string& out) { PrintRsRt(out, "teq\t%s, %s"); }
void TNE(std::string& out) { PrintRsRt(out, "tne\t%s, %s"); }

void SYSCALL(std::string& out) { out += "syscall ---"; }
void BREAK(std::string& out) { out += "break   ---"; }
void SYNC(std::string& out) { out += "SYNC"; }

void BLTZ(std::string& out) { BranchOneRegister(out, "bltz"); }
void BGEZ(std::string& out) { BranchOneRegister(out, "bgez"); }
void BLTZL(std::string& out) { BranchOneRegister(out, "bltzl"); }
void BGEZL(std::string& out) { BranchOneRegister(out, "bgezl"); }
void BLTZAL(std::string& out) { BranchOneRegister(out, "bltzal"); }
void BGEZAL(std::string& out) { BranchOneRegister(out, "bgezal"); }
void BLTZALL(std::string& out) { BranchOneRegister(out, "bltzall"); }
void BGEZALL(std::string& out) { BranchOneRegister(out, "bgezall"); }

void TGEI(std::string& out) { RsImmediate(out, "tgei\t%s, 0x%04X"); }
void TLTI(std::string& out) { RsImmediate(out, "tlti\t%s, 0x%04X"); }
void TEQI(std::string& out) { RsImmediate(out, "teqi\t%s, 0x%04X"); }
void TNEI(std::string& out) { RsImmediate(out, "tnei\t%s, 0x%04X"); }
void MTSAB(std::string& out) { RsImmediate(out, "mtsab\t%s, 0x%04X"); }
void MTSAH(std::string& out) { RsImmediate(out, "mtsah\t%s, 0x%04X"); }
void TGEIU(std::string& out) { RsImmediate(out, "tgeiu\t%s,0x%04X"); }
void TLTIU(std::string& out) { RsImmediate(out, "tltiu\t%s,0x%04X"); }

} // namespace EeDisasm
