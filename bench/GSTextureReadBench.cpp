// Texture reads of a whole 1024 x 1024 texture per vector build: 32-bit colours, and 8-bit and
// 4-bit indexed textures as palette colours and as indices. Each is reported as a ratio against
// memcpy of the output bytes timed in the same run ("x_memcpy": 1.0 is memcpy speed).
#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 1024;

struct Read
{
  const char* name;
  uint32_t psm;
  bool indexed;
};

constexpr Read kReads[] = {
  {"32bit", GSPsm::C_32, false},
  {"8bit_indexed_colours", GSPsm::P_8, false},
  {"8bit_indexed_indices", GSPsm::P_8, true},
  {"4bit_indexed_colours", GSPsm::P_4, false},
  {"4bit_indexed_indices", GSPsm::P_4, true},
};

void FillMemory(GSLocalMemory& mem)
{
  static bool filled = false;
  if (filled)
    return;
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < kGSLocalMemorySize; i += 4)
  {
    const uint32_t v = rng();
    std::memcpy(mem.storage + i, &v, 4);
  }
  for (int i = 0; i < 256; i++)
    mem.clut.palette32[i] = rng();
  filled = true;
}

void ReadTexture(benchmark::State& state, const GSBenchBuild& build, const Read& read, GSReadTextureFn reader)
{
  GSLocalMemory& mem = GSBenchMemory();
  FillMemory(mem);
  build.install();
  if (!reader)
    reader = read.indexed ? g_gs_format_table[read.psm].read_texture_indexed : g_gs_format_table[read.psm].read_texture;
  const int bytes_per_texel = read.indexed ? 1 : 4;
  const int pitch = kSize * bytes_per_texel;
  const size_t bytes = size_t(pitch) * kSize;
  std::vector<uint8_t> out(bytes);
  const GSSwizzleOffset off(0, kSize / 64, read.psm);
  const GSRect rect = {0, 0, kSize, kSize};
  const GIFRegTEXA texa{};

  double seconds = 0;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
    reader(mem, off, rect, out.data(), pitch, texa);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["x_memcpy"] = GSBenchMemcpySeconds(bytes, state.iterations()) / seconds;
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
      Register("ReadTexture/8bit_indexed_colours_no_gather/AVX2", build, kReads[1],
               isa_avx2::GSLocalMemoryFunctions::ReadTextureP8NoGather);
  }
}
