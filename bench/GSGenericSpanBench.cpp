// Span fill rate of the portable software pipeline on one thread, per vector build: a Gouraud
// span with depth test and write, and a modulated point-sampled texture span. Each reports
// pixels per second, "x_gs", the share of the GS's textured fill rate of 1.18 Gpixel/s
// (147.456 MHz x 8 pixels per clock), and "x_memcpy", the frame bytes written per second over
// memcpy of as many bytes timed in the same run.
#include "MemcpyBaseline.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

// The one local memory of the benchmark, shared by the builds.
GSLocalMemory& GenericSpanBenchMemory();

namespace VEMUX_ISA {

namespace {

constexpr int kWidth = 640, kHeight = 448;
constexpr double kGSFillRate = 147.456e6 * 8;

void FillSpans(benchmark::State& state, bool textured)
{
  GSLocalMemory& mem = GenericSpanBenchMemory();
  GIFRegFRAME frame{};
  frame.FBW = kWidth / 64;
  GIFRegZBUF zbuf{};
  zbuf.ZBP = 0x100;
  zbuf.PSM = 0x30;
  const GSFrameDepthOffsets* offsets = mem.FrameDepthOffsetTable(frame, zbuf);

  alignas(32) static SWDrawConstants global;
  alignas(32) static SWScanlineLocals local;
  static std::vector<uint32_t> texture(256 * 256);
  for (size_t i = 0; i < texture.size(); i++)
    texture[i] = static_cast<uint32_t>(i * 0x9E3779B1u);
  global = SWDrawConstants{};
  global.vm = mem.storage;
  global.fzbr = offsets->rows;
  global.fzbc = offsets->columns;
  SWDrawSelector sel{};
  sel.prim = 2;
  sel.atst = 1;
  sel.fwrite = 1;
  sel.tfx = 4;
  if (textured)
  {
    sel.tfx = 0;
    sel.tcc = 1;
    sel.fst = 1;
    sel.tw = 5;  // rows of 256 texels
    global.tex[0] = reinterpret_cast<const uint8_t*>(texture.data());
    global.tex_last[0] = static_cast<uint32_t>(texture.size() - 1);
    for (int i = 0; i < 8; i++)
    {
      global.t_min[i] = 255;
      global.t_max[i] = 0;
    }
    for (uint32_t& m : global.t_mask)
      m = 0xFFFFFFFF;
  }
  else
  {
    sel.iip = 1;
    sel.ztest = 1;
    sel.zwrite = 1;
    sel.ztst = 2;
  }
  global.sel = sel;
  local.global = &global;

  GSVertexSW vertex[3]{}, dscan{}, scan{};
  const uint16_t index[3] = {0, 1, 2};
  dscan.c[0] = 0.25f * 128;
  dscan.c[1] = -0.125f * 128;
  dscan.SetDepth(3.0);
  dscan.t[0] = 0.75f * 65536;
  GenericSetupPrim(vertex, index, dscan, local);
  scan.c[0] = 10 * 128;
  scan.c[1] = 200 * 128;
  scan.c[2] = 50 * 128;
  scan.c[3] = 128 * 128;
  scan.t[1] = 3 * 65536;
  std::memset(mem.storage, 0, kGSLocalMemorySize);

  int64_t pixels = 0;
  double z = 1000.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    for (int y = 0; y < kHeight; y++)
    {
      scan.SetDepth(z + y);
      GenericDrawScanline(kWidth, 0, y, scan, local);
    }
    z += 1.0e6;
    pixels += int64_t{kWidth} * kHeight;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(pixels);
  const double memcpy_seconds = MemcpySeconds(size_t{kWidth} * kHeight * 4, state.iterations());
  state.counters["x_gs"] = static_cast<double>(pixels) / seconds / kGSFillRate;
  state.counters["x_memcpy"] = memcpy_seconds / seconds;
}

} // namespace

// Called from the benchmark's main, which declares it for each build.
void RegisterGenericSpanBenchmarks(const char* build);

void RegisterGenericSpanBenchmarks(const char* build)
{
  benchmark::RegisterBenchmark((std::string("GenericSpans/untextured/") + build).c_str(),
                               [](benchmark::State& s) { FillSpans(s, false); })
    ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("GenericSpans/textured/") + build).c_str(),
                               [](benchmark::State& s) { FillSpans(s, true); })
    ->Unit(benchmark::kMillisecond);
}

} // namespace VEMUX_ISA
