// Sprite draws on the hardware renderer. "TenThousandSpriteFields": fields of 10 000 small flat
// sprites over the displayed 640 x 448 frame on the Vulkan device over the processor's driver
// (lavapipe, LP_NUM_THREADS fixed), against the software renderer in the same run ("x_software":
// the software renderer's time per field over the hardware renderer's). "DrawOnRecordingDevice":
// the CPU time of one textured sprite draw through the hardware renderer's draw path on a device
// that only records its calls, against the GS state machine's emission of the same draw alone
// ("x_emission": the ratio of the CPU times per draw).
#include "GSBenchStream.h"
#include "GSNullRenderer.h"
#include "GSTextureCacheBench.h"
#include "tests/gs/Renderers/Common/RecordingDevice.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSprites = 10000;

// Frame at block 0 (640 wide, 32-bit), depth masked, whole scissor.
void AppendSetUp(GSBenchStream& s)
{
  s.Writes({{0x4C, uint64_t{10} << 16}, {0x4E, 0x100 | uint64_t{GSPsm::Z_32} << 24 | uint64_t{1} << 32},
            {0x47, 0}, {0x40, 639u << 16 | uint64_t{447} << 48}, {0x18, 0}, {0x00, 6}});
}

// 10 000 sprites of 8 x 8 pixels, each of its own colour, spread over the frame.
GSBenchStream SpriteField()
{
  GSBenchStream s;
  AppendSetUp(s);
  uint32_t r = 12345;
  for (int i = 0; i < kSprites; i++)
  {
    r = r * 1664525u + 1013904223u;
    const uint32_t x = (r >> 8) % 632, y = (r >> 20) % 440;
    s.Writes({{0x01, (r & 0x00FFFFFF) | 0x80000000u | uint64_t{0x3F800000} << 32},
              {0x05, GSBenchXyz(x, y, 0)},
              {0x05, GSBenchXyz(x + 8, y + 8, 0)}});
  }
  return s;
}

void TenThousandSpriteFields(benchmark::State& state)
{
  const GSBenchStream field = SpriteField();
  TimeFieldsAgainstSoftware(state, field.data(), field.qwords(), 0, 448, 5);
}

constexpr int kDrawsPerRun = 500;

// One textured sprite reading the upload at 0x2800 into the frame, drawn (flushed) on its own.
GSBenchStream TexturedSetUp()
{
  GSBenchStream s;
  AppendSetUp(s);
  s.Writes({{0x06, 0x2800 | uint64_t{1} << 14 | uint64_t{6} << 26 | uint64_t{6} << 30 | uint64_t{1} << 34 |
                     uint64_t{1} << 35},
            {0x08, 1 | 1 << 2}, {0x14, 0}, {0x00, 6 | 1 << 4 | 1 << 8}, {0x01, 0x80808080}});
  return s;
}

GSBenchStream TexturedSprite()
{
  GSBenchStream s;
  s.Writes({{0x03, 0}, {0x05, GSBenchXyz(16, 16, 0)}, {0x03, uint64_t{64 * 16} | uint64_t{64 * 16} << 16},
            {0x05, GSBenchXyz(80, 80, 0)}});
  return s;
}

double RunDraws(GSState& gs, const GSBenchStream& sprite)
{
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < kDrawsPerRun; i++)
  {
    gs.TransferPackets(sprite.data(), sprite.qwords());
    gs.FlushPending(GSFlushReason::CONTEXTCHANGE);
  }
  benchmark::ClobberMemory();
  return ThreadCpuSeconds() - start;
}

void DrawOnRecordingDevice(benchmark::State& state)
{
  const GSBenchStream setup = TexturedSetUp(), sprite = TexturedSprite();
  double baseline = 0;
  int baseline_runs = 0;
  {
    GSNullRenderer null_renderer;
    null_renderer.TransferPackets(setup.data(), setup.qwords());
    for (; baseline_runs < 20; baseline_runs++)
      baseline += RunDraws(null_renderer, sprite);
  }

  RecordingDevice device;
  g_active_gs_device = &device;
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  GSPrivilegedRegs regs{};
  regs.PMODE = 1;
  regs.DISPFB1 = uint64_t{10} << 9;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
  double seconds = 0;
  {
    auto hw = std::make_unique<GSRendererHW>();
    hw->regs = &regs;
    hw->TransferPackets(setup.data(), setup.qwords());
    RunDraws(*hw, sprite);
    if (device.hw_draw_scissors.empty())
      state.SkipWithError("no draw reached the device");
    device.ClearCalls();
    device.hw_draw_scissors.clear();
    for (auto _ : state)
    {
      seconds += RunDraws(*hw, sprite);
      state.PauseTiming();
      device.ClearCalls();
      device.hw_draw_scissors.clear();
      state.ResumeTiming();
    }
    hw->ShutdownRenderer();
  }
  g_active_gs_device = nullptr;
  state.SetItemsProcessed(state.iterations() * kDrawsPerRun);
  state.counters["x_emission"] =
    (seconds / static_cast<double>(state.iterations())) / (baseline / static_cast<double>(baseline_runs));
}

BENCHMARK(TenThousandSpriteFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DrawOnRecordingDevice)->Unit(benchmark::kMicrosecond);

} // namespace
