// The usage rules of the EE's integer, multimedia, COP0 and FPU instructions.
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EE/EeUsageOps.h"

#include "common/Logger.h"

using namespace EeUsageOps;

namespace {

// Every register before the instruction live again: a system call may read or change any of them.
void ClearBefore(EeInstUsage* before)
{
  recInstUsageClear(before);
  before->info = 0;
}

// write rd, LO and HI; read rs, rt, LO and HI, all 128 bits.
void MultiplyAdd128(EeInstUsage* before, EeInstUsage* own, uint32_t code)
{
  Write128(before, own, Rd(code));
  Write128(before, own, kLo);
  Write128(before, own, kHi);
  Read128(before, own, Rs(code));
  Read128(before, own, Rt(code));
  Read128(before, own, kLo);
  Read128(before, own, kHi);
}

void Lanes(EeInstUsage* before, EeInstUsage* own, uint32_t code)
{
  Write128(before, own, Rd(code));
  Read128(before, own, Rs(code));
  Read128(before, own, Rt(code));
}

void LanesOfRt(EeInstUsage* before, EeInstUsage* own, uint32_t code)
{
  Write128(before, own, Rd(code));
  Read128(before, own, Rt(code));
}

void Multiply128(EeInstUsage* before, EeInstUsage* own, uint32_t code, bool writesRd)
{
  if (writesRd)
    Write128(before, own, Rd(code));
  Write128(before, own, kLo);
  Write128(before, own, kHi);
  Read128(before, own, Rs(code));
  Read128(before, own, Rt(code));
}

void Mmi0(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const int op = Sa(code);
  if (op <= 10 || (op >= 16 && op <= 27))
    Lanes(before, own, code);
  else if (op == 30 || op == 31)
    LanesOfRt(before, own, code);
  else
    LogWarning("Unknown R5900 MMI0: %08X", code);
}

void Mmi1(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Sa(code))
  {
    case 2: case 3: case 4: case 6: case 7: case 10: case 16: case 17: case 18: case 20: case 21: case 22:
    case 24: case 25: case 26: case 27:
      Lanes(before, own, code);
      break;
    case 1: case 5:
      LanesOfRt(before, own, code);
      break;
    default:
      LogWarning("Unknown R5900 MMI1: %08X", code);
      break;
  }
}

void Mmi2(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Sa(code))
  {
    case 0: case 4: case 16: case 17: case 20: case 21:
      MultiplyAdd128(before, own, code);
      break;
    case 2: case 3: case 10: case 14: case 18: case 19:
      Lanes(before, own, code);
      break;
    case 8:
      Write128(before, own, Rd(code));
      Read128(before, own, kHi);
      break;
    case 9:
      Write128(before, own, Rd(code));
      Read128(before, own, kLo);
      break;
    case 12: case 28:
      Multiply128(before, own, code, true);
      break;
    case 13: case 29:
      Multiply128(before, own, code, false);
      break;
    case 26: case 27: case 30: case 31:
      LanesOfRt(before, own, code);
      break;
    default:
      LogWarning("Unknown R5900 MMI2: %08X", code);
      break;
  }
}

void Mmi3(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Sa(code))
  {
    case 0:
      MultiplyAdd128(before, own, code);
      break;
    case 3: case 10: case 14: case 18: case 19:
      Lanes(before, own, code);
      break;
    case 8:
      Write128(before, own, kHi);
      Read128(before, own, Rs(code));
      break;
    case 9:
      Write128(before, own, kLo);
      Read128(before, own, Rs(code));
      break;
    case 12:
      Multiply128(before, own, code, true);
      break;
    case 13:
      Multiply128(before, own, code, false);
      break;
    case 26: case 27: case 30:
      LanesOfRt(before, own, code);
      break;
    default:
      LogWarning("Unknown R5900 MMI3: %08X", code);
      break;
  }
}

// FPU register fields.
constexpr int Fs(uint32_t code)
{
  return Rd(code);
}
constexpr int Ft(uint32_t code)
{
  return Rt(code);
}
constexpr int Fd(uint32_t code)
{
  return Sa(code);
}

void Cop1Single(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Funct(code))
  {
    case 0: case 1: case 2: case 3: case 40: case 41: case 22:
      WriteFpr(before, own, Fd(code));
      ReadFpr(before, own, Fs(code));
      ReadFpr(before, own, Ft(code));
      break;
    case 4:
      WriteFpr(before, own, Fd(code));
      ReadFpr(before, own, Ft(code));
      break;
    case 5: case 6: case 7: case 36:
      WriteFpr(before, own, Fd(code));
      ReadFpr(before, own, Fs(code));
      break;
    case 24: case 25: case 26:
      WriteFpr(before, own, kFpAcc);
      ReadFpr(before, own, Fs(code));
      ReadFpr(before, own, Ft(code));
      break;
    case 28: case 29:
      WriteFpr(before, own, Fd(code));
      ReadFpr(before, own, Fs(code));
      ReadFpr(before, own, Ft(code));
      ReadFpr(before, own, kFpAcc);
      break;
    case 30: case 31:
      WriteFpr(before, own, kFpAcc);
      ReadFpr(before, own, Fs(code));
      ReadFpr(before, own, Ft(code));
      ReadFpr(before, own, kFpAcc);
      break;
    case 50: case 52: case 54:
      ReadFpr(before, own, Fs(code));
      ReadFpr(before, own, Ft(code));
      break;
    case 48:
      break;
    default:
      LogWarning("Unknown R5900 COP1: %08X", code);
      break;
  }
}

} // namespace

void recUsageStandard(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const int rs = Rs(code);
  const int rt = Rt(code);
  switch (Opcode(code))
  {
    case 0:
      recUsageSpecial(code, before, own);
      break;
    case 1:
      recUsageRegimm(code, before, own);
      break;
    case 16:
      recUsageCop0(code, before, own);
      break;
    case 17:
      recUsageCop1(code, before, own);
      break;
    case 18:
      recUsageCop2(code, before, own);
      break;
    case 28:
      recUsageMmi(code, before, own);
      break;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 24: case 25: // immediate ALU
    case 32: case 33: case 35: case 36: case 37: case 39: case 55: // LB, LH, LW, LBU, LHU, LWU, LD
      Write64(before, own, rt);
      Read64(before, own, rs);
      break;
    case 26: case 27: case 34: case 38: // LDL, LDR, LWL, LWR merge into rt
      Write64(before, own, rt);
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 30: // LQ
      Write128(before, own, rt);
      Read64(before, own, rs);
      break;
    case 15: // LUI
      Write64(before, own, rt);
      break;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 63: // stores
      Read64(before, own, rt);
      Read64(before, own, rs);
      break;
    case 31: // SQ
      Read64(before, own, rt);
      Read128(before, own, rs);
      break;
    case 49: case 57: // LWC1, SWC1
      Read64(before, own, rs);
      ReadFpr(before, own, rt);
      break;
    case 54: // LQC2
      WriteVf(before, own, rt);
      Read128(before, own, rs);
      break;
    case 62: // SQC2
      Read128(before, own, rs);
      ReadVf(before, own, rt);
      break;
    case 4: case 5: case 20: case 21: // BEQ, BNE and their likely forms
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 6: case 7: case 22: case 23: case 47: // BLEZ, BGTZ and their likely forms, CACHE
      Read64(before, own, rs);
      break;
    case 3: // JAL
      Write64(before, own, 31);
      break;
    case 2: case 51: // J, PREF
      break;
    default:
      LogWarning("Unknown R5900 Standard: %08X", code);
      break;
  }
}

void recUsageSpecial(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const int rs = Rs(code);
  const int rt = Rt(code);
  const int rd = Rd(code);
  switch (Funct(code))
  {
    case 0: case 2: case 3: case 56: case 58: case 59: case 60: case 62: case 63: // shifts by immediate
      Write64(before, own, rd);
      Read64(before, own, rt);
      break;
    case 4: case 6: case 7: case 10: case 11: case 20: case 22: case 23:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 42: case 43: case 44: case 45: case 46: case 47:
      Write64(before, own, rd);
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 8: case 41: case 48: case 49: case 50: case 51: case 52: case 54: // JR, MTSA, traps
      Read64(before, own, rs);
      break;
    case 9: // JALR
      Write64(before, own, rd);
      Read64(before, own, rs);
      break;
    case 12: case 13: // SYSCALL, BREAK
      ClearBefore(before);
      break;
    case 15: // SYNC
      break;
    case 16: // MFHI
      Write64(before, own, rd);
      Read64(before, own, kHi);
      break;
    case 17: // MTHI
      Write64(before, own, kHi);
      Read64(before, own, rs);
      break;
    case 18: // MFLO
      Write64(before, own, rd);
      Read64(before, own, kLo);
      break;
    case 19: // MTLO
      Write64(before, own, kLo);
      Read64(before, own, rs);
      break;
    case 24: case 25: // MULT, MULTU
      Write64(before, own, rd);
      Write64(before, own, kLo);
      Write64(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 26: case 27: // DIV, DIVU
      Write64(before, own, kLo);
      Write64(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 40: // MFSA
      Write64(before, own, rd);
      break;
    default:
      LogWarning("Unknown R5900 SPECIAL: %08X", code);
      break;
  }
}

void recUsageRegimm(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Rt(code))
  {
    case 0: case 1: case 2: case 3: case 8: case 9: case 10: case 11: case 12: case 14:
    case 16: case 17: case 18: case 19: case 24: case 25:
      Read64(before, own, Rs(code));
      break;
    default:
      LogWarning("Unknown R5900 REGIMM: %08X", code);
      break;
  }
}

void recUsageCop0(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Rs(code))
  {
    case 0: case 2: // MFC0 and the debug and counter reads
      Write64(before, own, Rt(code));
      break;
    case 4: case 6: // MTC0 and the debug and counter writes
      Read64(before, own, Rt(code));
      break;
    case 8: case 16: // BC0, C0
      break;
    default:
      LogWarning("Unknown R5900 COP0: %08X", code);
      break;
  }
}

void recUsageCop1(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  switch (Rs(code))
  {
    case 0: // MFC1
      Write64(before, own, Rt(code));
      ReadFpr(before, own, Fs(code));
      break;
    case 2: // CFC1
      Write64(before, own, Rt(code));
      break;
    case 4: // MTC1
      WriteFpr(before, own, Fs(code));
      Read64(before, own, Rt(code));
      break;
    case 6: // CTC1
      Read64(before, own, Rt(code));
      break;
    case 8: // BC1
      break;
    case 16:
      Cop1Single(code, before, own);
      break;
    case 20:
      if (Funct(code) == 32) // CVT.S.W
      {
        WriteFpr(before, own, Fd(code));
        ReadFpr(before, own, Fs(code));
      }
      else
      {
        LogWarning("Unknown R5900 COP1: %08X", code);
      }
      break;
    default:
      LogWarning("Unknown R5900 COP1: %08X", code);
      break;
  }
}

void recUsageMmi(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const int rs = Rs(code);
  const int rt = Rt(code);
  const int rd = Rd(code);
  switch (Funct(code))
  {
    case 0: case 1: // MADD, MADDU
      Write64(before, own, kLo);
      Write64(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      Read64(before, own, kLo);
      Read64(before, own, kHi);
      break;
    case 4: // PLZCW
      Read64(before, own, rs);
      Write64(before, own, rd);
      break;
    case 16: // MFHI1
      Read128(before, own, kHi);
      Write64(before, own, rd);
      break;
    case 17: // MTHI1
      Partial128(before, own, kHi);
      Read64(before, own, rs);
      break;
    case 18: // MFLO1
      Read128(before, own, kLo);
      Write64(before, own, rd);
      break;
    case 19: // MTLO1
      Partial128(before, own, kLo);
      Read64(before, own, rs);
      break;
    case 24: case 25: // MULT1, MULTU1
      Partial128(before, own, kLo);
      Partial128(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      Write64(before, own, rd);
      break;
    case 26: case 27: // DIV1, DIVU1
      Partial128(before, own, kLo);
      Partial128(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      break;
    case 32: case 33: // MADD1, MADDU1
      Partial128(before, own, kLo);
      Partial128(before, own, kHi);
      Read64(before, own, rs);
      Read64(before, own, rt);
      Read128(before, own, kLo);
      Read128(before, own, kHi);
      break;
    case 48: // PMFHL
      Partial128(before, own, rd);
      Read128(before, own, kLo);
      Read128(before, own, kHi);
      break;
    case 49: // PMTHL
      Partial128(before, own, kLo);
      Partial128(before, own, kHi);
      Read128(before, own, rs);
      break;
    case 52: case 54: case 55: case 60: case 62: case 63: // PSLLH .. PSRAW
      LanesOfRt(before, own, code);
      break;
    case 8:
      Mmi0(code, before, own);
      break;
    case 40:
      Mmi1(code, before, own);
      break;
    case 9:
      Mmi2(code, before, own);
      break;
    case 41:
      Mmi3(code, before, own);
      break;
    default:
      LogWarning("Unknown R5900 MMI: %08X", code);
      break;
  }
}
