// Texture reads of a whole 1024 x 1024 texture of every format with a reader of its own, per
// vector build: colours through TEXA or the palette, and the indices of the indexed formats.
// Each is reported as a ratio against memcpy of the output bytes timed in the same run
// ("x_memcpy": 1.0 is memcpy speed). The depth formats use the readers of their colour formats.
#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace GSPsm;

constexpr int kSize = 1024;

struct Read
{
  const char* name;
  uint32_t psm;
  bool indexed;
};

constexpr Read kReads[] = {
  {"C_32", C_32, false},         {"C_24", C_24, false},         {"C_16", C_16, false},
  {"PS24", PS24, false},         {"P_8", P_8, false},           {"P_8_indices", P_8, true},
  {"P_4", P_4, false},           {"P_4_indices", P_4, true},    {"P_8H", P_8H, false},
  {"P_8H_indices", P_8H, true},  {"P_4HL", P_4HL, false},       {"P_4HL_indices", P_4HL, true},
  {"P_4HH", P_4HH, false},       {"P_4HH_indices", P_4HH, true},
};

void ReadTexture(benchmark::State& state, const GSBenchBuild& build, const Read& read, GSReadTextureFn reader)
{
  GSLocalMemory& mem = GSBenchMemory();
  build.install();
  if (!reader)
    reader = read.indexed ? g_gs_format_table[read.psm].read_texture_indexed : g_gs_format_table[read.psm].read_texture;
  const int bytes_per_texel = read.indexed ? 1 : 4;
  const int pitch = kSize * bytes_per_texel;
  std::vector<uint8_t> out(size_t(pitch) * kSize);
  // PS24 widens each row of 16-bit texels into two thirds as many colours.
  const size_t bytes = size_t(read.psm == PS24 ? 2 * kSize / 3 * 4 : pitch) * kSize;
  const GSSwizzleOffset off(0, kSize / 64, read.psm);
  const GSRect rect = {0, 0, kSize, kSize};
  // Alpha from TA0, TA1 and the black test, the most work the 16- and 24-bit conversions do.
  GIFRegTEXA texa{};
  texa.TA0 = 0x40;
  texa.AEM = 1;
  texa.TA1 = 0x80;

  GSBenchAgainstMemcpy(state, bytes, [&] {
    reader(mem, off, rect, out.data(), pitch, texa);
    benchmark::DoNotOptimize(out.data());
  });
}

void Register(const std::string& name, const GSBenchBuild& build, const Read& read, GSReadTextureFn reader)
{
  benchmark::RegisterBenchmark(name.c_str(), [&build, &read, reader](benchmark::State& state) {
    ReadTexture(state, build, read, reader);
  })->Unit(benchmark::kMicrosecond);
}

} // namespace

void RegisterTextureReadBenchmarks()
{
  for (const GSBenchBuild& build : GSBenchBuilds())
  {
    for (const Read& read : kReads)
      Register(std::string("ReadTexture/") + read.name + "/" + build.name, build, read, nullptr);
    // The AVX2 build looks palette colours up with gathers unless they are slow.
    if (std::string(build.name) == "AVX2")
    {
      Register("ReadTexture/P_8_no_gather/AVX2", build, kReads[4], isa_avx2::GSLocalMemoryFunctions::ReadTextureP8NoGather);
      Register("ReadTexture/P_8H_no_gather/AVX2", build, kReads[8],
               isa_avx2::GSLocalMemoryFunctions::ReadTextureP8HNoGather);
    }
  }
}
