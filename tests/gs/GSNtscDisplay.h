#pragma once

#include "vemux/GS/GSPrivilegedRegs.h"

// Interlaced NTSC frames with circuit 1 on: a 640 x 448 picture read from frame page 0, 640
// pixels wide, in PSMCT32.
inline void SetNtscDisplay(GSPrivilegedRegs& regs)
{
  regs.PMODE = 1;
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.SMODE2 = 1;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
  regs.DISPFB1 = uint64_t{10} << 9;
}
