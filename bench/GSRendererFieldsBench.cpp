// Fields that only upload a 640 x 448 32-bit picture into the displayed buffer and show it: the
// hardware renderer on the Vulkan device over the processor's driver (lavapipe) against the
// software renderer measured in the same run ("x_software": the software renderer's time per
// field over the hardware renderer's).
#include "GSTextureCacheBench.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWidth = 640, kHeight = 448;

// Register writes for an upload to (0, 0) of frame page 0, 640 wide, then IMAGE tags of the pixels.
std::vector<uint64_t> UploadField(uint32_t seed)
{
  std::vector<uint64_t> q = {4 | uint64_t{1} << 60, 0xE};
  const std::pair<uint8_t, uint64_t> writes[] = {
    {0x50, uint64_t{10} << 48}, {0x51, 0}, {0x52, kWidth | uint64_t{kHeight} << 32}, {0x53, 0}};
  for (const auto& [reg, value] : writes)
  {
    q.push_back(value);
    q.push_back(reg);
  }
  uint32_t qwords = kWidth * kHeight * 4 / 16;
  uint64_t v = seed * 0x9E3779B97F4A7C15ull;
  while (qwords > 0)
  {
    const uint32_t n = std::min<uint32_t>(qwords, 0x7FFF);
    qwords -= n;
    q.push_back(n | (qwords == 0 ? uint64_t{1} << 15 : 0) | uint64_t{2} << 58);
    q.push_back(0);
    for (uint32_t i = 0; i < 2 * n; i++)
      q.push_back(v += 0x2545F4914F6CDD1Dull);
  }
  return q;
}

// Seconds per field of `renderer` fed the GIF stream of `qwords` at `data`: its draws flushed, the
// displayed buffer's texture fetched and the device's work waited for.
double SecondsPerField(GSRenderer& renderer, GSDeviceVK& device, const uint8_t* data, uint32_t qwords, int fields)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < fields; i++)
  {
    renderer.TransferPackets(data, qwords);
    renderer.FlushPending(GSFlushReason::CONTEXTCHANGE);
    renderer.RefreshDisplayCircuits();
    float scale = 1.0f;
    int32_t y_offset = 0;
    benchmark::DoNotOptimize(renderer.GetDisplayTexture(0, &scale, &y_offset));
    device.ExecuteCommandBuffer(true);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / fields;
}

void UploadOnlyFields(benchmark::State& state)
{
  const std::vector<uint64_t> field = UploadField(1);
  TimeFieldsAgainstSoftware(state, reinterpret_cast<const uint8_t*>(field.data()),
                            static_cast<uint32_t>(field.size() / 2), 0, kHeight);
}

} // namespace

void TimeFieldsAgainstSoftware(benchmark::State& state, const uint8_t* field, uint32_t qwords, uint32_t display_fbp,
                               uint32_t display_height, int software_fields)
{
  LavapipeDevice lavapipe;
  if (!lavapipe.open)
  {
    state.SkipWithError("no Vulkan device");
    return;
  }
  GSPrivilegedRegs regs{};
  regs.PMODE = 1 | 1 << 2 | 1 << 5 | 0x80 << 8;
  regs.SMODE2 = 1;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 |
                  uint64_t{display_height - 1} << 44;
  regs.DISPFB1 = display_fbp | uint64_t{10} << 9;

  g_gs_renderer_type = GSRendererType::Software;
  double software;
  {
    std::unique_ptr<GSRenderer> sw(CreateSoftwareRendererForProcessor(0));
    sw->regs = &regs;
    SecondsPerField(*sw, lavapipe.device, field, qwords, 3);
    software = SecondsPerField(*sw, lavapipe.device, field, qwords, software_fields);
    sw->ShutdownRenderer();
  }

  g_gs_renderer_type = GSRendererType::Vulkan;
  auto hw = std::make_unique<GSRendererHW>();
  hw->regs = &regs;
  SecondsPerField(*hw, lavapipe.device, field, qwords, 3);
  double hardware = 0;
  for (auto _ : state)
    hardware += SecondsPerField(*hw, lavapipe.device, field, qwords, 1);
  hw->ShutdownRenderer();
  hw.reset();
  state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_software"] = software / (hardware / static_cast<double>(state.iterations()));
}

namespace {

BENCHMARK(UploadOnlyFields)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
