// Upload then download of a 2048 x 2048 RGBA8 texture through the Vulkan device on the
// processor's driver (lavapipe), reported as a ratio against memcpy of the same bytes in both
// directions timed in the same run ("x_memcpy": 1.0 is memcpy speed). lavapipe keeps textures in
// host memory, so the ratio measures the device's staging and copying overhead.
#include "LavapipeBench.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSize = 2048;
constexpr uint32_t kPitch = kSize * 4;
constexpr size_t kBytes = size_t{kPitch} * kSize;
// The texture upload ring the device uses.
constexpr uint32_t kUploadRingSize = 64 * 1024 * 1024;

double MemcpySeconds(int64_t iterations)
{
  std::vector<uint8_t> from(kBytes, 1), to(kBytes, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memcpy(to.data(), from.data(), kBytes); // up
    benchmark::DoNotOptimize(to.data());
    std::memcpy(from.data(), to.data(), kBytes); // and down
    benchmark::DoNotOptimize(from.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void UploadThenDownload(benchmark::State& state)
{
  g_gs_active_options.UseDebugDevice = false;
  GSDeviceVK device;
  if (!device.CreateInstanceAndDevice() || !device.DetermineCapabilities() ||
      !device.GetTextureUploadBuffer().Create(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kUploadRingSize))
  {
    state.SkipWithError("no Vulkan device");
    device.CloseDevice();
    return;
  }

  {
    std::unique_ptr<GSTextureVK> texture =
      GSTextureVK::Create(GSTextureUsage::Sampled, GSTextureFormat::Color, kSize, kSize, 1);
    std::unique_ptr<GSDownloadTextureVK> download =
      GSDownloadTextureVK::Create(kSize, kSize, GSTextureFormat::Color);
    std::vector<uint8_t> in(kBytes), out(kBytes);
    for (size_t i = 0; i < kBytes; i++)
      in[i] = static_cast<uint8_t>(i * 31 + (i >> 13));
    const GSRect rect = {0, 0, static_cast<int32_t>(kSize), static_cast<int32_t>(kSize)};

    const auto round_trip = [&] {
      texture->Upload(rect, in.data(), kPitch);
      download->ReadFromTexture(rect, texture.get(), rect, 0);
      download->WaitForCopy();
      download->MapForRead(rect);
      for (uint32_t row = 0; row < kSize; row++)
        std::memcpy(&out[size_t{row} * kPitch], download->GetMapPointer() + size_t{row} * download->GetMapPitch(),
                    kPitch);
      benchmark::DoNotOptimize(out.data());
    };
    // The driver prepares its copy routines on first use.
    for (int i = 0; i < 3; i++)
      round_trip();

    double seconds = 0;
    for (auto _ : state)
    {
      const auto start = std::chrono::steady_clock::now();
      round_trip();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (out != in)
      state.SkipWithError("the texture did not come back unchanged");
    state.SetBytesProcessed(static_cast<int64_t>(kBytes) * 2 * state.iterations());
    state.counters["x_memcpy"] = MemcpySeconds(state.iterations()) / seconds;
  }
  device.CloseDevice();
}

BENCHMARK(UploadThenDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
  return RunBenchmarksOnLavapipe(argc, argv);
}
