// GIF packet throughput of the GS state machine with a renderer that draws nothing: register
// writes, image uploads and vertex runs, each reported as a ratio against memcpy of the same
// number of bytes timed in the same run ("x_memcpy": 1.0 is memcpy speed), with the draws each
// run of the stream hands to the renderer ("draws").
#include "vemux/GS/GSPsm.h"
#include "GSNullRenderer.h"
#include "MemcpyBaseline.h"
#include "vemux/GS/GSState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

GSNullRenderer& State()
{
  static std::unique_ptr<GSNullRenderer> gs = std::make_unique<GSNullRenderer>();
  return *gs;
}

class Stream
{
public:
  void Qword(uint64_t lo, uint64_t hi)
  {
    words.push_back(lo);
    words.push_back(hi);
  }
  void Tag(uint32_t nloop, uint32_t flg, uint64_t regs, uint32_t nreg)
  {
    Qword(nloop | uint64_t{flg} << 58 | uint64_t{nreg & 15} << 60, regs);
  }
  uint32_t qwords() const { return static_cast<uint32_t>(words.size() / 2); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()); }

  std::vector<uint64_t> words;
};

// Register writes through A+D: the drawing state a game sets between draws, with nothing drawn.
Stream RegisterWrites()
{
  Stream s;
  const uint64_t writes[][2] = {
    {0x4C, 0x000A0000}, {0x4E, 0x00000100}, {0x40, 0x01BF0000027F0000}, {0x18, 0x0000800000008000},
    {0x47, 0x00050000}, {0x42, 0x8000000044}, {0x06, 0x00000002A00A4000}, {0x08, 0},
    {0x14, 0x60}, {0x3B, 0x8000000080}, {0x3D, 0x123456}, {0x46, 1},
    {0x45, 0}, {0x49, 0}, {0x4A, 0}, {0x00, 0x13},
  };
  for (int block = 0; block < 4096; block++)
  {
    s.Tag(1, 0, 0xEEEEEEEEEEEEEEEE, 0);
    for (int i = 0; i < 16; i++)
      s.Qword(writes[i][1] + ((i == 6) ? static_cast<uint64_t>(block & 0xFF) : 0), writes[i][0]);
  }
  return s;
}

// A 1024 x 1024 PSMCT32 upload in IMAGE tags of the largest size.
Stream ImageUpload()
{
  Stream s;
  s.Tag(4, 0, 0xE, 1);
  s.Qword(uint64_t{16} << 48, 0x50);
  s.Qword(0, 0x51);
  s.Qword(1024 | uint64_t{1024} << 32, 0x52);
  s.Qword(0, 0x53);
  const uint32_t total = 1024 * 1024 * 4 / 16;
  for (uint32_t q = 0; q < total;)
  {
    const uint32_t n = std::min<uint32_t>(0x7FFF, total - q);
    s.Tag(n, 2, 0, 0);
    for (uint32_t i = 0; i < n; i++)
      s.Qword((q + i) * 0x9E3779B97F4A7C15ull, (q + i) * 0xC2B2AE3D27D4EB4Full);
    q += n;
  }
  return s;
}

// Textured sprites as STQ, RGBA, XYZF2 runs.
Stream VertexRuns()
{
  Stream s;
  s.Tag(4, 0, 0xE, 1);
  s.Qword(0x000A0000, 0x4C);
  s.Qword(0x01BF0000027F0000, 0x40);
  s.Qword(0, 0x18);
  s.Qword(0x156, 0x00);  // textured sprites
  for (int block = 0; block < 256; block++)
  {
    s.Tag(64, 0, 0x412, 3);
    for (int i = 0; i < 64; i++)
    {
      const uint64_t x = static_cast<uint64_t>((i * 37) % 600) * 16, y = static_cast<uint64_t>((i * 11) % 400) * 16;
      s.Qword(0x3F0000003F000000, 0x3F800000);
      s.Qword(0x80 | uint64_t{0x80} << 32, 0x80 | uint64_t{0x80} << 32);
      s.Qword(x | y << 32, 0);
    }
  }
  return s;
}

void Packets(benchmark::State& state, Stream (*make)())
{
  GSNullRenderer& gs = State();
  const Stream s = make();
  const size_t bytes = size_t{s.qwords()} * 16;
  const uint64_t draws = gs.draws;
  double seconds = 0;
  for (auto _ : state)
  {
    const Clock::time_point start = Clock::now();
    gs.TransferPackets(s.data(), s.qwords());
    gs.FlushPending(GSFlushReason::VSYNC);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["x_memcpy"] = MemcpySeconds(bytes, state.iterations()) / seconds;
  state.counters["draws"] = static_cast<double>(gs.draws - draws) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(Packets, RegisterWrites, RegisterWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Packets, ImageUpload, ImageUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Packets, VertexRuns, VertexRuns)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
