// The upper (FMAC) instruction bodies of both units, one function per instruction, named after
// it; Unit 0 works on vu0Regs, 1 on vu1Regs. Each reads its instruction from the unit's `code`.
// The tables of VuTables.h hold them.
#pragma once

namespace VuUpper {

// Upper-table entries 0-47.
template <int Unit> void ADDx();
template <int Unit> void ADDy();
template <int Unit> void ADDz();
template <int Unit> void ADDw();
template <int Unit> void SUBx();
template <int Unit> void SUBy();
template <int Unit> void SUBz();
template <int Unit> void SUBw();
template <int Unit> void MADDx();
template <int Unit> void MADDy();
template <int Unit> void MADDz();
template <int Unit> void MADDw();
template <int Unit> void MSUBx();
template <int Unit> void MSUBy();
template <int Unit> void MSUBz();
template <int Unit> void MSUBw();
template <int Unit> void MAXx();
template <int Unit> void MAXy();
template <int Unit> void MAXz();
template <int Unit> void MAXw();
template <int Unit> void MINIx();
template <int Unit> void MINIy();
template <int Unit> void MINIz();
template <int Unit> void MINIw();
template <int Unit> void MULx();
template <int Unit> void MULy();
template <int Unit> void MULz();
template <int Unit> void MULw();
template <int Unit> void MULq();
template <int Unit> void MAXi();
template <int Unit> void MULi();
template <int Unit> void MINIi();
template <int Unit> void ADDq();
template <int Unit> void MADDq();
template <int Unit> void ADDi();
template <int Unit> void MADDi();
template <int Unit> void SUBq();
template <int Unit> void MSUBq();
template <int Unit> void SUBi();
template <int Unit> void MSUBi();
template <int Unit> void ADD();
template <int Unit> void MADD();
template <int Unit> void MUL();
template <int Unit> void MAX();
template <int Unit> void SUB();
template <int Unit> void MSUB();
template <int Unit> void OPMSUB();
template <int Unit> void MINI();

// The FD-group members, reached through upper-table entries 60-63.
template <int Unit> void ADDAx();
template <int Unit> void ADDAy();
template <int Unit> void ADDAz();
template <int Unit> void ADDAw();
template <int Unit> void SUBAx();
template <int Unit> void SUBAy();
template <int Unit> void SUBAz();
template <int Unit> void SUBAw();
template <int Unit> void MADDAx();
template <int Unit> void MADDAy();
template <int Unit> void MADDAz();
template <int Unit> void MADDAw();
template <int Unit> void MSUBAx();
template <int Unit> void MSUBAy();
template <int Unit> void MSUBAz();
template <int Unit> void MSUBAw();
template <int Unit> void MULAx();
template <int Unit> void MULAy();
template <int Unit> void MULAz();
template <int Unit> void MULAw();
template <int Unit> void ITOF0();
template <int Unit> void ITOF4();
template <int Unit> void ITOF12();
template <int Unit> void ITOF15();
template <int Unit> void FTOI0();
template <int Unit> void FTOI4();
template <int Unit> void FTOI12();
template <int Unit> void FTOI15();
template <int Unit> void MULAq();
template <int Unit> void ABS();
template <int Unit> void MULAi();
template <int Unit> void CLIP();
template <int Unit> void ADDAq();
template <int Unit> void MADDAq();
template <int Unit> void ADDAi();
template <int Unit> void MADDAi();
template <int Unit> void SUBAq();
template <int Unit> void MSUBAq();
template <int Unit> void SUBAi();
template <int Unit> void MSUBAi();
template <int Unit> void ADDA();
template <int Unit> void MADDA();
template <int Unit> void MULA();
template <int Unit> void SUBA();
template <int Unit> void MSUBA();
template <int Unit> void OPMULA();

} // namespace VuUpper
