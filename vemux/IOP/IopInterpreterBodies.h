// The instruction bodies of the IOP interpreter, by family; the tables put them in their slots.
#pragma once

#include "common/emitter/JitCall.h"

namespace IopInterp {

// Integer: immediates, register operations, shifts, multiply and divide, HI/LO moves.
VEMUX_JIT_CALL void ADDIU();
VEMUX_JIT_CALL void SLTI();
VEMUX_JIT_CALL void SLTIU();
VEMUX_JIT_CALL void ANDI();
VEMUX_JIT_CALL void ORI();
VEMUX_JIT_CALL void XORI();
VEMUX_JIT_CALL void LUI();
VEMUX_JIT_CALL void ADDU();
VEMUX_JIT_CALL void SUBU();
VEMUX_JIT_CALL void AND();
VEMUX_JIT_CALL void OR();
VEMUX_JIT_CALL void XOR();
VEMUX_JIT_CALL void NOR();
VEMUX_JIT_CALL void SLT();
VEMUX_JIT_CALL void SLTU();
VEMUX_JIT_CALL void SLL();
VEMUX_JIT_CALL void SRL();
VEMUX_JIT_CALL void SRA();
VEMUX_JIT_CALL void SLLV();
VEMUX_JIT_CALL void SRLV();
VEMUX_JIT_CALL void SRAV();
VEMUX_JIT_CALL void MULT();
VEMUX_JIT_CALL void MULTU();
VEMUX_JIT_CALL void DIV();
VEMUX_JIT_CALL void DIVU();
VEMUX_JIT_CALL void MFHI();
VEMUX_JIT_CALL void MTHI();
VEMUX_JIT_CALL void MFLO();
VEMUX_JIT_CALL void MTLO();

// Loads and stores.
VEMUX_JIT_CALL void LB();
VEMUX_JIT_CALL void LH();
VEMUX_JIT_CALL void LWL();
VEMUX_JIT_CALL void LW();
VEMUX_JIT_CALL void LBU();
VEMUX_JIT_CALL void LHU();
VEMUX_JIT_CALL void LWR();
VEMUX_JIT_CALL void SB();
VEMUX_JIT_CALL void SH();
VEMUX_JIT_CALL void SWL();
VEMUX_JIT_CALL void SW();
VEMUX_JIT_CALL void SWR();
VEMUX_JIT_CALL void LWC2();
VEMUX_JIT_CALL void SWC2();

// Branches and jumps.
VEMUX_JIT_CALL void J();
VEMUX_JIT_CALL void JAL();
VEMUX_JIT_CALL void BEQ();
VEMUX_JIT_CALL void BNE();
VEMUX_JIT_CALL void BLEZ();
VEMUX_JIT_CALL void BGTZ();
VEMUX_JIT_CALL void JR();
VEMUX_JIT_CALL void JALR();
VEMUX_JIT_CALL void BLTZ();
VEMUX_JIT_CALL void BGEZ();
VEMUX_JIT_CALL void BLTZAL();
VEMUX_JIT_CALL void BGEZAL();

// System: exceptions, COP0, the GTE's COP2.
VEMUX_JIT_CALL void SYSCALL();
VEMUX_JIT_CALL void BREAK();
VEMUX_JIT_CALL void MFC0();
VEMUX_JIT_CALL void MTC0();
VEMUX_JIT_CALL void RFE();
VEMUX_JIT_CALL void COP2();

// The sub-table dispatchers.
VEMUX_JIT_CALL void SPECIAL();
VEMUX_JIT_CALL void REGIMM();
VEMUX_JIT_CALL void COP0();

} // namespace IopInterp
