// A full refresh of a 640 x 448 32-bit render target from local memory (read out of the swizzled
// memory, uploaded and drawn into the target's texture) on the Vulkan device over the processor's
// driver (lavapipe), waiting for the GPU, against memcpy of the target's bytes.
#include "GSTextureCacheBench.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 448;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

void FullRefresh640x448(benchmark::State& state)
{
  LavapipeTextureCache lavapipe;
  GSTextureCache* cache = lavapipe.Cache();
  if (!cache)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  GSDeviceVK& device = lavapipe.device;
  for (size_t i = 0; i < kGSLocalMemorySize; i += 4)
  {
    const uint32_t v = static_cast<uint32_t>(i * 2654435761u) | 0xC0000000u; // alpha above 128
    std::memcpy(lavapipe.mem.storage + i, &v, 4);
  }
  GIFRegTEX0 tex0{};
  tex0.TBW = kWidth / 64;
  tex0.PSM = GSPsm::C_32;
  auto* target = new GSTextureCache::Target(tex0, GSTextureCache::Target::RenderTarget);
  target->texture = device.GetRenderTarget(kWidth, kHeight, GSTextureFormat::Color, true, true);
  target->unscaled_size = {kWidth, kHeight};
  cache->target_memory_usage += GSTextureCache::TextureBytes(target->texture);
  cache->targets[0].PushFront(target);
  target->ExtendValidRect({0, 0, kWidth, kHeight}, false);

  TimeAgainstMemcpy(state, kBytes, [&] {
    target->AddDirtyRegion({0, 0, kWidth, kHeight}, GSPsm::C_32, tex0.TBW, 0xF, false);
    target->RefreshFromMemory(false);
    device.ExecuteCommandBuffer(true);
  });
}

BENCHMARK(FullRefresh640x448)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
