#pragma once

#include "tests/gs/Renderers/HW/StubRendererHW.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What the texture cache benchmarks share: a texture cache over the Vulkan device on the
// processor's driver (lavapipe), opened as device open does before drawing, with pipelines
// compiled from the resources beside the bridge library into a scratch shader cache; and the
// baselines they are measured against.

// Seconds of processor time the calling thread has used.
double ThreadCpuSeconds();
// Seconds that `iterations` memcpy calls of `bytes` take.
double MemcpySeconds(size_t bytes, int64_t iterations);

class LavapipeTextureCache
{
public:
  LavapipeTextureCache();
  ~LavapipeTextureCache();
  LavapipeTextureCache(const LavapipeTextureCache&) = delete;
  LavapipeTextureCache& operator=(const LavapipeTextureCache&) = delete;

  // Null when no Vulkan device could be opened.
  GSTextureCache* Cache() { return cache.get(); }

  std::string dir;
  GSDeviceVK device;
  StubRendererHW renderer;
  GSLocalMemory mem;
  std::unique_ptr<GSTextureCache> cache;
};
