// Fill rate of the specialised draw-scanline functions against the portable one, per class of key
// and per vector build, on one thread. Each run draws the same spans with both and reports the
// portable function's time over the specialised one's ("x_generic": 2.0 is twice as fast).
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedKeys.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

GSLocalMemory& SWBenchMemory();

namespace VEMUX_ISA {

void RegisterSpecialisedBenchmarks(const char* build);

namespace {

struct KeyClass
{
  const char* name;
  int row;  // of the draw key table
};

constexpr KeyClass kClasses[] = {
  {"flat_fill", 0},
  {"blend_depth_test", 2},
  {"fog_depth_write", 3},
  {"destination_alpha_blend", 4},
  {"blend_24bit_sprite", 7},
  {"aligned_sprite", 81},
  {"gouraud_constant_depth", 90},
  {"sprite_depth_greater", 9},
  {"textured_point_sprite", 72},
  {"textured_palette_bilinear", 10},
  {"textured_direct_bilinear", 37},
  {"textured_trilinear", 78},
};

constexpr int kRows = 128;
constexpr int kWidth = 509;  // neither end on a step boundary

bool ProcessorRunsThisBuild()
{
  switch (VEMUX_ISA_LEVEL)
  {
    case 0: return true;
    case 1: return __builtin_cpu_supports("avx");
    default: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
}

double DrawSeconds(SWDrawScanlineFn fn, const GSVertexSW& scan, SWScanlineLocals& local, bool aligned)
{
  const auto start = std::chrono::steady_clock::now();
  for (int y = 0; y < kRows; y++)
  {
    if (aligned)
      fn(512, 0, y, scan, local);
    else
      fn(kWidth, 1, y, scan, local);
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FillRate(benchmark::State& state, const KeyClass& key_class)
{
  const uint64_t key = kSWDrawKeys[key_class.row];
  const SWKey fields{key};
  GSLocalMemory& mem = SWBenchMemory();
  GIFRegFRAME frame{};
  frame.FBW = 8;
  frame.PSM = fields.fpsm() == 1 ? GSPsm::C_24 : GSPsm::C_32;
  GIFRegZBUF zbuf{};
  zbuf.ZBP = 256;
  zbuf.PSM = GSPsm::Z_24;
  const GSFrameDepthOffsets* offsets = mem.FrameDepthOffsetTable(frame, zbuf);

  auto constants = std::make_unique<SWDrawConstants>();
  constants->sel.key = key;
  constants->vm = mem.storage;
  constants->fzbr = offsets->rows;
  constants->fzbc = offsets->columns;
  for (uint16_t& a : constants->afix)
    a = 64 << 7;
  constants->fm = fields.fpsm() == 1 ? 0xFF000000 : 0;
  constants->zm = 0xFF000000;
  constants->frb = 0x00400080;
  constants->fga = 0x00000020;

  // A clamped texture, every level one large buffer, read without a palette or with one.
  static std::vector<uint32_t> texels(1u << 20, 0x80604020);
  static uint32_t clut[256];
  for (int l = 0; l < 7; l++)
  {
    constants->tex[l] = reinterpret_cast<const uint8_t*>(texels.data());
    constants->tex_last[l] = static_cast<uint32_t>(texels.size() - 1);
  }
  constants->clut = clut;
  for (int i = 0; i < 8; i++)
  {
    constants->t_min[i] = 0;
    constants->t_max[i] = static_cast<uint16_t>((8u << ((key >> 50) & 7)) - 1);
  }
  for (int i = 0; i < kSWStep; i++)
  {
    constants->l[i] = -65536.0f;
    constants->mxl[i] = 3 * 65536.0f;
  }

  SWSetupPrimFn setup = nullptr;
  SWDrawScanlineFn specialised = nullptr, edge = nullptr;
  LookupDrawFunctions(key, setup, specialised, edge);
  auto local = std::make_unique<SWScanlineLocals>();
  local->global = constants.get();
  GSVertexSW vertex[3]{};
  for (GSVertexSW& v : vertex)
  {
    for (float& c : v.c)
      c = 200 * 128.0f;
  }
  GSVertexSW dscan{};
  dscan.SetDepth(3.0);
  for (float& c : dscan.c)
    c = -7.0f;
  dscan.t[3] = -11.0f;
  dscan.t[0] = 0.75f * 65536.0f;
  dscan.t[1] = 0.25f * 65536.0f;
  if (!fields.fst())
    dscan.t[2] = 0.001f;
  const uint16_t index[3] = {0, 1, 2};
  setup(vertex, index, dscan, *local);
  GSVertexSW scan{};
  scan.SetDepth(8000000.0);
  for (float& c : scan.c)
    c = 180 * 128.0f;
  scan.t[3] = 20000.0f;
  scan.t[0] = 3.0f * 65536.0f;
  scan.t[1] = 2.0f * 65536.0f;
  scan.t[2] = 1.0f;
  const bool aligned = fields.notest();

  double specialised_seconds = 0, generic_seconds = 0;
  for (auto _ : state)
  {
    specialised_seconds += DrawSeconds(specialised, scan, *local, aligned);
    generic_seconds += DrawSeconds(GenericDrawScanline, scan, *local, aligned);
  }
  const int64_t pixels = int64_t{kRows} * (aligned ? 512 : kWidth);
  state.SetItemsProcessed(pixels * state.iterations());
  state.counters["x_generic"] = generic_seconds / specialised_seconds;
  state.counters["Mpixel_per_s"] = static_cast<double>(pixels * state.iterations()) / specialised_seconds / 1e6;
}

} // namespace

void RegisterSpecialisedBenchmarks(const char* build)
{
  if (!ProcessorRunsThisBuild())
    return;
  for (const KeyClass& key_class : kClasses)
  {
    benchmark::RegisterBenchmark((std::string("SpecialisedFill/") + key_class.name + "/" + build).c_str(),
                                 [&key_class](benchmark::State& state) { FillRate(state, key_class); })
      ->Unit(benchmark::kMillisecond);
  }
}

} // namespace VEMUX_ISA
