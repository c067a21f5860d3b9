#pragma once

// Random but valid spans for a drawing-function selector, over a real local memory and its
// frame/depth offset tables, for comparing drawing functions with each other.

#include "SWTestLevel.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace VEMUX_ISA {

// One span ready to draw: the draw's constants, the rasterizer record after the primitive's
// setup, the scan vertex and the span's place.
struct SWDrawCase
{
  SWDrawConstants constants;
  SWScanlineLocals local;
  GSVertexSW scan;
  int32_t pixels, left, top;
};

// Local memory (mirrored after its end, one at a time in a process) with a copy of its bytes
// from before a draw.
struct SWDrawMemory
{
  SWDrawMemory();

  // Fills local memory and its copy with random bytes.
  void Randomise(std::mt19937& rng);

  GSLocalMemory mem;
  std::vector<uint8_t> pristine;
};

// A test of this vector build over its own local memory.
class SWDrawFixture : public SWLevelTest
{
protected:
  void SetUp() override
  {
    SWLevelTest::SetUp();
    if (!IsSkipped())
      memory_ = std::make_unique<SWDrawMemory>();
  }

  std::unique_ptr<SWDrawMemory> memory_;
};

// A random value in [lo, hi).
float Uniform(std::mt19937& rng, float lo, float hi);

// The drawing function this build's tables give the selector.
SWDrawScanlineFn DrawFunctionOf(uint64_t selector);

// What a draw changed: the 64-byte blocks of local memory that differ from the copy, by offset.
using SWDrawChanges = std::map<uint32_t, std::array<uint8_t, 64>>;

// A span of the given shape under the selector: shape 0 one pixel in lane 7, 1 one pixel in
// lane 0, 2 eight pixels from lane 3, 3 sixteen pixels from x 32, anything else random. Aligned
// selectors (notest) get whole steps. The frame and depth buffers are placed at random, at times
// on the same memory or at its end.
SWDrawCase MakeDrawCase(SWDrawMemory& memory, uint64_t selector, int shape, std::mt19937& rng);

// What drawing the case with fn changes; local memory is restored afterwards.
SWDrawChanges DrawAndCapture(SWDrawMemory& memory, const SWDrawCase& c, SWDrawScanlineFn fn);
// The same through the plain reference.
SWDrawChanges ReferenceCapture(SWDrawMemory& memory, const SWDrawCase& c);

} // namespace VEMUX_ISA
