// The IPU's decoder speed. A 640 x 448, 60-frame intra MPEG-2 stream played through the test movie
// player with BDEC and with IDEC, against ffmpeg decoding the same stream on one thread in the
// same run ("ratio": IPU time / ffmpeg time, aim 3 or less). And the inverse DCT of 10^6 blocks at
// the processor's vector level against a naive double-precision inverse DCT.
#include "vemux/IPU/BinaryFile.h"
#include "vemux/IPU/IpuMoviePlayer.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/IPU/IpuRegisters.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuUnits.h"
#include "vemux/IPU/IpuWorker.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kStream = std::string(IPU_BENCH_STREAM);

void ResetMachine()
{
  std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
  std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
  ipuInstallUnits();
  ipuReset();
}

void DecodeAgainstFfmpeg(benchmark::State& state, bool idec)
{
  const std::vector<uint8_t> stream = ReadBinaryFile(kStream);
  if (stream.empty())
  {
    state.SkipWithError("the benchmark stream is missing");
    return;
  }
  const std::string ffmpeg = "ffmpeg -loglevel error -threads 1 -i '" + kStream + "' -f null -";
  double ipu = 0, baseline = 0;
  size_t pictures = 0;
  for (auto _ : state)
  {
    ResetMachine();
    std::vector<IpuPicture> decoded;
    std::string error;
    bool ok = false;
    ipu += Milliseconds([&] {
      IpuMoviePlayer player(stream, 0);
      ok = idec ? player.DecodeWithIdec(&decoded, &error) : player.DecodeWithBdec(&decoded, &error);
    });
    if (!ok)
    {
      state.SkipWithError(error.c_str());
      return;
    }
    pictures = decoded.size();
    int status = 0;
    baseline += Milliseconds([&] { status = std::system(ffmpeg.c_str()); });
    if (status != 0)
    {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ipu_ms"] = ipu / n;
  state.counters["ffmpeg_ms"] = baseline / n;
  state.counters["pictures"] = static_cast<double>(pictures);
  state.counters["ratio"] = ipu / baseline;
}

void BM_BdecStreamAgainstFfmpeg(benchmark::State& state)
{
  DecodeAgainstFfmpeg(state, false);
}

void BM_IdecStreamAgainstFfmpeg(benchmark::State& state)
{
  DecodeAgainstFfmpeg(state, true);
}

// The textbook inverse DCT in double precision, natural order in and out.
void NaiveIdct(const double* in, double* out)
{
  static double basis[8][8];
  static bool ready = false;
  if (!ready)
  {
    for (int x = 0; x < 8; x++)
    {
      for (int u = 0; u < 8; u++)
        basis[x][u] = (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16);
    }
    ready = true;
  }
  for (int y = 0; y < 8; y++)
  {
    for (int x = 0; x < 8; x++)
    {
      double sum = 0;
      for (int v = 0; v < 8; v++)
      {
        for (int u = 0; u < 8; u++)
          sum += basis[y][v] * basis[x][u] * in[v * 8 + u];
      }
      out[y * 8 + x] = sum;
    }
  }
}

void BM_IdctAgainstNaiveDouble(benchmark::State& state)
{
  constexpr int kBlocks = 1'000'000;
  constexpr int kDistinct = 1024;
  std::mt19937 random(6900);
  std::vector<int16_t> blocks(kDistinct * 64);
  std::vector<double> doubles(kDistinct * 64);
  for (int i = 0; i < kDistinct * 64; i++)
  {
    // Mostly low frequencies, as decoded blocks are.
    blocks[i] = (i % 64) < 10 ? static_cast<int16_t>(static_cast<int>(random() % 512) - 256) : 0;
    doubles[i] = blocks[i];
  }
  void (*idct)() = isa_sse4::ipuIdct8x8;
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: idct = isa_avx2::ipuIdct8x8; break;
    case 1: idct = isa_avx::ipuIdct8x8; break;
    default: break;
  }
  double ipu = 0, baseline = 0, sink = 0;
  for (auto _ : state)
  {
    ipu += Milliseconds([&] {
      for (int b = 0; b < kBlocks; b++)
      {
        std::memcpy(ipuDecoder.dctBlock, &blocks[(b % kDistinct) * 64], 128);
        idct();
        sink += ipuDecoder.dctBlock[b & 63];
      }
    });
    baseline += Milliseconds([&] {
      double out[64];
      for (int b = 0; b < kBlocks; b++)
      {
        NaiveIdct(&doubles[(b % kDistinct) * 64], out);
        sink += out[b & 63];
      }
    });
  }
  benchmark::DoNotOptimize(sink);
  const auto n = static_cast<double>(state.iterations());
  state.counters["ipu_ms"] = ipu / n;
  state.counters["naive_ms"] = baseline / n;
  state.counters["ratio"] = ipu / baseline;
}

} // namespace

BENCHMARK(BM_BdecStreamAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IdecStreamAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IdctAgainstNaiveDouble)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
