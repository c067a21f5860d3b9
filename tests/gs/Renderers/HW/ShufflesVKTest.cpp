// Channel shuffles on the hardware renderer over the processor's Vulkan driver: 32-bit buffers
// drawn on the device, then rewritten through their 16-bit view by narrow sprites that move the
// bytes of each pixel between its halves. The software renderer draws every sprite as it comes;
// local memory and the picture must be equal.
#include "gs/Renderers/HW/ShuffleScene.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ShuffleScene;

constexpr uint32_t kSpriteSt = 6 | 1 << 4, kSpriteUv = 6 | 1 << 4 | 1 << 8, kTrianglesUv = 3 | 1 << 4 | 1 << 8;

struct ShuffleCase
{
  std::string name;
  uint32_t source_bp; // base of the 16-bit view read
  int32_t dst_column; // 0: the sprites write red and green, 8: blue and alpha
  int32_t src_column; // the half they read
  uint32_t fbmsk = 0;
  uint64_t texa = uint64_t{0x80} << 32;
  // Drawn one page at a time: each draw writes the next page of a one-page-wide 16-bit frame
  // and reads the next page of the source.
  bool by_page = false;
  // Each sprite drawn as two triangles.
  bool triangles = false;
  // The CLAMP register of the draw; REGION_REPEAT in U picks the half each column reads.
  uint64_t clamp = 1 | 1 << 2;
  // One sprite over the whole width in place of one per group of sixteen columns.
  bool whole = false;
};

// REGION_REPEAT in U with MINU and MAXU, and in V over every row.
constexpr uint64_t RegionRepeatU(uint32_t minu, uint32_t maxu)
{
  return 3 | 3 << 2 | uint64_t{minu} << 4 | uint64_t{maxu} << 14 | uint64_t{0x3FF} << 24;
}

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

// Sprites eight columns wide over `width` x `height` of a 16-bit view, one per group of sixteen
// columns, each reading the source's 16-bit view at its own column of `src_column`.
void AppendHalfSprites(Writes& writes, const ShuffleCase& c, int32_t width, int32_t height)
{
  const auto corner = [&](int32_t x, int32_t y, int32_t u) {
    writes.push_back({kUv, static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(y * 16) << 16});
    writes.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16});
  };
  if (c.whole)
  {
    corner(0, 0, 0), corner(width, height, width);
    return;
  }
  for (int32_t x = c.dst_column; x < width; x += 16)
  {
    const int32_t u = x - c.dst_column + c.src_column;
    if (c.triangles)
    {
      corner(x, 0, u), corner(x + 8, 0, u + 8), corner(x, height, u);
      corner(x + 8, 0, u + 8), corner(x, height, u), corner(x + 8, height, u + 8);
    }
    else
    {
      corner(x, 0, u), corner(x + 8, height, u + 8);
    }
  }
}

uint64_t Tex0C16(uint32_t bp, uint32_t bw, uint32_t tw, uint32_t th)
{
  return uint64_t{bp} | uint64_t{bw} << 14 | uint64_t{GSPsm::C_16} << 20 | uint64_t{tw} << 26 | uint64_t{th} << 30 |
         uint64_t{1} << 34 | uint64_t{1} << 35;
}

constexpr size_t kImageBytes = size_t{kWidth} * kHeight * 4;

// Two 32-bit buffers drawn on the device from uploads (random ones unless `other` is given for
// the second), which makes both 32-bit targets of the hardware renderer; the CLAMP register of
// what follows is `clamp`.
RendererRun TwoTargets(GifStream& field, uint64_t clamp, const std::vector<uint8_t>& other = {})
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  AppendUpload(field, kUploadBp, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(kImageBytes, 41));
  AppendUpload(field, kOtherUploadBp, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight,
               other.empty() ? RandomBytes(kImageBytes, 43) : other);
  AppendSceneRegisters(field);
  AppendCopy(field, kUploadBp, kFrameBp);
  AppendCopy(field, kOtherUploadBp, kOtherBp);
  field.Writes({{kClamp1, clamp}});
  return run;
}

// The closing draw after the shuffle, and the field done.
void FinishRun(RendererRun& run, GifStream& field)
{
  AppendPlainDraw(field);
  run.fields = {field};
}

// The whole 16-bit view of the frame (640 x 448) shuffled at once or page by page.
RendererRun ShuffleRun(const ShuffleCase& c)
{
  GifStream field;
  RendererRun run = TwoTargets(field, c.clamp);
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  if (!c.by_page)
  {
    Writes writes = {{kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_16, c.fbmsk)},
                     {kTexa, c.texa},
                     {kTex0_1, Tex0C16(c.source_bp, kBw, 10, 9)},
                     {kPrim, c.triangles ? kTrianglesUv : kSpriteUv},
                     {kRgbaq, 0x80808080 | q}};
    AppendHalfSprites(writes, c, kWidth, 448);
    field.Writes(writes);
  }
  // 70 pages of 64 x 64 16-bit pixels, each one page of the 32-bit buffer.
  for (uint32_t page = 0; c.by_page && page < kWidth * kHeight / 2048; page++)
  {
    Writes writes = {{kFrame1, Frame(kFrameBp / 32 + page, 1, GSPsm::C_16, c.fbmsk)},
                     {kTexa, c.texa},
                     {kTex0_1, Tex0C16(c.source_bp + 32 * page, 1, 6, 6)},
                     {kPrim, kSpriteUv},
                     {kRgbaq, 0x80808080 | q}};
    AppendHalfSprites(writes, c, 64, 64);
    field.Writes(writes);
  }
  FinishRun(run, field);
  return run;
}

// A quad of a shuffle draw: its screen rectangle and the texture rectangle it reads, both with
// exclusive right and bottom edges, in whole pixels.
struct Quad
{
  int32_t x0, y0, x1, y1, u0, v0, u1, v1;
};

// One draw of a shuffle scene into the 16-bit view of the frame.
struct ShuffleDraw
{
  uint64_t clamp;
  std::vector<Quad> quads;
  uint32_t fbmsk = 0;
  uint64_t tex0 = Tex0C16(kOtherBp, kBw, 10, 9);
  uint64_t texa = uint64_t{0x80} << 32;
  // Texture coordinates given as ST over a Q of 1 in place of UV, which cannot go below 0.
  bool st = false;
  // Each quad drawn as two triangles.
  bool triangles = false;
  uint64_t test = 0;
};

RendererRun DrawsRun(const std::vector<ShuffleDraw>& draws, const std::vector<uint8_t>& source = {})
{
  GifStream field;
  RendererRun run = TwoTargets(field, 1 | 1 << 2, source);
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  for (const ShuffleDraw& d : draws)
  {
    Writes writes = {{kClamp1, d.clamp},
                     {kTest1, d.test},
                     {kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_16, d.fbmsk)},
                     {kTexa, d.texa},
                     {kTex0_1, d.tex0},
                     {kPrim, d.triangles ? kTrianglesUv : d.st ? kSpriteSt : kSpriteUv},
                     {kRgbaq, 0x80808080 | q}};
    const uint32_t tw = 1u << ((d.tex0 >> 26) & 15), th = 1u << ((d.tex0 >> 30) & 15);
    const auto texel = [&](int32_t u, int32_t v) -> std::pair<uint8_t, uint64_t> {
      if (!d.st)
        return {kUv, static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(v * 16) << 16};
      const float s = static_cast<float>(u) / static_cast<float>(tw), t = static_cast<float>(v) / static_cast<float>(th);
      return {kSt, uint64_t{std::bit_cast<uint32_t>(s)} | uint64_t{std::bit_cast<uint32_t>(t)} << 32};
    };
    const auto corner = [&](int32_t x, int32_t y, int32_t u, int32_t v) {
      writes.push_back(texel(u, v));
      writes.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16});
    };
    for (const Quad& r : d.quads)
    {
      if (d.triangles)
      {
        corner(r.x0, r.y0, r.u0, r.v0), corner(r.x1, r.y0, r.u1, r.v0), corner(r.x0, r.y1, r.u0, r.v1);
        corner(r.x1, r.y0, r.u1, r.v0), corner(r.x0, r.y1, r.u0, r.v1), corner(r.x1, r.y1, r.u1, r.v1);
      }
      else
      {
        corner(r.x0, r.y0, r.u0, r.v0), corner(r.x1, r.y1, r.u1, r.v1);
      }
    }
    field.Writes(writes);
  }
  FinishRun(run, field);
  return run;
}

class ShufflesVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(ShufflesVK, SpriteShufflesBetweenPixelHalvesMatchTheSoftwareRenderer)
{
  const ShuffleCase cases[] = {
    {"blue and alpha into red and green", kOtherBp, 0, 8},
    {"red and green into blue and alpha", kOtherBp, 8, 0},
    {"blue and alpha into red and green of the same buffer", kFrameBp, 0, 8},
    {"red and green into blue and alpha of the same buffer", kFrameBp, 8, 0},
    // The low byte masked whole: only the high byte (green) is written.
    {"high byte only", kOtherBp, 0, 8, 0x000038F8},
    // Bits of both bytes masked: the shader keeps them.
    {"partly masked bytes", kOtherBp, 8, 0, 0x00C00018},
    // TA1 without its top bit clears the alpha bit of every moved pixel.
    {"alpha bits from TEXA", kOtherBp, 0, 8, 0, uint64_t{0x40} << 32 | 0x80},
    {"page by page", kOtherBp, 0, 8, 0, uint64_t{0x80} << 32, true},
    {"quads of two triangles", kOtherBp, 0, 8, 0, uint64_t{0x80} << 32, false, true},
    // Each half read from its own half under a mask of low bits: red keeps its six low bits.
    {"the same half under a low-bit mask", kOtherBp, 0, 0, 0x00000FFF},
  };
  for (const ShuffleCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(ShuffleRun(c));
  }
}

TEST_F(ShufflesVK, ShufflesReadingOneHalfThroughARepeatedRegionMatchTheSoftwareRenderer)
{
  const ShuffleCase cases[] = {
    // REGION_REPEAT keeps the bits of MINU and sets those of MAXU: every column reads its own
    // group's red and green half, or its blue and alpha half.
    {"one sprite reading the red and green half", kOtherBp, 0, 0, 0, uint64_t{0x80} << 32, false, false,
     RegionRepeatU(0x3F7, 0), true},
    {"one sprite reading the blue and alpha half", kOtherBp, 0, 0, 0, uint64_t{0x80} << 32, false, false,
     RegionRepeatU(0x3F7, 8), true},
    {"narrow sprites reading the red and green half", kOtherBp, 8, 8, 0, uint64_t{0x80} << 32, false, false,
     RegionRepeatU(0x3F7, 0)},
    {"narrow sprites reading the blue and alpha half", kOtherBp, 0, 0, 0, uint64_t{0x80} << 32, false, false,
     RegionRepeatU(0x3FF, 8)},
    {"narrow sprites reading the blue and alpha half into it", kOtherBp, 8, 8, 0, uint64_t{0x80} << 32, false,
     false, RegionRepeatU(0x3FF, 8)},
    {"one sprite over its own buffer's red and green half", kFrameBp, 0, 0, 0, uint64_t{0x80} << 32, false, false,
     RegionRepeatU(0x3F7, 0), true},
    // MINU keeping every bit: MAXU alone sets bit 3 of each column.
    {"one sprite reading the blue and alpha half through MAXU", kOtherBp, 0, 0, 0, uint64_t{0x80} << 32, false,
     false, RegionRepeatU(0x3FF, 8), true},
  };
  for (const ShuffleCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(ShuffleRun(c));
  }
}

TEST_F(ShufflesVK, SixteenColumnSwapsThroughARepeatedRegionMatchTheSoftwareRenderer)
{
  // One draw per group of sixteen columns over the whole height: REGION_REPEAT keeps the low
  // four bits of U inside the group MAXU names, and reading eight columns on swaps its halves.
  std::vector<ShuffleDraw> draws;
  for (int32_t x = 0; x < static_cast<int32_t>(kWidth); x += 16)
    draws.push_back({3 | 1 << 2 | 15 << 4 | static_cast<uint64_t>(x) << 14, {{x, 0, x + 16, 448, x + 8, 0, x + 24, 448}}});
  ExpectSameOutcome(DrawsRun(draws));
}

TEST_F(ShufflesVK, TwoByTwoQuadsReadingOneTexelMatchTheSoftwareRenderer)
{
  // Each quad fills two by two pixels of one half of the first group with the other half's texel,
  // under a mask that leaves one byte of the 16-bit pixels written. Each draw has its own CLAMP
  // (MINU means nothing to CLAMP mode), so that the draws stay apart.
  const auto clamp = [](uint64_t n) { return 1 | 1 << 2 | n << 4; };
  const std::pair<const char*, uint32_t> masks[] = {{"low byte", 0x80F8C000}, {"high byte", 0x000038F8}};
  for (const auto& [name, fbmsk] : masks)
  {
    SCOPED_TRACE(name);
    const std::vector<ShuffleDraw> draws = {
      {clamp(0), {{0, 0, 2, 2, 8, 5, 9, 6}}, fbmsk},
      {clamp(1), {{8, 2, 10, 4, 0, 3, 1, 4}}, fbmsk},
      {clamp(2), {{0, 6, 2, 8, 8, 0, 9, 1}}, fbmsk},
    };
    ExpectSameOutcome(DrawsRun(draws));
  }
}

TEST_F(ShufflesVK, MirroredSixteenColumnShufflesStayWithinTheirColumnRamp)
{
  // Each group of sixteen columns read back to front: the GS gives the pixel at column i of a
  // group the bytes of the 32-bit pixel 7 - i of the group (halves exchanged). The device draw
  // covers the area with one rectangle over the texture's range, which keeps no orientation,
  // so every 32-bit pixel takes the exchanged halves of its own column instead. Over a source
  // whose bytes grow by one per column within each group of eight, columns i and 7 - i differ
  // by at most 7 in every byte: that is the bound. Another row or channel differs by 8 or more.
  std::vector<uint8_t> ramp(kImageBytes);
  for (size_t i = 0; i < ramp.size(); i++)
  {
    const size_t pixel = i / 4, x = pixel % kWidth, y = pixel / kWidth;
    ramp[i] = static_cast<uint8_t>(x + 8 * (y + 8 * (i % 4)));
  }
  // The GS samples a sprite at its pixels' corners: U from 15 down to -1 reads texels 15 to 0.
  ShuffleDraw draw{1 | 1 << 2, {}};
  draw.st = true;
  for (int32_t x = 0; x < static_cast<int32_t>(kWidth); x += 16)
    draw.quads.push_back({x, 0, x + 16, 448, x + 15, 0, x - 1, 448});
  ExpectSameOutcome(DrawsRun({draw}, ramp), 7);
}
TEST_F(ShufflesVK, BlocksWrittenFrom32BitTexelsIntoTheAlphaBytesMatchTheSoftwareRenderer)
{
  // A 16-bit block of 16 x 8 pixels is the 8 x 8 block of 32-bit pixels with the same number,
  // and the blocks of a 16-bit page lie transposed against those of a 32-bit page. Quads of
  // 8 x 8 over the blue-alpha halves read each one the 32-bit texels of the pixels it writes,
  // walking down the screen while the texture walks across. FBMSK 0xFFFF leaves the high byte
  // of each 16-bit pixel written but its two low bits: the alpha byte, from blue and alpha.
  options.accurate_blending_unit = 1;
  const uint64_t tex0 = uint64_t{kOtherBp} | uint64_t{kBw} << 14 | uint64_t{GSPsm::C_32} << 20 | uint64_t{10} << 26 |
                        uint64_t{9} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
  ShuffleDraw draw{1 | 1 << 2, {}, 0xFFFF, tex0};
  for (int32_t py = 0; py < 7; py++)
  {
    for (int32_t px = 0; px < 10; px++)
    {
      for (int32_t a = 1; a < 8; a += 2)
      {
        for (int32_t b = 0; b < 8; b++)
        {
          const int32_t x = 64 * px + 8 * a, y = 64 * py + 8 * b;
          const int32_t u = 64 * px + 8 * b, v = 32 * py + 8 * (a / 2);
          draw.quads.push_back({x, y, x + 8, y + 8, u, v, u + 8, v + 8});
        }
      }
    }
  }
  ExpectSameOutcome(DrawsRun({draw}));
}

TEST_F(ShufflesVK, SixteenBitCopiesBetween32BitTargetsMatchTheSoftwareRenderer)
{
  // No shuffle pattern: the red-green halves (or the whole) of one 32-bit buffer's 16-bit view
  // copied onto the same place in the other's. Under a mask that keeps one byte of each 16-bit
  // pixel, or with none: the 32-bit target must keep its layout, for the display and the
  // closing 32-bit draw read it as 32-bit pixels again.
  struct CopyCase
  {
    const char* name;
    uint32_t fbmsk;
    bool triangles;
    bool whole;
  };
  const CopyCase cases[] = {
    {"low byte, quads of two triangles", 0x80F8C000, true, false},
    {"high byte, quads of two triangles", 0x000038F8, true, false},
    {"unmasked quads of two triangles", 0, true, false},
    {"unmasked narrow sprites", 0, false, false},
    {"unmasked sprite over the whole view", 0, false, true},
    {"unmasked quad over the whole view", 0, true, true},
  };
  for (const CopyCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ShuffleDraw draw{1 | 1 << 2, {}, c.fbmsk};
    draw.triangles = c.triangles;
    if (c.whole)
      draw.quads.push_back({0, 0, static_cast<int32_t>(kWidth), 448, 0, 0, static_cast<int32_t>(kWidth), 448});
    for (int32_t x = 0; !c.whole && x < static_cast<int32_t>(kWidth); x += 16)
      draw.quads.push_back({x, 0, x + 8, 448, x, 0, x + 8, 448});
    ExpectSameOutcome(DrawsRun({draw}));
  }
}

TEST_F(ShufflesVK, ShufflesUnderTheDestinationAlphaTestMatchTheSoftwareRenderer)
{
  // The destination alpha test of a 16-bit view reads the alpha bit of the 16-bit pixel each
  // sprite writes: the top bit of green in the red-green half, of alpha in the blue-alpha half.
  // Where one sprite writes both halves, each half passes or fails on its own.
  const auto half_sprites = [](int32_t dst_column, int32_t src_column) {
    std::vector<Quad> quads;
    for (int32_t x = dst_column; x < static_cast<int32_t>(kWidth); x += 16)
    {
      const int32_t u = x - dst_column + src_column;
      quads.push_back({x, 0, x + 8, 448, u, 0, u + 8, 448});
    }
    return quads;
  };
  const Quad whole = {0, 0, static_cast<int32_t>(kWidth), 448, 0, 0, static_cast<int32_t>(kWidth), 448};
  const std::pair<const char*, ShuffleDraw> draws[] = {
    {"red and green written", {1 | 1 << 2, half_sprites(0, 8)}},
    {"blue and alpha written", {1 | 1 << 2, half_sprites(8, 0)}},
    {"both halves written from the red and green half", {RegionRepeatU(0x3F7, 0), {whole}}},
  };
  for (const auto& [name, draw] : draws)
  {
    for (const uint64_t datm : {0, 1})
    {
      SCOPED_TRACE(std::string(name) + ", DATM " + std::to_string(datm));
      ShuffleDraw tested = draw;
      tested.test = uint64_t{1} << 14 | datm << 15;
      ExpectSameOutcome(DrawsRun({tested}));
    }
  }
}
