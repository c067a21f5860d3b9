// Per-draw lookups of the texture cache on the Vulkan device over the processor's driver
// (lavapipe). TargetLookup: the target a draw writes, found at the far end of a list of 100 render
// targets, against the same lookup among 10 timed in the same run ("x_10_targets": the ratio of
// the times, at most 10 when the cost grows no faster than the list walk). SourceLookup: a cached
// source found among 1000 against among 100 ("x_100_sources": near 1, as only the texture's page
// list is walked).
#include "GSTextureCacheBench.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

GIFRegTEX0 OnePage(uint32_t bp)
{
  GIFRegTEX0 tex0{};
  tex0.TBP0 = bp;
  tex0.TBW = 1;
  tex0.PSM = GSPsm::C_32;
  tex0.TW = 6;
  tex0.TH = 5;
  return tex0;
}

double SecondsFor(int64_t iterations, const std::function<void()>& work)
{
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
    work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TargetLookup(benchmark::State& state)
{
  LavapipeTextureCache lavapipe;
  GSTextureCache* cache = lavapipe.Cache();
  if (!cache)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // One-page render targets at pages 0 to n - 1; page 0's was made first and stays last.
  uint32_t made = 0;
  const auto grow_to = [&](uint32_t count) {
    for (; made < count; made++)
    {
      Target* t = cache->AllocateTarget(OnePage(made * 32), 64, 32, 1.0f, Target::RenderTarget, true);
      t->ExtendValidRect({0, 0, 64, 32}, false);
      t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
      t->used = true;
    }
  };
  const GSRect draw = {0, 0, 64, 32};
  const auto lookup = [&] {
    benchmark::DoNotOptimize(cache->FindTarget(OnePage(0), {64, 32}, 1.0f, Target::RenderTarget, false, 0, false,
                                               true, true, draw, false, false, true, nullptr, nullptr, 0));
  };
  grow_to(10);
  const double few = SecondsFor(1000, lookup);
  grow_to(100);
  for (auto _ : state)
    lookup();
  state.counters["x_10_targets"] = SecondsFor(1000, lookup) / few;
}

void SourceLookup(benchmark::State& state)
{
  LavapipeTextureCache lavapipe;
  GSTextureCache* cache = lavapipe.Cache();
  if (!cache)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  g_gs_active_options.texture_preloading = 0;
  const GSRect range = {0, 0, 64, 32};
  uint32_t made = 0;
  const auto grow_to = [&](uint32_t count) {
    for (; made < count; made++)
    {
      Source* s = cache->MakeSource(OnePage((made % 512) * 32 + (made / 512) * 16 % 32), {}, GIFRegCLAMP{}, nullptr,
                                    0, 0, nullptr, &range, nullptr, {}, false);
      s->Update(range, 0);
    }
  };
  const GIFRegFRAME frame = lavapipe.renderer.frame;
  const auto lookup = [&] {
    benchmark::DoNotOptimize(
      cache->FindOrCreateSource(false, OnePage(0), {}, {}, range, nullptr, false, false, frame, true, true));
  };
  grow_to(100);
  lookup();
  const double few = SecondsFor(1000, lookup);
  grow_to(1000);
  for (auto _ : state)
    lookup();
  state.counters["x_100_sources"] = SecondsFor(1000, lookup) / few;
}

BENCHMARK(TargetLookup)->Unit(benchmark::kNanosecond);
BENCHMARK(SourceLookup)->Unit(benchmark::kNanosecond);

} // namespace
