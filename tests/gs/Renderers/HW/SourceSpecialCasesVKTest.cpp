// Draws whose source needs a texture of its own, on the hardware renderer over the processor's
// Vulkan driver, compared with the software renderer: a single sprite copying texels into rows of
// its own source beyond row 1024, and a target read at another pixel size than it is drawn at.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {


uint64_t Tex0(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t tw, uint32_t th)
{
  return uint64_t{bp} | uint64_t{bw} << 14 | uint64_t{psm} << 20 | uint64_t{tw} << 26 | uint64_t{th} << 30 |
         uint64_t{1} << 34 | uint64_t{1} << 35;
}

// A sprite from (x0, y0) to (x1, y1), textured from (u0, v0) to (u1, v1) unless `rgba` fills it.
void AppendSprite(GifStream& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t u0, int32_t v0, int32_t u1,
                  int32_t v1, bool textured = true, uint32_t rgba = 0x80808080)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  const auto uv = [](int32_t u, int32_t v) { return static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(v * 16) << 16; };
  const auto xy = [](int32_t x, int32_t y) { return static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16; };
  std::vector<std::pair<uint8_t, uint64_t>> writes = {{kPrim, kSprite | (textured ? kTextured | kUvForm : 0u)},
                                                      {kRgbaq, rgba | q}};
  if (textured)
    writes.push_back({kUv, uv(u0, v0)});
  writes.push_back({kXyz2, xy(x0, y0)});
  if (textured)
    writes.push_back({kUv, uv(u1, v1)});
  writes.push_back({kXyz2, xy(x1, y1)});
  s.Writes(writes);
}

// The displayed buffer at block 0, random, and the registers every scene shares.
GifStream SceneStart()
{
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 4, 61));
  field.Writes({{kZbuf1, uint64_t{0x1F0} | uint64_t{1} << 32},
                {kScissor1, Scissor(0, 2047, 0, 2047)},
                {kXyoffset1, 0},
                {kTest1, 0},
                {kTex1_1, 0},
                {kTexa, uint64_t{0x80} << 32 | 0x80},
                {kClamp1, 1 | 1 << 2}});
  return field;
}

struct TallCase
{
  std::string name;
  uint32_t frame_bp;
  uint32_t tex_bp;
  uint32_t th; // the texture is 64 x 2^th texels
  int32_t y0, y1; // the frame rows the sprite writes
  int32_t v0;     // the first texture row it reads
};

// A one-page-wide 32-bit buffer, random all the way down, whose texture lies some rows below the
// frame's base; one sprite copies texture rows to frame rows that lie inside the texture.
RendererRun TallSourceRun(const TallCase& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field = SceneStart();
  constexpr uint32_t kRows = 2048;
  AppendUpload(field, 0x800, 1, GSPsm::C_32, 0, 0, 64, kRows, RandomBytes(size_t{64} * kRows * 4, 67));
  field.Writes({{kFrame1, Frame(c.frame_bp / 32, 1, GSPsm::C_32)}, {kTex0_1, Tex0(c.tex_bp, 1, GSPsm::C_32, 6, c.th)}});
  AppendSprite(field, 0, c.y0, 64, c.y1, 0, c.v0, 64, c.v0 + c.y1 - c.y0);
  run.fields = {field};
  return run;
}

class SourceSpecialCasesVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(SourceSpecialCasesVK, SpriteCopiedIntoRowsOfItsTallSourceMatchesTheSoftwareRenderer)
{
  const TallCase cases[] = {
    // The texture starts 512 rows below the frame: frame rows 1000-1040 are its rows 488-528.
    {"within the source's rows", 0x800, 0xA00, 10, 1000, 1040, 0},
    // A 512-row texture: rows 488-528 reach past its end, so its texture grows.
    {"past the source's last row", 0x800, 0xA00, 9, 1000, 1040, 8},
    // The last row of the sprite is row 1024: an ordinary draw.
    {"ending at row 1024", 0x800, 0xA00, 10, 990, 1024, 0},
    // A texture above the frame's base is no copy into its own rows: an ordinary draw.
    {"texture above the frame", 0xA00, 0x800, 10, 1000, 1040, 0},
  };
  for (const TallCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(TallSourceRun(c));
  }
}

namespace {

struct OtherSizeCase
{
  std::string name;
  uint32_t frame_psm;
  uint32_t tex_psm;
};

// The displayed frame drawn at its own pixel size, then read through the view of another pixel
// size by a sprite that writes elsewhere in the same frame.
RendererRun OtherPixelSizeRun(const OtherSizeCase& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, c.frame_psm, kHeight);
  GifStream field = SceneStart();
  if (c.frame_psm != GSPsm::C_32)
    AppendUpload(field, 0, kBw, c.frame_psm, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 2, 71));
  // A picture copied into the frame on the device, then read back through the other view.
  constexpr uint32_t kPicture = 0x2800;
  AppendUpload(field, kPicture, 2, GSPsm::C_32, 0, 0, 128, 128, RandomBytes(128 * 128 * 4, 73));
  field.Writes({{kFrame1, Frame(0, kBw, c.frame_psm)}, {kTex0_1, Tex0(kPicture, 2, GSPsm::C_32, 7, 7)}});
  AppendSprite(field, 20, 10, 120, 90, 3, 5, 103, 85);
  field.Writes({{kTex0_1, Tex0(0, kBw, c.tex_psm, 10, 9)}});
  AppendSprite(field, 300, 100, 364, 164, 40, 20, 104, 84);
  run.fields = {field};
  return run;
}

} // namespace

TEST_F(SourceSpecialCasesVK, FrameReadAtAnotherPixelSizeMatchesTheSoftwareRenderer)
{
  const OtherSizeCase cases[] = {
    {"32-bit frame read as 16-bit texels", GSPsm::C_32, GSPsm::C_16},
    {"32-bit frame read as 16-bit texels of the other layout", GSPsm::C_32, GSPsm::C_16S},
    {"16-bit frame read as 32-bit texels", GSPsm::C_16, GSPsm::C_32},
  };
  for (const OtherSizeCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(OtherPixelSizeRun(c));
  }
}
