// The interpreter bodies of the EE's integer, branch, load/store, trap and system instructions.
// Each reads its instruction from eeCpuRegs.code with `pc` already past it; the opcode tables name
// them, and generated code calls some of them as fall-backs.
#pragma once

#include "common/emitter/JitCall.h"

namespace EeInterpreter {

// Arithmetic and logic.
VEMUX_JIT_CALL void ADD();
VEMUX_JIT_CALL void ADDU();
VEMUX_JIT_CALL void SUB();
VEMUX_JIT_CALL void SUBU();
VEMUX_JIT_CALL void DADD();
VEMUX_JIT_CALL void DADDU();
VEMUX_JIT_CALL void DSUB();
VEMUX_JIT_CALL void DSUBU();
VEMUX_JIT_CALL void AND();
VEMUX_JIT_CALL void OR();
VEMUX_JIT_CALL void XOR();
VEMUX_JIT_CALL void NOR();
VEMUX_JIT_CALL void SLT();
VEMUX_JIT_CALL void SLTU();
VEMUX_JIT_CALL void ADDI();
VEMUX_JIT_CALL void ADDIU();
VEMUX_JIT_CALL void DADDI();
VEMUX_JIT_CALL void DADDIU();
VEMUX_JIT_CALL void SLTI();
VEMUX_JIT_CALL void SLTIU();
VEMUX_JIT_CALL void ANDI();
VEMUX_JIT_CALL void ORI();
VEMUX_JIT_CALL void XORI();
VEMUX_JIT_CALL void LUI();
VEMUX_JIT_CALL void MOVZ();
VEMUX_JIT_CALL void MOVN();

// Shifts.
VEMUX_JIT_CALL void SLL();
VEMUX_JIT_CALL void SRL();
VEMUX_JIT_CALL void SRA();
VEMUX_JIT_CALL void SLLV();
VEMUX_JIT_CALL void SRLV();
VEMUX_JIT_CALL void SRAV();
VEMUX_JIT_CALL void DSLL();
VEMUX_JIT_CALL void DSRL();
VEMUX_JIT_CALL void DSRA();
VEMUX_JIT_CALL void DSLL32();
VEMUX_JIT_CALL void DSRL32();
VEMUX_JIT_CALL void DSRA32();
VEMUX_JIT_CALL void DSLLV();
VEMUX_JIT_CALL void DSRLV();
VEMUX_JIT_CALL void DSRAV();

// Multiply and divide (pipeline 0), HI/LO and SA.
VEMUX_JIT_CALL void MULT();
VEMUX_JIT_CALL void MULTU();
VEMUX_JIT_CALL void DIV();
VEMUX_JIT_CALL void DIVU();
VEMUX_JIT_CALL void MADD();
VEMUX_JIT_CALL void MADDU();
VEMUX_JIT_CALL void MFHI();
VEMUX_JIT_CALL void MFLO();
VEMUX_JIT_CALL void MTHI();
VEMUX_JIT_CALL void MTLO();
VEMUX_JIT_CALL void MFSA();
VEMUX_JIT_CALL void MTSA();
VEMUX_JIT_CALL void MTSAB();
VEMUX_JIT_CALL void MTSAH();

// Loads and stores.
VEMUX_JIT_CALL void LB();
VEMUX_JIT_CALL void LBU();
VEMUX_JIT_CALL void LH();
VEMUX_JIT_CALL void LHU();
VEMUX_JIT_CALL void LW();
VEMUX_JIT_CALL void LWU();
VEMUX_JIT_CALL void LWL();
VEMUX_JIT_CALL void LWR();
VEMUX_JIT_CALL void LD();
VEMUX_JIT_CALL void LDL();
VEMUX_JIT_CALL void LDR();
VEMUX_JIT_CALL void LQ();
VEMUX_JIT_CALL void SB();
VEMUX_JIT_CALL void SH();
VEMUX_JIT_CALL void SW();
VEMUX_JIT_CALL void SWL();
VEMUX_JIT_CALL void SWR();
VEMUX_JIT_CALL void SD();
VEMUX_JIT_CALL void SDL();
VEMUX_JIT_CALL void SDR();
VEMUX_JIT_CALL void SQ();

// Branches and jumps.
VEMUX_JIT_CALL void J();
VEMUX_JIT_CALL void JAL();
VEMUX_JIT_CALL void JR();
VEMUX_JIT_CALL void JALR();
VEMUX_JIT_CALL void BEQ();
VEMUX_JIT_CALL void BNE();
VEMUX_JIT_CALL void BLEZ();
VEMUX_JIT_CALL void BGTZ();
VEMUX_JIT_CALL void BLTZ();
VEMUX_JIT_CALL void BGEZ();
VEMUX_JIT_CALL void BLTZAL();
VEMUX_JIT_CALL void BGEZAL();
VEMUX_JIT_CALL void BEQL();
VEMUX_JIT_CALL void BNEL();
VEMUX_JIT_CALL void BLEZL();
VEMUX_JIT_CALL void BGTZL();
VEMUX_JIT_CALL void BLTZL();
VEMUX_JIT_CALL void BGEZL();
VEMUX_JIT_CALL void BLTZALL();
VEMUX_JIT_CALL void BGEZALL();

// Traps, BREAK, SYSCALL and the instructions that do nothing here.
VEMUX_JIT_CALL void TGE();
VEMUX_JIT_CALL void TGEU();
VEMUX_JIT_CALL void TLT();
VEMUX_JIT_CALL void TLTU();
VEMUX_JIT_CALL void TEQ();
VEMUX_JIT_CALL void TNE();
VEMUX_JIT_CALL void TGEI();
VEMUX_JIT_CALL void TGEIU();
VEMUX_JIT_CALL void TLTI();
VEMUX_JIT_CALL void TLTIU();
VEMUX_JIT_CALL void TEQI();
VEMUX_JIT_CALL void TNEI();
VEMUX_JIT_CALL void BREAK();
VEMUX_JIT_CALL void SYSCALL();
VEMUX_JIT_CALL void SYNC();
VEMUX_JIT_CALL void PREF();

// The COP2 instructions, handed to VU0.
VEMUX_JIT_CALL void COP2();
VEMUX_JIT_CALL void LQC2();
VEMUX_JIT_CALL void SQC2();

// The unknown records: "Unknown" does nothing, the others log.
VEMUX_JIT_CALL void Unknown();
VEMUX_JIT_CALL void MMI_Unknown();
VEMUX_JIT_CALL void COP0_Unknown();
VEMUX_JIT_CALL void COP1_Unknown();

} // namespace EeInterpreter
