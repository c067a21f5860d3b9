// The program the micro-memory rewrite tests run: a loop of 40 rounds that sets VI3 to `mark` in
// each round (the pair at byte 8), then the E-bit pair. It outlasts a short budget slice.
#pragma once

#include "tests/vemux/VU/VuMachineFixture.h"

#include <vector>

inline std::vector<Pair> RewriteLoop(uint32_t mark)
{
  using namespace LowerWord;
  return {
    {Upper::kNop, Iaddiu(2, 0, 40)},
    {Upper::kNop, Iaddiu(3, 0, mark)},
    {Upper::kNop, Isubiu(2, 2, 1)},
    {Upper::kNop, Lower::kNop},
    {Upper::kNop, Primary(0x29, 0, 2, 0, -4)}, // IBNE VI2, VI0 back to the VI3 write
    {Upper::kNop, Lower::kNop},
    {Upper::kNop | UpperBits::E, Lower::kNop},
    {Upper::kNop, Lower::kNop},
  };
}
