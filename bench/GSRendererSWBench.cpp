// Fill rate of the software renderer per scene, drawn on the calling thread and with seven worker
// threads; the second figure is compared with the first measured in the same run. The portable
// scene's sprites go to the portable drawing function; the others are drawn the way games draw:
// point-sampled, bilinear and palette-bilinear sprites over a clamped texture (clamped colours,
// a frame whose alpha is kept), blended and depth-tested full-screen triangles, textured and not,
// and a field of many small triangles.

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 448, kLayers = 16;
constexpr int kCell = 8;  // side of a small triangle's square

enum class SceneKind : int64_t
{
  PortableSprites,
  PointSprites,
  BilinearSprites,
  PaletteBilinearSprites,
  BlendDepthMix,
  SmallTriangles,
};

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

// PACKED tags of A+D writes, as many as the 15-bit loop count needs.
std::vector<uint64_t> Packet(const Writes& writes)
{
  constexpr size_t kMaxLoops = 0x7FFF;
  std::vector<uint64_t> q;
  for (size_t first = 0; first < writes.size(); first += kMaxLoops)
  {
    const size_t count = std::min(kMaxLoops, writes.size() - first);
    const bool last = first + count == writes.size();
    q.push_back(count | uint64_t{last} << 15 | uint64_t{1} << 60);
    q.push_back(0xE);
    for (size_t i = first; i < first + count; i++)
    {
      q.push_back(writes[i].second);
      q.push_back(writes[i].first);
    }
  }
  return q;
}

uint64_t Xyz(int x, int y, uint32_t z)
{
  return uint64_t(x * 16) | uint64_t(y * 16) << 16 | uint64_t{z} << 32;
}

uint64_t Colour(uint32_t rgba, float q = 1.0f)
{
  return rgba | uint64_t{std::bit_cast<uint32_t>(q)} << 32;
}

uint64_t St(float s, float t)
{
  return std::bit_cast<uint32_t>(s) | uint64_t{std::bit_cast<uint32_t>(t)} << 32;
}

// Sprites over the whole frame, texel (0, 0) to (256, 256).
void Sprites(Writes& w, uint64_t prim)
{
  for (int i = 0; i < kLayers; i++)
  {
    w.push_back({0x00, prim});
    w.push_back({0x01, 0x80808080});
    w.push_back({0x03, 0});
    w.push_back({0x05, Xyz(0, 0, 0)});
    w.push_back({0x03, uint64_t{256 * 16} | uint64_t{256 * 16} << 16});
    w.push_back({0x05, Xyz(kWidth, kHeight, 0)});
  }
}

// The common state: a 640-wide 32-bit frame, no depth, a scissor past the frame (so that
// sprites need no scissor test), a clamped texture and clamped colours.
Writes Common(uint64_t frame_mask)
{
  return {
    {0x4C, uint64_t{10} << 16 | frame_mask << 32},                      // FRAME: 640 wide, 32-bit
    {0x4E, 0x100 | uint64_t{1} << 32},                                  // ZBUF, not written
    {0x40, uint64_t{1023} << 16 | uint64_t{1023} << 48},                // SCISSOR past the frame
    {0x18, 0},                                                          // XYOFFSET
    {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},                      // TEST: depth always
    {0x08, 1 | 1 << 2},                                                 // CLAMP: clamp both axes
    {0x46, 1},                                                          // COLCLAMP
  };
}

constexpr uint64_t kBilinear = 1 << 5 | 1 << 6;  // TEX1: bilinear when magnified and minified
constexpr uint64_t kDecalWithAlpha = uint64_t{1} << 34 | uint64_t{1} << 35;
constexpr uint64_t kSpriteUV = 6 | 1 << 4 | 1 << 8;

std::vector<uint64_t> Scene(SceneKind kind, int64_t& pixels)
{
  pixels = int64_t{kWidth} * kHeight * kLayers;
  Writes w;
  switch (kind)
  {
    case SceneKind::PortableSprites:
      // A wrapped 256x256 texture, unclamped colours and a scissor on the frame.
      w = {
        {0x4C, uint64_t{10} << 16},
        {0x4E, 0x100 | uint64_t{1} << 32},
        {0x40, uint64_t{kWidth - 1} << 16 | uint64_t{kHeight - 1} << 48},
        {0x18, 0},
        {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},
        {0x06, 0x2000 | uint64_t{4} << 14 | uint64_t{8} << 26 | uint64_t{8} << 30},
      };
      Sprites(w, kSpriteUV);
      break;
    case SceneKind::PointSprites:
      w = Common(0xFF000000);
      w.push_back({0x06, 0x2000 | uint64_t{16} << 14 | uint64_t{10} << 26 | uint64_t{8} << 30});  // TEX0 1024x256
      Sprites(w, kSpriteUV);
      break;
    case SceneKind::BilinearSprites:
      // The scissor on the frame, so that every step is tested as most sprites are.
      w = Common(0xFF000000);
      w.push_back({0x40, uint64_t{kWidth - 1} << 16 | uint64_t{kHeight - 1} << 48});
      w.push_back({0x06, 0x2000 | uint64_t{16} << 14 | uint64_t{10} << 26 | uint64_t{8} << 30 | kDecalWithAlpha});
      w.push_back({0x14, kBilinear});
      Sprites(w, kSpriteUV);
      break;
    case SceneKind::PaletteBilinearSprites:
      // 8-bit indices into a 32-bit palette, blended over the frame: Cs x As + Cd x (1 - As).
      w = Common(0);
      w.push_back({0x06, 0x2000 | uint64_t{2} << 14 | uint64_t{0x13} << 20 | uint64_t{7} << 26 | uint64_t{7} << 30 |
                           kDecalWithAlpha | uint64_t{0x3C00} << 37 | uint64_t{1} << 61});
      w.push_back({0x14, kBilinear});
      w.push_back({0x42, 1 << 2 | 1 << 6});  // ALPHA: (Cs - Cd) x As + Cd
      Sprites(w, kSpriteUV | 1 << 6);
      break;
    case SceneKind::BlendDepthMix:
    {
      // Full-screen pairs of triangles, nearer each layer, passing a greater-or-equal depth
      // test on a 24-bit depth buffer, and blended: every other layer flat-shaded without a
      // texture over the frame by the source alpha, not writing depth; the others Gouraud-shaded
      // and fogged, modulating a repeated bilinear 256x256 texture through s, t and q, added to the frame
      // by a fixed factor and writing depth.
      w = Common(0);
      w.push_back({0x47, uint64_t{1} << 16 | uint64_t{2} << 17});          // TEST: depth greater or equal
      w.push_back({0x06, 0x2C00 | uint64_t{4} << 14 | uint64_t{8} << 26 | uint64_t{8} << 30});
      w.push_back({0x14, kBilinear});
      w.push_back({0x3D, 0x203040});                                       // FOGCOL
      w.push_back({0x08, 0});                                              // CLAMP: repeat
      for (int i = 0; i < kLayers; i++)
      {
        const bool textured = i % 2 != 0;
        w.push_back({0x4E, 0xA0 | uint64_t{1} << 24 | uint64_t{!textured} << 32});  // ZBUF: Z24
        w.push_back({0x42, textured ? 2 << 2 | 2 << 4 | 1 << 6 | uint64_t{0x40} << 32 : 1 << 2 | 1 << 6});
        w.push_back({0x00, textured ? 3 | 1 << 3 | 1 << 4 | 1 << 5 | 1 << 6 : 3 | 1 << 6});
        const uint32_t z = 0x1000 * (i + 1);
        const int corners[6][2] = {{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
        for (const auto& [x, y] : corners)
        {
          // A slightly leaning plane: q changes across the screen.
          const float q = 1.0f + static_cast<float>(x + y) / 4096.0f;
          w.push_back({0x01, Colour(0x60000000u | static_cast<uint32_t>(x * 255 / kWidth) << 8 |
                                      static_cast<uint32_t>(y * 255 / kHeight),
                                    q)});
          if (textured)
          {
            w.push_back({0x02, St(q * x / float(kWidth), q * y / float(kHeight))});
            w.push_back({0x0A, uint64_t(x * 255 / kWidth) << 56});   // FOG
          }
          w.push_back({0x05, Xyz(x, y, z + static_cast<uint32_t>(x + y))});
        }
      }
      break;
    }
    case SceneKind::SmallTriangles:
    {
      // Every 8x8 square of the frame as two flat-shaded triangles, four layers.
      w = Common(0);
      constexpr int kSmallLayers = 4;
      for (int i = 0; i < kSmallLayers; i++)
      {
        w.push_back({0x00, 3});
        for (int y = 0; y < kHeight; y += kCell)
        {
          for (int x = 0; x < kWidth; x += kCell)
          {
            w.push_back({0x01, Colour(0x80000000u | static_cast<uint32_t>(x ^ y ^ i))});
            const int corners[6][2] = {{x, y}, {x + kCell, y}, {x, y + kCell},
                                       {x + kCell, y}, {x + kCell, y + kCell}, {x, y + kCell}};
            for (const auto& [cx, cy] : corners)
              w.push_back({0x05, Xyz(cx, cy, 0)});
          }
        }
      }
      pixels = int64_t{kWidth} * kHeight * kSmallLayers;
      break;
    }
  }
  return Packet(w);
}

void SceneFill(benchmark::State& state)
{
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  g_gs_renderer_type = GSRendererType::Software;
  GSPrivilegedRegs regs{};
  std::unique_ptr<GSRenderer> gs(CreateSoftwareRendererForProcessor(static_cast<int32_t>(state.range(0))));
  gs->regs = &regs;
  int64_t pixels = 0;
  const std::vector<uint64_t> scene = Scene(static_cast<SceneKind>(state.range(1)), pixels);
  for (auto _ : state)
  {
    gs->TransferPackets(reinterpret_cast<const uint8_t*>(scene.data()), static_cast<uint32_t>(scene.size() / 2));
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    gs->WaitForRendering();
  }
  gs->ShutdownRenderer();
  state.counters["pixels/s"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

void SceneArguments(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"workers", "scene"});
  for (int64_t scene = 0; scene <= static_cast<int64_t>(SceneKind::SmallTriangles); scene++)
  {
    for (int64_t workers : {0, 7})
      b->Args({workers, scene});
  }
}

} // namespace

// Scenes: 0 portable sprites, 1 point-sampled sprites, 2 bilinear sprites, 3 palette-bilinear
// sprites, 4 blended and depth-tested triangles, 5 small triangles.
BENCHMARK(SceneFill)->Apply(SceneArguments)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
