#pragma once

#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"

#include <cstdint>

// A renderer that draws nothing, so that a benchmark measures the GS state machine alone. Its
// privileged registers show an NTSC field from the frame at block 0 (640 x 448, 32-bit), so that
// draws into that frame are drawn at vsync as they are in use, not queued until the vertex limit.
class GSNullRenderer final : public GSState
{
public:
  GSNullRenderer()
  {
    privileged_.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;  // NTSC
    privileged_.SMODE2 = 1;                                     // interlaced
    privileged_.SYNCV = 1;
    privileged_.PMODE = 1;                                      // circuit 1 on
    privileged_.DISPFB1 = uint64_t{10} << 9;                    // block 0, 640 wide, 32-bit
    privileged_.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
    regs = &privileged_;
    RefreshDisplayCircuits();
  }

  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override { draws++; }

  uint64_t draws = 0;

private:
  GSPrivilegedRegs privileged_{};
};
