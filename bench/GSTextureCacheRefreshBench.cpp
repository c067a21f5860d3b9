// A full refresh of a 640 x 448 32-bit render target from local memory (read out of the swizzled
// memory, uploaded and drawn into the target's texture) on the Vulkan device over the processor's
// driver (lavapipe), waiting for the GPU, against memcpy of the target's bytes timed in the same
// run: "x_memcpy" is memcpy's time over the refresh's (1.0 would be memcpy speed), and
// "x_memcpy_cpu" the same over the processor time of the calling thread alone, which leaves out
// the driver's drawing threads.
#include "LavapipeBench.h"
#include "tests/gs/Renderers/HW/StubRendererHW.h"
#include "vemux/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 448;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

double ThreadCpuSeconds()
{
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double MemcpySeconds(int64_t iterations)
{
  std::vector<uint8_t> from(kBytes, 1), to(kBytes, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The device with what device open makes before drawing, pipelines compiled from the resources
// beside the bridge library into a scratch shader cache.
bool OpenDevice(GSDeviceVK& device, const std::string& cache_dir)
{
  EmuFolders::Cache = cache_dir;
  EmuFolders::Resources = VEMUX_BENCH_RESOURCES_DIR;
  g_gs_active_options.UseDebugDevice = false;
  if (!device.CreateInstanceAndDevice() || !device.DetermineCapabilities())
    return false;
  VKShaderCache::CreateInstance();
  if (!device.CreateDummyTexture() || !device.CreatePipelineLayouts() || !device.CreateRenderPasses() ||
      !device.CreateStreamBuffers() || !device.CompileConversionPipelines() || !device.CreatePersistentDescriptorSets())
    return false;
  device.ResetBindingState();
  return true;
}

void FullRefresh640x448(benchmark::State& state)
{
  char dir[] = "/tmp/vemux-refresh-bench-XXXXXX";
  if (!mkdtemp(dir))
  {
    state.SkipWithError("no scratch folder");
    return;
  }
  {
    GSDeviceVK device;
    g_active_gs_device = &device;
    if (!OpenDevice(device, dir))
    {
      state.SkipWithError("no Vulkan device");
    }
    else
    {
      StubRendererHW renderer;
      GSLocalMemory mem;
      for (size_t i = 0; i < kGSLocalMemorySize; i += 4)
      {
        const uint32_t v = static_cast<uint32_t>(i * 2654435761u) | 0xC0000000u; // alpha above 128
        std::memcpy(mem.storage + i, &v, 4);
      }
      auto cache = std::make_unique<GSTextureCache>(renderer, mem);
      g_active_texture_cache = cache.get();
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
      const double memcpy_seconds = MemcpySeconds(state.iterations());
      state.counters["x_memcpy"] = memcpy_seconds / seconds;
      state.counters["x_memcpy_cpu"] = memcpy_seconds / cpu_seconds;
      cache.reset();
      g_active_texture_cache = nullptr;
    }
    device.CloseDevice();
    VKShaderCache::DestroyInstance();
    g_active_gs_device = nullptr;
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(FullRefresh640x448)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
  return RunBenchmarksOnLavapipe(argc, argv);
}
