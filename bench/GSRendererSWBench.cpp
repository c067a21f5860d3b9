// Textured sprite fill rate of the software renderer, drawn on the calling thread and with seven
// worker threads; the second figure is compared with the first measured in the same run. One
// scene's sprites go to the portable drawing function; the other's have a specialised one (a
// clamped 1024-texel-wide texture, clamped colours and a frame whose alpha is kept).

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 448, kSprites = 16;

// One PACKED tag of A+D writes.
std::vector<uint64_t> Writes(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
{
  std::vector<uint64_t> q{writes.size() | uint64_t{1} << 15 | uint64_t{1} << 60, 0xE};
  for (const auto& [reg, value] : writes)
  {
    q.push_back(value);
    q.push_back(reg);
  }
  return q;
}

std::vector<uint64_t> Scene(bool specialised)
{
  std::vector<std::pair<uint8_t, uint64_t>> w{
    {0x4C, uint64_t{10} << 16},                                                    // FRAME: 640 wide, 32-bit
    {0x4E, 0x100 | uint64_t{1} << 32},                                             // ZBUF, not written
    {0x40, uint64_t{kWidth - 1} << 16 | uint64_t{kHeight - 1} << 48},              // SCISSOR
    {0x18, 0},                                                                     // XYOFFSET
    {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},                                 // TEST: depth always
    {0x06, 0x2000 | uint64_t{4} << 14 | uint64_t{8} << 26 | uint64_t{8} << 30},   // TEX0 256x256
  };
  if (specialised)
  {
    w.push_back({0x4C, uint64_t{10} << 16 | uint64_t{0xFF000000} << 32});           // FRAME, alpha kept
    w.push_back({0x40, uint64_t{1023} << 16 | uint64_t{1023} << 48});               // SCISSOR past the sprite
    w.push_back({0x06, 0x2000 | uint64_t{16} << 14 | uint64_t{10} << 26 | uint64_t{8} << 30});  // TEX0 1024x256
    w.push_back({0x08, 1 | 1 << 2});                                                // CLAMP: clamp both axes
    w.push_back({0x46, 1});                                                         // COLCLAMP
  }
  for (int i = 0; i < kSprites; i++)
  {
    w.push_back({0x00, 6 | 1 << 4 | 1 << 8});  // textured sprite, UV coordinates
    w.push_back({0x01, 0x80808080});
    w.push_back({0x03, 0});
    w.push_back({0x05, 0});
    w.push_back({0x03, uint64_t{256 * 16} | uint64_t{256 * 16} << 16});
    w.push_back({0x05, uint64_t{kWidth * 16} | uint64_t{kHeight * 16} << 16});
  }
  return Writes(w);
}

void TexturedSpriteFill(benchmark::State& state)
{
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  g_gs_renderer_type = GSRendererType::Software;
  GSPrivilegedRegs regs{};
  std::unique_ptr<GSRenderer> gs(CreateSoftwareRendererForProcessor(static_cast<int32_t>(state.range(0))));
  gs->regs = &regs;
  const std::vector<uint64_t> scene = Scene(state.range(1) != 0);
  for (auto _ : state)
  {
    gs->TransferPackets(reinterpret_cast<const uint8_t*>(scene.data()), static_cast<uint32_t>(scene.size() / 2));
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    gs->WaitForRendering();
  }
  gs->ShutdownRenderer();
  state.counters["pixels/s"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight * kSprites, benchmark::Counter::kIsRate);
}

} // namespace

// Arguments: worker threads, and whether the sprites have a specialised function.
BENCHMARK(TexturedSpriteFill)->ArgsProduct({{0, 7}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
