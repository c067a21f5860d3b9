// Draws the hardware renderer drops by an early exit, against the GS state machine's draw emission
// alone timed in the same run with a renderer that draws nothing ("x_emission": the ratio of the
// times per draw; near 1 when an early exit costs register arithmetic only). The cases leave at the
// destination alpha test of a 24-bit frame, at a draw that writes neither buffer, and at a draw
// the scissor takes whole. The renderer has the Vulkan device on the processor's driver beside it.
#include "GSNullRenderer.h"
#include "GSBenchStream.h"
#include "GSTextureCacheBench.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDrawsPerRun = 1000;

using Stream = GSBenchStream;


struct ExitCase
{
  uint64_t frame, test, scissor;
};

// Frame at block 0 (640 wide), depth buffer at 0x100 masked.
constexpr uint64_t kFrame32 = 10u << 16;
constexpr uint64_t kFrame24 = kFrame32 | 1u << 24;
constexpr uint64_t kDepthAlways = 3u << 16;
constexpr uint64_t kScissorWhole = 639u << 16 | uint64_t{447} << 48;

constexpr ExitCase kDestinationAlpha24 = {kFrame24, kDepthAlways | 1u << 14, kScissorWhole};
// ATST NEVER keeping depth only, with depth masked.
constexpr ExitCase kWritesNothing = {kFrame32, kDepthAlways | 1 | 2u << 12, kScissorWhole};
// A sprite starting just inside the scissor's right edge that rounds to outside it.
constexpr ExitCase kScissored = {kFrame32, kDepthAlways, 99u << 16 | uint64_t{99} << 48};

Stream SetUp(const ExitCase& c)
{
  Stream s;
  s.Writes({{0x4C, c.frame}, {0x4E, 0x100 | uint64_t{GSPsm::Z_32} << 24 | uint64_t{1} << 32}, {0x47, c.test},
            {0x40, c.scissor}, {0x18, 0}});
  return s;
}

// One sprite; in the scissored case from x 99.1875, which rounds to pixel 100.
Stream Sprite(bool scissored)
{
  Stream s;
  const uint64_t a = scissored ? (1587 | uint64_t{160} << 16 | uint64_t{1} << 32) : GSBenchXyz(0, 0, 1);
  s.Writes({{0x00, 6}, {0x05, a}, {0x05, GSBenchXyz(140, 40, 1)}});
  return s;
}

double RunDraws(GSState& gs, const Stream& sprite)
{
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kDrawsPerRun; i++)
  {
    gs.TransferPackets(sprite.data(), sprite.qwords());
    gs.FlushPending(GSFlushReason::CONTEXTCHANGE);
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void EarlyExit(benchmark::State& state, ExitCase c)
{
  const bool scissored = c.scissor != kScissorWhole;
  const Stream setup = SetUp(c), sprite = Sprite(scissored);
  double baseline = 0;
  int baseline_runs = 0;
  {
    GSNullRenderer null_renderer;
    null_renderer.native_scale = 0;
    null_renderer.TransferPackets(setup.data(), setup.qwords());
    for (; baseline_runs < 20; baseline_runs++)
      baseline += RunDraws(null_renderer, sprite);
  }

  LavapipeRendererHW lavapipe(state);
  if (!lavapipe.hw)
    return;
  std::unique_ptr<GSRendererHW>& hw = lavapipe.hw;
  // The vertex kick keeps primitives that round to no pixel, as when upscaling.
  hw->native_scale = 0;
  uint64_t reached = 0;
  hw->m_device_draw_hook = [&](const GSRendererHW::DeviceDrawTargets&) { reached++; };
  hw->TransferPackets(setup.data(), setup.qwords());
  double seconds = 0;
  for (auto _ : state)
    seconds += RunDraws(*hw, sprite);
  if (reached != 0)
    state.SkipWithError("a draw reached the device draw");
  state.SetItemsProcessed(state.iterations() * kDrawsPerRun);
  state.counters["x_emission"] =
    (seconds / static_cast<double>(state.iterations())) / (baseline / static_cast<double>(baseline_runs));
}

} // namespace

BENCHMARK_CAPTURE(EarlyExit, DestinationAlphaOn24BitFrame, kDestinationAlpha24)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EarlyExit, WritesNeitherBuffer, kWritesNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EarlyExit, ScissoredWhole, kScissored)->Unit(benchmark::kMicrosecond);
