#include "GSTextureCacheBench.h"

#include "LavapipeBench.h"
#include "vemux/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

double ThreadCpuSeconds()
{
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double MemcpySeconds(size_t bytes, int64_t iterations)
{
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

LavapipeTextureCache::LavapipeTextureCache()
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
  cache = std::make_unique<GSTextureCache>(renderer, mem);
  g_active_texture_cache = cache.get();
}

LavapipeTextureCache::~LavapipeTextureCache()
{
  cache.reset();
  g_active_texture_cache = nullptr;
  device.CloseDevice();
  VKShaderCache::DestroyInstance();
  g_active_gs_device = nullptr;
  if (!dir.empty())
    std::filesystem::remove_all(dir);
}

int main(int argc, char** argv)
{
  return RunBenchmarksOnLavapipe(argc, argv);
}
