// Solid untextured sprites drawn by one rasterizer straight into local memory through the
// rectangle fill, per vector build: a 640 x 448 sprite into a 32-bit frame, and the same with a
// 32-bit depth buffer. Reported as a ratio against memset of the bytes written, timed in the
// same run ("x_memset": 1.0 is memset speed), and as pixels per second over the real GS's
// textured fill rate of 1.18 Gpixel/s (147.456 MHz x 8 pixels per clock) ("x_real_gs").
#include "GSRectFillBench.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define BENCH_STRINGIFY_(x) #x
#define BENCH_STRINGIFY(x) BENCH_STRINGIFY_(x)

namespace VEMUX_ISA {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 448;
constexpr double kRealGsPixelsPerSecond = 147.456e6 * 8;

void NoSetup(const GSVertexSW*, const uint16_t*, const GSVertexSW&, SWScanlineLocals&)
{
}

void NoDraw(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals&)
{
}

double MemsetSeconds(size_t bytes, int64_t iterations)
{
  static std::vector<uint8_t> to(kGSLocalMemorySize);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memset(to.data(), static_cast<int>(i), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FillSprite(benchmark::State& state, uint8_t* vm, bool depth)
{
  auto data = std::make_unique<GSRasterizerData>();
  SWDrawConstants& g = data->global;
  g.sel.key = kSWSelectorInitial;
  g.sel.fpsm = 0;
  g.sel.zpsm = 0;
  g.sel.prim = 3;
  g.vm = vm;
  g.fbo = GSSwizzleOffset(0, kWidth / 64, GSPsm::C_32);
  g.zbo = GSSwizzleOffset(0x2000, kWidth / 64, GSPsm::Z_32);
  g.fm = 0;
  g.zm = depth ? 0 : 0xFFFFFFFF;
  data->primclass = 3;
  data->scissor = {0, 0, kWidth, kHeight};
  data->setup_prim = NoSetup;
  data->draw_scanline = NoDraw;
  GSVertexSW v[2] = {};
  v[1].p[0] = kWidth;
  v[1].p[1] = kHeight;
  for (float& c : v[1].c)
    c = 100.0f * 128.0f;
  uint16_t index[2] = {0, 1};
  data->vertex = v;
  data->vertex_count = 2;
  data->index = index;
  data->index_count = 2;

  GSDrawScanline ds;
  GSRasterizer r(&ds, 0, 1);
  double seconds = 0;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
    r.Draw(*data);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const int64_t pixels = int64_t{data->pixels} * state.iterations();
  const size_t bytes = size_t{kWidth} * kHeight * 4 * (depth ? 2 : 1);
  state.SetItemsProcessed(pixels);
  state.counters["x_memset"] = MemsetSeconds(bytes, state.iterations()) / seconds;
  state.counters["x_real_gs"] = static_cast<double>(pixels) / seconds / kRealGsPixelsPerSecond;
}

} // namespace

void RegisterRectFillBenchmarks(uint8_t* vm)
{
  const std::string level = BENCH_STRINGIFY(VEMUX_ISA);
  benchmark::RegisterBenchmark(("rect_fill/" + level + "/frame32").c_str(),
                               [vm](benchmark::State& s) { FillSprite(s, vm, false); });
  benchmark::RegisterBenchmark(("rect_fill/" + level + "/frame32_depth32").c_str(),
                               [vm](benchmark::State& s) { FillSprite(s, vm, true); });
}

} // namespace VEMUX_ISA
