#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopInterpreterFields.h"

namespace {

using namespace IopInterp;
using IopTableSlots::U;

// By funct.
constexpr IopInstruction kSpecialTable[64] = {
  SLL,  U,     SRL,  SRA,  SLLV,    U,     SRLV, SRAV, //
  JR,   JALR,  U,    U,    SYSCALL, BREAK, U,    U,    //
  MFHI, MTHI,  MFLO, MTLO, U,       U,     U,    U,    //
  MULT, MULTU, DIV,  DIVU, U,       U,     U,    U,    //
  ADDU, ADDU,  SUBU, SUBU, AND,     OR,    XOR,  NOR,  //
  U,    U,     SLT,  SLTU, U,       U,     U,    U,    //
  U,    U,     U,    U,    U,       U,     U,    U,    //
  U,    U,     U,    U,    U,       U,     U,    U,    //
};

// By rt.
constexpr IopInstruction kRegimmTable[32] = {
  BLTZ,   BGEZ,   U, U, U, U, U, U, U, U, U, U, U, U, U, U, //
  BLTZAL, BGEZAL, U, U, U, U, U, U, U, U, U, U, U, U, U, U, //
};

// By rs; every rs = 16 word is RFE, whatever its funct.
constexpr IopInstruction kCop0Table[32] = {
  MFC0, U, MFC0, U, MTC0, U, MTC0, U, U, U, U, U, U, U, U, U, //
  RFE,  U, U,    U, U,    U, U,    U, U, U, U, U, U, U, U, U, //
};

} // namespace

namespace IopInterp {

VEMUX_JIT_CALL void SPECIAL()
{
  kSpecialTable[IopField::Funct()]();
}

VEMUX_JIT_CALL void REGIMM()
{
  kRegimmTable[IopField::Rt()]();
}

VEMUX_JIT_CALL void COP0()
{
  kCop0Table[IopField::Rs()]();
}

} // namespace IopInterp

// By op; ADDI shares ADDIU's body.
const IopInstruction iopInterpMainTable[64] = {
  SPECIAL, REGIMM, J,    JAL,   BEQ,  BNE, BLEZ, BGTZ, //
  ADDIU,   ADDIU,  SLTI, SLTIU, ANDI, ORI, XORI, LUI,  //
  COP0,    U,      COP2, U,     U,    U,   U,    U,    //
  U,       U,      U,    U,     U,    U,   U,    U,    //
  LB,      LH,     LWL,  LW,    LBU,  LHU, LWR,  U,    //
  SB,      SH,     SWL,  SW,    U,    U,   SWR,  U,    //
  U,       U,      LWC2, U,     U,    U,   U,    U,    //
  U,       U,      SWC2, U,     U,    U,   U,    U,    //
};
