// A full refresh of a 640 x 448 32-bit render target from local memory (read out of the swizzled
// memory, uploaded and drawn into the target's texture) on the Vulkan device over the processor's
// driver (lavapipe), waiting for the GPU, against memcpy of the target's bytes timed in the same
// run: "x_memcpy" is memcpy's time over the refresh's (1.0 would be memcpy speed), and
// "x_memcpy_cpu" the same over the processor time of the calling thread alone, which leaves out
// the driver's drawing threads.
#include "GSTextureCacheBench.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

  const auto refresh = [&] {
    target->AddDirtyRegion({0, 0, kWidth, kHeight}, GSPsm::C_32, tex0.TBW, 0xF, false);
    target->RefreshFromMemory(false);
    device.ExecuteCommandBuffer(true);
  };
  // The driver prepares its pipelines and copy routines on first use.
  for (int i = 0; i < 3; i++)
    refresh();

  double seconds = 0, cpu_seconds = 0;
  for (auto _ : state)
  {
    const double cpu_start = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    refresh();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_seconds += ThreadCpuSeconds() - cpu_start;
  }
  state.SetBytesProcessed(static_cast<int64_t>(kBytes) * state.iterations());
  const double memcpy_seconds = MemcpySeconds(kBytes, state.iterations());
  state.counters["x_memcpy"] = memcpy_seconds / seconds;
  state.counters["x_memcpy_cpu"] = memcpy_seconds / cpu_seconds;
}

BENCHMARK(FullRefresh640x448)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
