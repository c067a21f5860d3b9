// The lower instruction bodies of both units, one function per instruction, named after it; Unit
// 0 works on vu0Regs, 1 on vu1Regs. Each reads its instruction from the unit's `code`. The lower
// tables of VuTables.h hold them.
#pragma once

namespace VuLower {

// Primary table, by opcode.
template <int Unit> void LQ();
template <int Unit> void SQ();
template <int Unit> void ILW();
template <int Unit> void ISW();
template <int Unit> void IADDIU();
template <int Unit> void ISUBIU();
template <int Unit> void FCEQ();
template <int Unit> void FCSET();
template <int Unit> void FCAND();
template <int Unit> void FCOR();
template <int Unit> void FSEQ();
template <int Unit> void FSSET();
template <int Unit> void FSAND();
template <int Unit> void FSOR();
template <int Unit> void FMEQ();
template <int Unit> void FMAND();
template <int Unit> void FMOR();
template <int Unit> void FCGET();
template <int Unit> void B();
template <int Unit> void BAL();
template <int Unit> void JR();
template <int Unit> void JALR();
template <int Unit> void IBEQ();
template <int Unit> void IBNE();
template <int Unit> void IBLTZ();
template <int Unit> void IBGTZ();
template <int Unit> void IBLEZ();
template <int Unit> void IBGEZ();

// The funct group (opcode 0x40).
template <int Unit> void IADD();
template <int Unit> void ISUB();
template <int Unit> void IADDI();
template <int Unit> void IAND();
template <int Unit> void IOR();

// The second-level tables (funct 0x3C-0x3F).
template <int Unit> void MOVE();
template <int Unit> void MR32();
template <int Unit> void LQI();
template <int Unit> void SQI();
template <int Unit> void LQD();
template <int Unit> void SQD();
template <int Unit> void DIV();
template <int Unit> void SQRT();
template <int Unit> void RSQRT();
template <int Unit> void MTIR();
template <int Unit> void MFIR();
template <int Unit> void ILWR();
template <int Unit> void ISWR();
template <int Unit> void RNEXT();
template <int Unit> void RGET();
template <int Unit> void RINIT();
template <int Unit> void RXOR();
template <int Unit> void XTOP();
template <int Unit> void XITOP();
// VU1 only.
template <int Unit> void XGKICK();
template <> void XGKICK<1>();

// The elementary function unit.
template <int Unit> void MFP();
template <int Unit> void ESADD();
template <int Unit> void ERSADD();
template <int Unit> void ELENG();
template <int Unit> void ERLENG();
template <int Unit> void EATANxy();
template <int Unit> void EATANxz();
template <int Unit> void ESUM();
template <int Unit> void ESQRT();
template <int Unit> void ERSQRT();
template <int Unit> void ERCPR();
template <int Unit> void ESIN();
template <int Unit> void EATAN();
template <int Unit> void EEXP();

} // namespace VuLower
