// Draws that read what earlier draws rendered, on the hardware renderer over the processor's
// Vulkan driver, compared with the software renderer: textures that are the frame being drawn
// (read beside the draw, or ahead of it within its own rectangle), and targets grown below draws
// already made.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSourcesZbp = 0x100;

// A sprite from (x0, y0) to (x1, y1) reading texels (u0, v0) to (u1, v1); untextured without them.
struct Sprite
{
  int32_t x0, y0, x1, y1;
  uint32_t rgba = 0x80808080;
  bool textured = false;
  int32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  uint32_t z = 0;
};

void AppendSourceSprite(GifStream& s, const Sprite& sp)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  std::vector<std::pair<uint8_t, uint64_t>> writes = {
    {kPrim, kSprite | (sp.textured ? kTextured | kUvForm : 0u)}};
  for (const auto& [x, y, u, v] : {std::tuple{sp.x0, sp.y0, sp.u0, sp.v0}, std::tuple{sp.x1, sp.y1, sp.u1, sp.v1}})
  {
    writes.push_back({kRgbaq, sp.rgba | q});
    if (sp.textured)
      writes.push_back({kUv, static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(v * 16) << 16});
    writes.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16 | uint64_t{sp.z} << 32});
  }
  s.Writes(writes);
}

struct FeedbackScene
{
  std::string name;
  uint32_t psm;
  std::vector<Sprite> sprites;
};

// The frame over a random background; the texture is the frame itself (DECAL, point sampled,
// clamped), so textured sprites copy what the frame holds from one place to another.
RendererRun FeedbackRun(const FeedbackScene& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, c.psm, kHeight);
  GifStream field;
  AppendUpload(field, 0, kBw, c.psm, 0, 0, kWidth, kHeight,
               RandomBytes(size_t{kWidth} * kHeight * BytesPerPixel(c.psm), 41));
  field.Writes({{kFrame1, Frame(0, kBw, c.psm)},
                {kZbuf1, kSourcesZbp | uint64_t{1} << 32},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kTest1, 0},
                {kTex0_1, uint64_t{kBw} << 14 | uint64_t{c.psm} << 20 | uint64_t{10} << 26 | uint64_t{8} << 30 |
                            uint64_t{1} << 34 | uint64_t{1} << 35},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2}});
  for (const Sprite& sp : c.sprites)
    AppendSourceSprite(field, sp);
  run.fields = {field};
  return run;
}

// A depth-tested draw near the top, scissored to the top rows, makes a depth target a few page
// rows tall; a second draw further down grows it. The grown rows must hold local memory's depth:
// with GEQUAL the second draw fails the test where the background is nearer, and with ALWAYS the
// rows between the two draws keep their depth when the target is written back.
RendererRun DepthGrowthRun(uint32_t zpsm, uint32_t ztst)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 4, 43));
  const uint32_t zbytes = zpsm == GSPsm::Z_16 ? 2 : zpsm == GSPsm::Z_24 ? 3 : 4;
  // Depth 0x1010 (0x101010 for 24 and 32 bits) on the left half, 0x0808 (0x080808) on the right.
  std::vector<uint8_t> depth(size_t{kWidth} * kHeight * zbytes, 0);
  for (size_t i = 0; i < size_t{kWidth} * kHeight; i++)
  {
    const uint8_t b = (i % kWidth) < kWidth / 2 ? 0x10 : 0x08;
    for (uint32_t k = 0; k < std::min(zbytes, 3u); k++)
      depth[i * zbytes + k] = b;
  }
  AppendUpload(field, kSourcesZbp * 32, kBw, zpsm, 0, 0, kWidth, kHeight, depth);
  const uint32_t z = zpsm == GSPsm::Z_16 ? 0x0C0C : 0x0C0C0C;
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                {kZbuf1, kSourcesZbp | uint64_t{zpsm & 0xF} << 24},
                {kScissor1, Scissor(0, kWidth - 1, 0, 63)},
                {kTest1, uint64_t{1} << 16 | uint64_t{ztst} << 17}});
  AppendSourceSprite(field, {17, 9, 211, 30, 0x80FF0000, false, 0, 0, 0, 0, z});
  field.Writes({{kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)}});
  AppendSourceSprite(field, {40, 150, 600, 200, 0x8000FF00, false, 0, 0, 0, 0, z});
  run.fields = {field};
  return run;
}

// A texture is read, then drawn over as a frame of its own, then read again: the second read
// shows what the draw wrote, not what the first read took from local memory.
RendererRun TextureDrawnOverRun(uint32_t psm)
{
  constexpr uint32_t kTexBlock = 0x2800;
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 4, 47));
  AppendUpload(field, kTexBlock, 1, psm, 0, 0, 64, 64, RandomBytes(64 * 64 * BytesPerPixel(psm), 53));
  const auto frame = [&](uint32_t fbp, uint32_t fbw, uint32_t fpsm) {
    field.Writes({{kFrame1, Frame(fbp, fbw, fpsm)}});
  };
  field.Writes({{kZbuf1, kSourcesZbp | uint64_t{1} << 32},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kTest1, 0},
                {kTex0_1, uint64_t{kTexBlock} | uint64_t{1} << 14 | uint64_t{psm} << 20 | uint64_t{6} << 26 |
                            uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2}});
  frame(0, kBw, GSPsm::C_32);
  AppendSourceSprite(field, {10, 10, 74, 74, 0x80808080, true, 0, 0, 64, 64});
  frame(kTexBlock / 32, 1, psm);
  AppendSourceSprite(field, {8, 4, 40, 36, 0x80F0A050});
  frame(0, kBw, GSPsm::C_32);
  AppendSourceSprite(field, {100, 10, 164, 74, 0x80808080, true, 0, 0, 64, 64});
  run.fields = {field};
  return run;
}

struct RegionScene
{
  std::string name;
  uint64_t clamp;
  // Pages into the drawn buffer where the texture starts (found inside the target with
  // "UserHacks_TextureInsideRt").
  uint32_t page_offset = 0;
  bool bilinear = false;
};

constexpr uint64_t Clamp(uint32_t wms, uint32_t wmt, uint32_t minu, uint32_t maxu, uint32_t minv, uint32_t maxv)
{
  return wms | wmt << 2 | uint64_t{minu} << 4 | uint64_t{maxu} << 14 | uint64_t{minv} << 24 | uint64_t{maxv} << 34;
}

// A second buffer is drawn (which makes it a target), then read by a sprite over the frame through
// a region wrap: the texture is a view of that target of which only the region is read.
RendererRun TargetRegionRun(const RegionScene& c)
{
  constexpr uint32_t kOtherBp = 0x900, kUploadBp = 0x1200;
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field;
  const size_t bytes = size_t{kWidth} * kHeight * 4;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(bytes, 59));
  AppendUpload(field, kUploadBp, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(bytes, 61));
  const auto tex0 = [](uint32_t bp) {
    return uint64_t{bp} | uint64_t{kBw} << 14 | uint64_t{GSPsm::C_32} << 20 | uint64_t{10} << 26 | uint64_t{8} << 30 |
           uint64_t{1} << 34 | uint64_t{1} << 35;
  };
  field.Writes({{kFrame1, Frame(kOtherBp / 32, kBw, GSPsm::C_32)},
                {kZbuf1, kSourcesZbp | uint64_t{1} << 32},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kTest1, 0},
                {kTex0_1, tex0(kUploadBp)},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2}});
  AppendSourceSprite(field, {0, 0, kWidth, kHeight, 0x80808080, true, 0, 0, kWidth, kHeight});
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                {kTex0_1, tex0(kOtherBp + 32 * c.page_offset)},
                {kTex1_1, c.bilinear ? uint64_t{1} << 5 | uint64_t{1} << 6 : 0},
                {kClamp1, c.clamp}});
  AppendSourceSprite(field, {16, 8, 600, 200, 0x80808080, true, 0, 0, 584, 192});
  run.fields = {field};
  return run;
}

class DrawSourcesVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(DrawSourcesVK, FrameReadAsItsOwnTextureMatchesTheSoftwareRenderer)
{
  std::vector<FeedbackScene> scenes;
  for (const uint32_t psm : {GSPsm::C_32, GSPsm::C_16})
  {
    const std::string format = psm == GSPsm::C_32 ? "C32: " : "C16: ";
    const Sprite drawn = {20, 10, 120, 90, 0x80205080};
    // Read where the draw does not write: the frame stays bound and is sampled in place.
    scenes.push_back({format + "a drawn area copied beside it", psm,
                      {drawn, {300, 100, 364, 164, 0x80808080, true, 40, 20, 104, 84}}});
    // Read ahead of the pixels written along each row, within the draw's own rectangle: a copy
    // taken before the draw holds what every pixel reads. Its width is no multiple of 8 columns: a
    // 16-bit copy that wide onto another column is taken for a channel shuffle.
    scenes.push_back({format + "a row shifted left over itself", psm,
                      {drawn, {0, 0, 196, 120, 0x80808080, true, 24, 0, 220, 120}}});
    // No target holds the frame yet: the texture read from local memory becomes a view of the
    // target the draw makes.
    scenes.push_back({format + "the background copied before any draw", psm,
                      {{300, 100, 364, 164, 0x80808080, true, 40, 20, 104, 84}}});
    scenes.push_back({format + "the background shifted over itself before any draw", psm,
                      {{0, 0, 196, 120, 0x80808080, true, 24, 0, 220, 120}}});
  }
  for (const FeedbackScene& c : scenes)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(FeedbackRun(c));
  }
}

TEST_F(DrawSourcesVK, DepthTargetGrownBelowEarlierDrawsHoldsLocalMemoryDepth)
{
  for (const uint32_t zpsm : {GSPsm::Z_32, GSPsm::Z_24, GSPsm::Z_16})
  {
    for (const uint32_t ztst : {1u, 2u})
    {
      SCOPED_TRACE(testing::Message() << "ZBUF format " << zpsm << ", ZTST " << ztst);
      ExpectSameOutcome(DepthGrowthRun(zpsm, ztst));
    }
  }
}

TEST_F(DrawSourcesVK, TextureDrawnOverReadsWhatTheDrawWrote)
{
  for (const uint32_t psm : {GSPsm::C_32, GSPsm::C_16})
  {
    SCOPED_TRACE(psm == GSPsm::C_32 ? "C32" : "C16");
    ExpectSameOutcome(TextureDrawnOverRun(psm));
  }
}

TEST_F(DrawSourcesVK, TargetReadThroughARegionMatchesTheSoftwareRenderer)
{
  const RegionScene scenes[] = {
    {"region clamp", Clamp(2, 2, 5, 300, 9, 100)},
    {"region clamp, bilinear", Clamp(2, 2, 5, 300, 9, 100), 0, true},
    {"region repeat", Clamp(3, 3, 63, 64, 15, 32)},
    {"region repeat on the second page", Clamp(3, 3, 31, 128, 7, 16), 1},
    {"region clamp in a later page row", Clamp(2, 1, 40, 200, 0, 0), 10},
  };
  for (const RegionScene& c : scenes)
  {
    SCOPED_TRACE(c.name);
    options.UserHacks_TextureInsideRt = c.page_offset != 0 ? 1 : 0;
    ExpectSameOutcome(TargetRegionRun(c), c.bilinear ? 1 : 0);
  }
}
