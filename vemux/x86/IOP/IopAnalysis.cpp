#include "vemux/x86/IOP/IopAnalysis.h"

#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/x86/AllocKind.h"

namespace {

constexpr int kHi = 32;
constexpr int kLo = 33;

// Unlike the EE's rules these record register 0 as well: the IOP templates fold it as the
// constant it is.
void Read(EeInstUsage* before, EeInstUsage* own, uint32_t reg)
{
  if (!(own->gpr[reg] & EeUsage::Used))
    own->gpr[reg] |= EeUsage::LastUse;
  before->gpr[reg] |= EeUsage::Live | EeUsage::Used;
  own->gpr[reg] |= EeUsage::Used;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), false);
}

void Write(EeInstUsage* before, EeInstUsage* own, uint32_t reg)
{
  before->gpr[reg] &= ~(EeUsage::Live | EeUsage::Used);
  if (!(own->gpr[reg] & EeUsage::Used))
    own->gpr[reg] |= EeUsage::LastUse;
  own->gpr[reg] |= EeUsage::Used;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), true);
}

// Moves between a GPR and a coprocessor register, by rs: MFCz and CFCz write rt, MTCz and CTCz
// read it.
void CoprocessorMove(EeInstUsage* before, EeInstUsage* own)
{
  switch (IopField::Rs())
  {
    case 0:
    case 2:
      Write(before, own, IopField::Rt());
      break;
    case 4:
    case 6:
      Read(before, own, IopField::Rt());
      break;
    default:
      break;
  }
}

} // namespace

void iopRecAnalyseSpecial(EeInstUsage* before, EeInstUsage* own)
{
  const uint32_t rs = IopField::Rs();
  const uint32_t rt = IopField::Rt();
  const uint32_t rd = IopField::Rd();
  switch (IopField::Funct())
  {
    case 0: // SLL, SRL, SRA
    case 2:
    case 3:
      Write(before, own, rd);
      Read(before, own, rt);
      break;
    case 8: // JR
      Read(before, own, rs);
      break;
    case 9: // JALR
      Write(before, own, rd);
      Read(before, own, rs);
      break;
    case 12: // SYSCALL, BREAK: the exception handler may read any register.
    case 13:
      recInstUsageClear(before);
      break;
    case 15:
      break;
    case 16: // MFHI
      Write(before, own, rd);
      Read(before, own, kHi);
      break;
    case 17: // MTHI
      Write(before, own, kHi);
      Read(before, own, rs);
      break;
    case 18: // MFLO
      Write(before, own, rd);
      Read(before, own, kLo);
      break;
    case 19: // MTLO
      Write(before, own, kLo);
      Read(before, own, rs);
      break;
    case 24: // MULT, MULTU, DIV, DIVU
    case 25:
    case 26:
    case 27:
      Write(before, own, kLo);
      Write(before, own, kHi);
      Read(before, own, rs);
      Read(before, own, rt);
      break;
    case 32: // ADD, ADDU, SUB, SUBU: r0 as an operand is a plain move or negation.
    case 33:
    case 34:
    case 35:
      Write(before, own, rd);
      if (rs != 0)
        Read(before, own, rs);
      if (rt != 0)
        Read(before, own, rt);
      break;
    default:
      Write(before, own, rd);
      Read(before, own, rs);
      Read(before, own, rt);
      break;
  }
}

void iopRecAnalyseCop0(EeInstUsage* before, EeInstUsage* own)
{
  CoprocessorMove(before, own);
}

void iopRecAnalyseCop2(EeInstUsage* before, EeInstUsage* own)
{
  CoprocessorMove(before, own);
}

void iopRecAnalyseInstruction(EeInstUsage* before, EeInstUsage* own)
{
  const uint32_t rs = IopField::Rs();
  const uint32_t rt = IopField::Rt();
  switch (IopField::Op())
  {
    case 0:
      iopRecAnalyseSpecial(before, own);
      break;
    case 1: // REGIMM: the and-link forms' r31 is not recorded.
    case 6: // BLEZ, BGTZ
    case 7:
      Read(before, own, rs);
      break;
    case 2: // J, LWC2, SWC2
    case 50:
    case 58:
      break;
    case 3: // JAL
      Write(before, own, 31);
      break;
    case 4: // BEQ, BNE
    case 5:
      Read(before, own, rs);
      Read(before, own, rt);
      break;
    case 15: // LUI
      Write(before, own, rt);
      break;
    case 16:
      iopRecAnalyseCop0(before, own);
      break;
    case 18: // GTE commands touch no GPR.
      if (IopField::Funct() == 0)
        iopRecAnalyseCop2(before, own);
      break;
    case 40: // SB, SH, SWL, SW, SWR
    case 41:
    case 42:
    case 43:
    case 46:
      Read(before, own, rt);
      Read(before, own, rs);
      break;
    default: // Immediate ALU forms, loads, and codes the IOP does not have.
      Write(before, own, rt);
      Read(before, own, rs);
      break;
  }
}

void iopRecAnalyseBlock(const uint32_t* words, int count, EeInstUsage* records)
{
  recInstUsageClear(&records[count]);
  for (int k = count; k >= 1; k--)
  {
    iopCpuRegs.code = words[k - 1];
    records[k - 1] = records[k];
    iopRecAnalyseInstruction(&records[k - 1], &records[k]);
  }
}
