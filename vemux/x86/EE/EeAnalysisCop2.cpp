// The usage rules of the COP2 transfers and VU0 macro instructions, and which VU0 flags a macro
// instruction writes.
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EE/EeUsageOps.h"

#include "common/Logger.h"

#include <initializer_list>

using namespace EeUsageOps;

namespace {

constexpr bool IsMacro(uint32_t code)
{
  return (code & (1u << 25)) != 0;
}

// A macro instruction's register fields: VF numbers, their low four bits VI numbers.
struct MacroFields
{
  int d, s, t;
};

constexpr MacroFields Fields(uint32_t code)
{
  return {Sa(code), Rd(code), Rt(code)};
}

// vf d = op(s, t, extra reads...).
void VfWriteD(EeInstUsage* before, EeInstUsage* own, const MacroFields& f, std::initializer_list<int> reads)
{
  WriteVf(before, own, f.d);
  for (int reg : reads)
    ReadVf(before, own, reg);
}

void Special(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const MacroFields f = Fields(code);
  const int index = Sa(code) * 4 + (Funct(code) & 3);
  switch (index)
  {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 12: case 13: case 14: case 15: case 24: case 25: case 26: case 27: case 40: case 41: case 42:
    case 44: case 45: case 46:
      WriteVf(before, own, kVfAcc);
      ReadVf(before, own, f.s);
      ReadVf(before, own, f.t);
      ReadVf(before, own, kVfAcc);
      break;
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 29: case 48: case 49:
      WriteVf(before, own, f.t);
      ReadVf(before, own, f.s);
      ReadVf(before, own, f.t);
      break;
    case 28: case 32: case 33: case 36: case 37:
      WriteVf(before, own, kVfAcc);
      ReadVf(before, own, f.s);
      ReadVf(before, own, kVfAcc);
      break;
    case 30: case 34: case 35: case 38: case 39:
      WriteVf(before, own, kVfAcc);
      ReadVf(before, own, f.s);
      ReadVf(before, own, kVfI);
      ReadVf(before, own, kVfAcc);
      break;
    case 31: case 66: case 67:
      ReadVf(before, own, f.s);
      break;
    case 52: case 54: // VLQI, VLQD: the address register is stepped
      WriteVf(before, own, f.t);
      WriteVi(before, own, f.s & 15);
      ReadVi(before, own, f.s & 15);
      ReadVf(before, own, f.t);
      break;
    case 53: case 55: // VSQI, VSQD
      WriteVi(before, own, f.t & 15);
      ReadVi(before, own, f.t & 15);
      ReadVf(before, own, f.s);
      break;
    case 56: case 58: // VDIV, VRSQRT
      ReadVf(before, own, f.s);
      ReadVf(before, own, f.t);
      break;
    case 57: // VSQRT
      ReadVf(before, own, f.t);
      break;
    case 60: // VMTIR
      WriteVi(before, own, f.t & 15);
      ReadVf(before, own, f.s);
      break;
    case 61: // VMFIR
      WriteVf(before, own, f.t);
      ReadVi(before, own, f.s & 15);
      break;
    case 62: // VILWR
      WriteVi(before, own, f.t & 15);
      ReadVi(before, own, f.s & 15);
      break;
    case 63: // VISWR
      ReadVi(before, own, f.s & 15);
      ReadVi(before, own, f.t & 15);
      break;
    case 64: case 65: // VRNEXT, VRGET
      WriteVf(before, own, f.t);
      break;
    case 47: case 59: // VNOP, VWAITQ
      break;
    default:
      LogWarning("Unknown R5900 COP2 SPEC2: %08X", code);
      break;
  }
}

void Macro(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  const MacroFields f = Fields(code);
  const int funct = Funct(code);
  switch (funct)
  {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 16: case 17: case 18: case 19:
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 40: case 42: case 43:
    case 44: case 47:
      VfWriteD(before, own, f, {f.s, f.t, f.d});
      break;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 41: case 45: case 46:
      VfWriteD(before, own, f, {f.s, f.t, kVfAcc, f.d});
      break;
    case 28: case 32: case 36: // the Q forms
      VfWriteD(before, own, f, {f.s});
      break;
    case 29: case 30: case 31: case 34: case 38: // the I forms
      VfWriteD(before, own, f, {f.s, kVfI});
      break;
    case 33: case 37:
      VfWriteD(before, own, f, {f.s, kVfAcc});
      break;
    case 35: case 39:
      VfWriteD(before, own, f, {f.s, kVfAcc, kVfI});
      break;
    case 48: case 49: case 50: case 52: case 53: // VIADD .. VIOR, VIADDI
      WriteVi(before, own, f.d & 15);
      ReadVi(before, own, f.s & 15);
      ReadVi(before, own, f.t & 15);
      ReadVi(before, own, f.d & 15);
      break;
    case 56: case 57: // VCALLMS, VCALLMSR
      break;
    case 60: case 61: case 62: case 63:
      Special(code, before, own);
      break;
    default:
      LogWarning("Unknown R5900 COP2 SPEC1: %08X", code);
      break;
  }
}

} // namespace

void recUsageCop2(uint32_t code, EeInstUsage* before, EeInstUsage* own)
{
  if (IsMacro(code))
  {
    Macro(code, before, own);
    return;
  }
  const int rt = Rt(code);
  const int rd = Rd(code);
  switch (Rs(code))
  {
    case 1: // QMFC2
      Write128(before, own, rt);
      ReadVf(before, own, rd);
      break;
    case 2: // CFC2; the control registers have no usage bytes
      Write64(before, own, rt);
      if (rd < 16)
        ReadVi(before, own, rd);
      break;
    case 5: // QMTC2
      WriteVf(before, own, rd);
      Read128(before, own, rt);
      break;
    case 6: // CTC2
      if (rd < 16)
        WriteVi(before, own, rd);
      Read64(before, own, rt);
      break;
    default:
      break;
  }
}

uint32_t eeCop2FlagWrites(uint32_t code)
{
  constexpr uint32_t kStatus = 1, kMac = 2, kClip = 4, kStatusMac = kStatus | kMac;
  if ((code >> 25) != 0x25)
    return 0;
  const uint32_t funct = code & 63;
  switch (funct >> 2)
  {
    case 0: case 1: case 2: case 3: case 6: case 8: case 9:
      return kStatusMac;
    case 7:
      return funct == 0x1C || funct == 0x1E ? kStatusMac : 0;
    case 10: case 11:
      return funct == 0x2B || funct == 0x2F ? 0 : kStatusMac;
    case 15:
      break;
    default: // 4, 5, 12, 13, 14
      return 0;
  }
  const uint32_t h = (code >> 6) & 31;
  switch (h)
  {
    case 4: case 5: case 12: case 13: case 15: case 16:
      return 0;
    case 7:
      return (funct & 3) == 1 ? 0 : (funct & 3) == 3 ? kClip : kStatusMac;
    case 11:
      return (funct & 3) == 3 ? 0 : kStatusMac;
    case 14:
      return (funct & 3) == 3 ? 0 : kStatus;
    default: // 0-3, 6, 8-10 and above 16
      return kStatusMac;
  }
}
