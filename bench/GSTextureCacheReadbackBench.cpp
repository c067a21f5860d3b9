// A read-back of a whole 640 x 448 32-bit render target into local memory (downloaded from the
// target's texture and swizzled into memory) on the Vulkan device over the processor's driver
// (lavapipe), against memcpy of the target's bytes.
#include "GSTextureCacheBench.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 448;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

void ReadTargetToMemory640x448(benchmark::State& state)
{
  LavapipeTextureCache lavapipe;
  GSTextureCache::Target* target = lavapipe.MakeColorTarget(kWidth, kHeight);
  if (!target)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  lavapipe.device.QueueTargetClear(target->texture, 0x80402010);
  target->valid_rgb = target->valid_alpha_low = target->valid_alpha_high = true;
  const GSRect whole = {0, 0, kWidth, kHeight};

  TimeAgainstMemcpy(state, kBytes, [&] { lavapipe.Cache()->ReadTargetToMemory(target, whole); });
}

BENCHMARK(ReadTargetToMemory640x448)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
