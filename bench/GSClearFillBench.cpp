// A constant clear written straight into local memory: a 640 x 448 PSMCT32 frame filled whole
// pages at a time, with and without a kept alpha byte, against memcpy of the frame's bytes timed
// in the same run ("x_memcpy": memcpy's time over the fill's).
#include "GSTextureCacheBench.h"

#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void FillFrame(benchmark::State& state, uint32_t fbmsk)
{
  LavapipeRendererHW lavapipe(state);
  if (!lavapipe.hw)
    return;
  std::unique_ptr<GSRendererHW>& hw = lavapipe.hw;
  hw->m_draw_regs.FRAME.FBW = 10;
  hw->m_draw_regs.FRAME.FBMSK = fbmsk;
  const GSSwizzleOffset frame(0, 10, GSPsm::C_32);
  uint32_t value = 0x80102030;
  TimeAgainstMemcpy(state, size_t{640} * 448 * 4, [&] {
    hw->FillLocalMemoryRect(frame, {0, 0, 640, 448}, value++);
    benchmark::DoNotOptimize(hw->mem.storage);
  });
}

} // namespace

BENCHMARK_CAPTURE(FillFrame, WholePixels, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillFrame, AlphaKept, 0xFF000000u)->Unit(benchmark::kMicrosecond);
