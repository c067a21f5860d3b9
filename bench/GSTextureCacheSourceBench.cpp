// Sources of the texture cache on the Vulkan device over the processor's driver (lavapipe).
// MakeAndUpload256: a 256 x 256 32-bit source made from local memory, all its blocks read out of
// the swizzled memory and uploaded, waiting for the GPU, against memcpy of its bytes.
// InvalidatePage: one page written under 1000 sources listed over other pages, against the same
// write under 10 timed in the same run ("x_10_sources": 1.0 means the page lists keep the cost
// independent of how many sources the cache holds elsewhere).
#include "GSTextureCacheBench.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

using Source = GSTextureCache::Source;

void MakeAndUpload256(benchmark::State& state)
{
  constexpr int32_t kSize = 256;
  constexpr size_t kBytes = size_t{kSize} * kSize * 4;
  LavapipeTextureCache lavapipe;
  GSTextureCache* cache = lavapipe.Cache();
  if (!cache)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // Block uploads: no hash cache and no whole-level loads.
  g_gs_active_options.texture_preloading = 0;
  for (size_t i = 0; i < kGSLocalMemorySize; i += 4)
  {
    const uint32_t v = static_cast<uint32_t>(i * 2654435761u);
    std::memcpy(lavapipe.mem.storage + i, &v, 4);
  }
  GIFRegTEX0 tex0{};
  tex0.TBW = kSize / 64;
  tex0.PSM = GSPsm::C_32;
  tex0.TW = tex0.TH = 8;
  const GSRect whole = {0, 0, kSize, kSize};
  TimeAgainstMemcpy(state, kBytes, [&] {
    Source* s = cache->MakeSource(tex0, {}, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, &whole, nullptr, {}, false);
    s->Update(whole, 0);
    lavapipe.device.ExecuteCommandBuffer(true);
    cache->source_map.RemoveSource(s);
  });
}

// A cache with `others` one-page sources over pages 1 to 511 and one over page 0, the page
// written. The sources have no textures: only the page lists are walked.
class ListedSources
{
public:
  ListedSources(GSLocalMemory& mem, uint32_t others) : cache(renderer, mem)
  {
    g_active_texture_cache = &cache;
    for (uint32_t i = 0; i <= others; i++)
    {
      GIFRegTEX0 tex0{};
      tex0.TBP0 = i == 0 ? 0 : (1 + i % 511) * 32;
      tex0.TBW = 1;
      tex0.PSM = GSPsm::C_32;
      tex0.TW = 6;
      tex0.TH = 5;
      auto* s = new Source(tex0, {});
      s->SetPages();
      cache.source_map.Add(s);
    }
  }
  ~ListedSources() { g_active_texture_cache = nullptr; }

  // A write of one block of page 0.
  void Invalidate() { cache.InvalidateMemoryRect(0, 1, GSPsm::C_32, {8, 8, 16, 16}, false); }

  StubRendererHW renderer;
  GSTextureCache cache;
};

void InvalidatePage(benchmark::State& state)
{
  GSLocalMemory mem;
  const auto seconds_since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double seconds;
  {
    ListedSources many(mem, 1000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
      many.Invalidate();
    seconds = seconds_since(start);
  }
  ListedSources few(mem, 10);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < state.iterations(); i++)
    few.Invalidate();
  state.counters["x_10_sources"] = seconds_since(start) / seconds;
}

BENCHMARK(MakeAndUpload256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(InvalidatePage)->Unit(benchmark::kNanosecond);

} // namespace
