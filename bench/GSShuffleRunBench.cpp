// Fields that draw a 32-bit buffer ten pages wide and then move a channel of it page by page
// through its 8-bit view into its 16-bit view, ten narrow-sprite draws one page further each: the
// hardware renderer on the Vulkan device over the processor's driver (lavapipe), which gathers the
// ten into one device draw, against the software renderer, which draws every sprite, measured in
// the same run ("x_software": the software renderer's time per field over the hardware
// renderer's).
#include "GSTextureCacheBench.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr uint8_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08,
                  kScissor1 = 0x40, kTest1 = 0x47, kFrame1 = 0x4C, kZbuf1 = 0x4E;
constexpr uint32_t kPage = 0x40, kBw = 10;

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

// One PACKED A+D tag per list of register writes.
void AppendWrites(std::vector<uint64_t>& q, const Writes& writes)
{
  q.push_back(writes.size() | uint64_t{1} << 15 | uint64_t{1} << 60);
  q.push_back(0xE);
  for (const auto& [reg, value] : writes)
  {
    q.push_back(value);
    q.push_back(reg);
  }
}

uint64_t Frame(uint32_t fbp, uint32_t psm, uint32_t fbmsk)
{
  return fbp | uint64_t{kBw} << 16 | uint64_t{psm} << 24 | uint64_t{fbmsk} << 32;
}

uint64_t Xy(uint32_t x, uint32_t y)
{
  return uint64_t{x * 16} | uint64_t{y * 16} << 16;
}

std::vector<uint64_t> ShuffleField()
{
  std::vector<uint64_t> q;
  const uint64_t one = uint64_t{0x3F800000} << 32;
  AppendWrites(q, {{kZbuf1, uint64_t{0x100} | uint64_t{1} << 32},
                   {kScissor1, uint64_t{2047} << 16 | uint64_t{2047} << 48},
                   {kTest1, 0},
                   {kClamp1, 1 | 1 << 2}});
  // The 32-bit buffer, shaded so that no fill recognises it.
  AppendWrites(q, {{kFrame1, Frame(kPage, 0, 0)},
                   {kPrim, 3 | 1 << 3},
                   {kRgbaq, 0x80102030 | one}, {kXyz2, Xy(0, 0)},
                   {kRgbaq, 0x80F0C0A0 | one}, {kXyz2, Xy(640, 0)},
                   {kRgbaq, 0x8040A0F0 | one}, {kXyz2, Xy(0, 64)},
                   {kRgbaq, 0x80A0F040 | one}, {kXyz2, Xy(640, 64)}});
  // Ten PSMT8 page shuffles into the 16-bit view, each one page further, then a plain draw.
  for (uint32_t page = 0; page < 10; page++)
  {
    const uint64_t tex0 = uint64_t{(kPage + page) * 32} | uint64_t{kBw} << 14 | uint64_t{0x13} << 20 |
                          uint64_t{6} << 26 | uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
    AppendWrites(q, {{kFrame1, Frame(kPage + page, 2, 0x3FFF)},
                     {kTex0_1, tex0},
                     {kPrim, 6 | 1 << 4 | 1 << 8},
                     {kRgbaq, 0x80808080 | one},
                     {kUv, Xy(0, 0)}, {kXyz2, Xy(0, 0)}, {kUv, Xy(8, 16)}, {kXyz2, Xy(8, 16)},
                     {kUv, Xy(8, 0)}, {kXyz2, Xy(8, 0)}, {kUv, Xy(16, 16)}, {kXyz2, Xy(16, 16)}});
  }
  AppendWrites(q, {{kFrame1, Frame(kPage, 0, 0)},
                   {kPrim, 6},
                   {kRgbaq, 0x80C0A080 | one}, {kXyz2, Xy(600, 40)}, {kXyz2, Xy(608, 48)}});
  return q;
}

void TenPageShuffleFields(benchmark::State& state)
{
  const std::vector<uint64_t> field = ShuffleField();
  TimeFieldsAgainstSoftware(state, reinterpret_cast<const uint8_t*>(field.data()),
                            static_cast<uint32_t>(field.size() / 2), kPage, 64);
}

BENCHMARK(TenPageShuffleFields)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
