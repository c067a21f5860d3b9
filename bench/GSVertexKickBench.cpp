// Vertices per second through the vertex kick (PACKED STQ, RGBA, XYZ2 runs of triangle strips and
// of textured sprites, every primitive accepted and queued), against a loop that only copies the
// same vertex data ("x_copy": the kick's speed as a fraction of the copy's, measured in the same
// run).
#include "vemux/GS/GSActiveOptions.h"
#include "GSNullRenderer.h"
#include "vemux/GS/GSState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kTripletsPerTag = 1000;
constexpr uint32_t kTags = 60;
constexpr uint32_t kVertices = kTripletsPerTag * kTags;

struct Stream
{
  void Qword(uint64_t lo, uint64_t hi)
  {
    words.push_back(lo);
    words.push_back(hi);
  }
  uint32_t qwords() const { return static_cast<uint32_t>(words.size() / 2); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()); }

  std::vector<uint64_t> words;
  std::vector<size_t> tag_data;  // where each run tag's triplets start, in words
};

// A frame and scissor of 640 x 448, a texture away from the frame and the PRIM register through
// A+D, then the vertices as runs.
Stream Vertices(uint64_t prim, bool strip)
{
  Stream s;
  s.Qword(5 | 1ull << 60, 0xE);
  s.Qword(0x000A0000, 0x4C);
  s.Qword(0x01BF0000027F0000, 0x40);
  s.Qword(0, 0x18);
  s.Qword(0x1000 | 10ull << 14 | 8ull << 26 | 8ull << 30, 0x06);
  s.Qword(prim, 0x00);
  for (uint32_t tag = 0; tag < kTags; tag++)
  {
    s.Qword(kTripletsPerTag | 3ull << 60, 0x512);  // STQ, RGBA, XYZ2
    s.tag_data.push_back(s.words.size());
    for (uint32_t i = 0; i < kTripletsPerTag; i++)
    {
      const uint32_t k = tag * kTripletsPerTag + i;
      uint64_t x, y;
      if (strip)
      {
        // A zigzag across the screen: every triangle has area.
        x = (k / 2 % 600) * 16;
        y = ((k % 2) * 8 + (k / 1200) % 400) * 16;
      }
      else
      {
        // Ten-pixel sprites all over the screen.
        x = ((k * 37) % 600) * 16 + (k % 2) * 160;
        y = ((k / 2 * 11) % 400) * 16 + (k % 2) * 160;
      }
      s.Qword(0x3F0000003F000000, 0x3F800000);
      s.Qword(0x80 | uint64_t{0x40 + k % 64} << 32, 0x80 | uint64_t{0x80} << 32);
      s.Qword(x | y << 32, k);
    }
  }
  return s;
}

// The same vertex data, copied one 48-byte triplet at a time.
double CopySeconds(const Stream& s, int64_t iterations)
{
  std::vector<uint64_t> out(size_t{kVertices} * 6);
  const Clock::time_point start = Clock::now();
  for (int64_t it = 0; it < iterations; it++)
  {
    uint64_t* o = out.data();
    for (size_t first : s.tag_data)
    {
      const uint64_t* p = s.words.data() + first;
      for (uint32_t i = 0; i < kTripletsPerTag; i++, p += 6, o += 6)
        std::memcpy(o, p, 48);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Kick(benchmark::State& state, uint64_t prim, bool strip)
{
  // The software renderer with its auto-flush set: every kick runs the auto-flush gates.
  g_gs_renderer_type = GSRendererType::Software;
  g_gs_active_options.autoflush_sw = 1;
  std::unique_ptr<GSNullRenderer> gs = std::make_unique<GSNullRenderer>();
  const Stream s = Vertices(prim, strip);
  double seconds = 0;
  for (auto _ : state)
  {
    const Clock::time_point start = Clock::now();
    gs->TransferPackets(s.data(), s.qwords());
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.SetItemsProcessed(int64_t{kVertices} * state.iterations());
  state.counters["x_copy"] = CopySeconds(s, state.iterations()) / seconds;
}

} // namespace

BENCHMARK_CAPTURE(Kick, TriangleStrip, GSPrimType::TriangleStrip | 0x8, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Kick, TexturedSprites, GSPrimType::Sprite | 0x10, false)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
