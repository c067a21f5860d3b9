// The hardware renderer's CPU draw path and its GPU moves, each against a baseline timed in the
// same run:
// - "x_software": textured 640 x 448 sprites drawn through the CPU draw path (the CPU sprite
//   options on), over the software renderer drawing them on one thread; the same rasterizer, so
//   near 1.
// - "x_cpu_move": a 64-page local-to-local move of GPU-drawn data done between targets on the
//   device (waited for), over the same move done in local memory with the cache invalidation
//   that follows it (no target holding the source).
#include "GSBenchStream.h"
#include "GSTextureCacheBench.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using Stream = GSBenchStream;

uint64_t Xyz(uint32_t x, uint32_t y)
{
  return GSBenchXyz(x, y, 1);
}

constexpr uint64_t kFrame = 10u << 16;                               // block 0, 640 wide, C32
constexpr uint64_t kZbufMasked = 0x100 | uint64_t{GSPsm::Z_32} << 24 | uint64_t{1} << 32;
constexpr uint64_t kScissor = 639u << 16 | uint64_t{447} << 48;
constexpr int kSpritesPerRun = 8;

Stream SpriteSetUp()
{
  Stream s;
  // A 256 x 256 texture at block 0x2800, modulated, clamped.
  const uint64_t tex0 = 0x2800 | uint64_t{4} << 14 | uint64_t{8} << 26 | uint64_t{8} << 30 | uint64_t{1} << 34;
  s.Writes({{0x4C, kFrame}, {0x4E, kZbufMasked}, {0x47, 3u << 16}, {0x40, kScissor}, {0x18, 0}, {0x06, tex0},
            {0x08, 5}});
  return s;
}

Stream Sprites()
{
  Stream s;
  for (int i = 0; i < kSpritesPerRun; i++)
  {
    s.Writes({{0x00, 6 | 1 << 4 | 1 << 8},
              {0x01, 0x80808080},
              {0x03, 0},
              {0x05, Xyz(0, 0)},
              {0x03, uint64_t{256 * 16} | uint64_t{256 * 16} << 16},
              {0x05, Xyz(640, 448)}});
  }
  return s;
}

double Draw(GSState& gs, const Stream& sprites)
{
  const Clock::time_point start = Clock::now();
  gs.TransferPackets(sprites.data(), sprites.qwords());
  gs.FlushPending(GSFlushReason::CONTEXTCHANGE);
  gs.WaitForRendering();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void CpuDrawFillRate(benchmark::State& state)
{
  VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const VemuxConfig::GraphicsOptions saved = options;
  const Stream setup = SpriteSetUp(), sprites = Sprites();
  GSPrivilegedRegs regs{};

  double baseline = 0;
  int baseline_runs = 0;
  {
    std::unique_ptr<GSRenderer> sw(CreateSoftwareRendererForProcessor(0));
    sw->regs = &regs;
    sw->TransferPackets(setup.data(), setup.qwords());
    for (; baseline_runs < 10; baseline_runs++)
      baseline += Draw(*sw, sprites);
  }

  options.UserHacks_CPUSpriteRenderBW = 10;
  options.UserHacks_CPUSpriteRenderLevel = 1;
  LavapipeRendererHW lavapipe(state);
  if (!lavapipe.hw)
  {
    options = saved;
    return;
  }
  std::unique_ptr<GSRendererHW>& hw = lavapipe.hw;
  uint64_t reached = 0;
  hw->m_device_draw_hook = [&](const GSRendererHW::DeviceDrawTargets&) { reached++; };
  hw->TransferPackets(setup.data(), setup.qwords());
  double seconds = 0;
  for (auto _ : state)
    seconds += Draw(*hw, sprites);
  if (reached != 0)
    state.SkipWithError("a sprite reached the device draw");
  hw.reset();
  options = saved;
  state.SetItemsProcessed(state.iterations() * kSpritesPerRun * 640 * 448);
  state.counters["x_software"] =
    (baseline / static_cast<double>(baseline_runs)) / (seconds / static_cast<double>(state.iterations()));
}

// 64 pages: a 512 x 256 C32 area of 8-page-wide buffers, from block 0x1000 to block 0x2000.
Stream MoveWrites()
{
  Stream s;
  s.Writes({{0x50, 0x1000 | uint64_t{8} << 16 | uint64_t{0x2000} << 32 | uint64_t{8} << 48},
            {0x51, 0},
            {0x52, 512 | uint64_t{256} << 32},
            {0x53, 2}});
  return s;
}

Stream SourceDraw()
{
  Stream s;
  s.Writes({{0x4C, (0x1000 / 32) | 8u << 16}, {0x4E, kZbufMasked}, {0x47, 3u << 16}, {0x40, 511u << 16 | uint64_t{255} << 48},
            {0x18, 0}, {0x00, 6}, {0x01, 0x80402010}, {0x05, Xyz(0, 0)}, {0x05, Xyz(512, 256)}});
  return s;
}

void PageMove(benchmark::State& state)
{
  LavapipeRendererHW lavapipe(state);
  if (!lavapipe.hw)
    return;
  std::unique_ptr<GSRendererHW>& hw = lavapipe.hw;
  const Stream source = SourceDraw(), move = MoveWrites();
  const auto timed_move = [&] {
    const Clock::time_point start = Clock::now();
    hw->TransferPackets(move.data(), move.qwords());
    lavapipe.device.ExecuteCommandBuffer(true);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  // The baseline: no target holds the source, so the move runs in local memory.
  double baseline = 0;
  constexpr int kBaselineRuns = 10;
  for (int i = 0; i < kBaselineRuns; i++)
  {
    hw->PurgeRendererCaches(true, true, true);
    baseline += timed_move();
  }

  double seconds = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    hw->PurgeRendererCaches(true, true, true);
    hw->TransferPackets(source.data(), source.qwords());
    hw->FlushPending(GSFlushReason::CONTEXTCHANGE);
    lavapipe.device.ExecuteCommandBuffer(true);
    state.ResumeTiming();
    seconds += timed_move();
  }
  if (!hw->TextureCache()->FindTargetAtBase(0x2000, GSPsm::C_32))
    state.SkipWithError("the move was not done between targets");
  state.SetBytesProcessed(state.iterations() * 512 * 256 * 4);
  state.counters["x_cpu_move"] =
    (baseline / kBaselineRuns) / (seconds / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(CpuDrawFillRate)->Unit(benchmark::kMillisecond);
BENCHMARK(PageMove)->Unit(benchmark::kMicrosecond);
