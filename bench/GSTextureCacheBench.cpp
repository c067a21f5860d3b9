#include "GSTextureCacheBench.h"

#include "LavapipeBench.h"
#include "MemcpyBaseline.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>

double ThreadCpuSeconds()
{
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void TimeAgainstMemcpy(benchmark::State& state, size_t bytes, const std::function<void()>& work)
{
  // The driver prepares its pipelines and copy routines on first use.
  for (int i = 0; i < 3; i++)
    work();
  double seconds = 0, cpu_seconds = 0;
  for (auto _ : state)
  {
    const double cpu_start = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_seconds += ThreadCpuSeconds() - cpu_start;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  const double memcpy_seconds = MemcpySeconds(bytes, state.iterations());
  state.counters["x_memcpy"] = memcpy_seconds / seconds;
  state.counters["x_memcpy_cpu"] = memcpy_seconds / cpu_seconds;
}

LavapipeDevice::LavapipeDevice()
{
  char scratch[] = "/tmp/vemux-texture-cache-bench-XXXXXX";
  if (!mkdtemp(scratch))
    return;
  dir = scratch;
  g_active_gs_device = &device;
  EmuFolders::Cache = dir;
  EmuFolders::Resources = VEMUX_BENCH_RESOURCES_DIR;
  g_gs_active_options.UseDebugDevice = false;
  if (!device.CreateInstanceAndDevice() || !device.DetermineCapabilities())
    return;
  VKShaderCache::CreateInstance();
  if (!device.CreateDummyTexture() || !device.CreatePipelineLayouts() || !device.CreateRenderPasses() ||
      !device.CreateStreamBuffers() || !device.CompileConversionPipelines() || !device.CreatePersistentDescriptorSets())
    return;
  device.ResetBindingState();
  open = true;
}

LavapipeRendererHW::LavapipeRendererHW(benchmark::State& state)
{
  if (!open)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  hw = std::make_unique<GSRendererHW>();
  hw->regs = &regs;
}

LavapipeRendererHW::~LavapipeRendererHW() = default;

LavapipeDevice::~LavapipeDevice()
{
  device.CloseDevice();
  VKShaderCache::DestroyInstance();
  g_active_gs_device = nullptr;
  if (!dir.empty())
    std::filesystem::remove_all(dir);
}

LavapipeTextureCache::LavapipeTextureCache()
{
  if (!open)
    return;
  cache = std::make_unique<GSTextureCache>(renderer, mem);
  g_active_texture_cache = cache.get();
}

LavapipeTextureCache::~LavapipeTextureCache()
{
  cache.reset();
  g_active_texture_cache = nullptr;
}

GSTextureCache::Target* LavapipeTextureCache::MakeColorTarget(int32_t width, int32_t height)
{
  if (!cache)
    return nullptr;
  GIFRegTEX0 tex0{};
  tex0.TBW = static_cast<uint32_t>(width) / 64;
  GSTextureCache::Target* target =
    cache->AllocateTarget(tex0, width, height, 1.0f, GSTextureCache::Target::RenderTarget, true);
  if (target)
    target->ExtendValidRect({0, 0, width, height}, false);
  return target;
}

int main(int argc, char** argv)
{
  return RunBenchmarksOnLavapipe(argc, argv);
}
