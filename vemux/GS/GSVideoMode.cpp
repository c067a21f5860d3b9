// The video mode and the display circuits as the privileged registers describe them.
#include "vemux/GS/GSState.h"

#include "common/Logger.h"
#include "vemux/GS/GSPrivilegedRegs.h"

#include <bit>

GSDisplayMode GSState::DetectVideoMode() const
{
  const GSRegSMODE1 smode1{.U64 = regs->SMODE1};
  const GSRegSMODE2 smode2{.U64 = regs->SMODE2};
  switch (smode1.CMOD)
  {
    case 1: return GSDisplayMode::Unknown;
    case 2: return GSDisplayMode::NTSC;
    case 3: return GSDisplayMode::PAL;
    default: break;
  }
  if (smode1.LC == 0x16)
    return smode2.INT ? GSDisplayMode::I1080 : GSDisplayMode::P720;
  if (smode1.LC == 0x20 && !smode2.INT)
    return GSDisplayMode::P480;
  return GSDisplayMode::VESA;
}

bool GSState::FieldsAlternate() const
{
  return (regs->SYNCV & 1) && GSRegSMODE1{.U64 = regs->SMODE1}.CMOD != 0;
}

float GSState::FieldRateHz() const
{
  const GSRegSMODE1 smode1{.U64 = regs->SMODE1};
  const GSRegSMODE2 smode2{.U64 = regs->SMODE2};
  if (smode1.CMOD == 2)
    return std::bit_cast<float>(0x426FC29Eu);  // 59.94
  if (smode1.CMOD == 3)
    return 50.0f;
  if (smode1.CMOD == 0 && smode1.LC == 0x16)
    return 60.0f;
  if (smode1.CMOD == 0 && smode1.LC == 0x20 && !smode2.INT)
    return std::bit_cast<float>(0x426FC29Eu);
  LogError("GS: Unknown video mode. Please report: ");
  return 0.0f;
}

void GSState::RefreshDisplayCircuits()
{
  display.SetVideoMode(DetectVideoMode());
  display.SetEnables(regs->PMODE, regs->SMODE2, FieldsAlternate());
  display.SetCircuitRegisters(0, regs->DISPLAY1, regs->DISPFB1);
  display.SetCircuitRegisters(1, regs->DISPLAY2, regs->DISPFB2);
}
