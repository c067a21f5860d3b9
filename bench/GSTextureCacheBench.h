#pragma once

#include "tests/gs/Renderers/HW/StubRendererHW.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class GSRendererHW;

// What the texture cache benchmarks share: a texture cache over the Vulkan device on the
// processor's driver (lavapipe), opened as device open does before drawing, with pipelines
// compiled from the resources beside the bridge library into a scratch shader cache; and the
// baselines they are measured against.

// Times `work` once per iteration of the benchmark, and reports it against memcpy of `bytes`
// timed in the same run: "x_memcpy" is memcpy's time over the work's (1.0 would be memcpy speed),
// "x_memcpy_cpu" the same over the processor time of the calling thread alone, which leaves out
// the driver's drawing threads.
void TimeAgainstMemcpy(benchmark::State& state, size_t bytes, const std::function<void()>& work);

// The processor time of the calling thread, in seconds.
double ThreadCpuSeconds();

// The Vulkan device on lavapipe, the active device while it lives.
class LavapipeDevice
{
public:
  LavapipeDevice();
  ~LavapipeDevice();
  LavapipeDevice(const LavapipeDevice&) = delete;
  LavapipeDevice& operator=(const LavapipeDevice&) = delete;

  std::string dir;
  GSDeviceVK device;
  bool open = false;
};

// A hardware renderer over that device, reading privileged registers of its own. `hw` is null,
// and the benchmark skipped, when no device could be opened.
class LavapipeRendererHW : public LavapipeDevice
{
public:
  explicit LavapipeRendererHW(benchmark::State& state);
  ~LavapipeRendererHW();

  GSPrivilegedRegs regs{};
  std::unique_ptr<GSRendererHW> hw;
};

// Times fields of the GIF stream of `qwords` at `field`, showing `display_height` lines of the
// 640-wide 32-bit buffer at page `display_fbp`: `software_fields` of them on the software renderer,
// then one per iteration on the hardware renderer over lavapipe; each field is drawn, its displayed
// texture fetched and the device's work waited for. Reports "fields/s" and "x_software" (the
// software renderer's time per field over the hardware renderer's); skips when no Vulkan device
// opens.
void TimeFieldsAgainstSoftware(benchmark::State& state, const uint8_t* field, uint32_t qwords, uint32_t display_fbp,
                               uint32_t display_height, int software_fields = 20);

// A texture cache over that device, the active cache while it lives.
class LavapipeTextureCache : public LavapipeDevice
{
public:
  LavapipeTextureCache();
  ~LavapipeTextureCache();

  // Null when no Vulkan device could be opened.
  GSTextureCache* Cache() { return cache.get(); }
  // A listed w x h PSMCT32 render target at block 0 with all of it valid; null when there is no
  // device or no texture.
  GSTextureCache::Target* MakeColorTarget(int32_t width, int32_t height);

  StubRendererHW renderer;
  GSLocalMemory mem;
  std::unique_ptr<GSTextureCache> cache;
};
