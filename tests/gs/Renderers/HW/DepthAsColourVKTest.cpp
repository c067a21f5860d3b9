// Depth buffers read as textures on the hardware renderer over the processor's Vulkan driver,
// compared with the software renderer: a texel is the bytes local memory holds at the texel's
// address in the texture's format, so both the depth values and, for colour formats, the depth
// formats' other block arrangement show.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kDepthZbp = 0x100;
// Eight by eight cells of eight by eight pixels, each of its own depth: more than a page of
// every depth format.
constexpr int32_t kCells = 8, kCellSize = 8, kArea = kCells * kCellSize;

struct DepthReadCase
{
  uint32_t zpsm;
  uint32_t psm; // the colour format the texture is read as
  int32_t scale; // the sprite's size over the texels it reads
};

std::string Name(uint32_t psm)
{
  switch (psm)
  {
    case GSPsm::C_32: return "PSMCT32";
    case GSPsm::C_24: return "PSMCT24";
    case GSPsm::C_16: return "PSMCT16";
    case GSPsm::C_16S: return "PSMCT16S";
    case GSPsm::Z_32: return "Z32";
    case GSPsm::Z_24: return "Z24";
    case GSPsm::Z_16: return "Z16";
    default: return std::to_string(psm);
  }
}

void AppendFlatSprite(std::vector<std::pair<uint8_t, uint64_t>>& writes, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1, uint32_t rgba, uint32_t z)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  writes.push_back({kRgbaq, rgba | q});
  writes.push_back({kXyz2, XyzReg(static_cast<uint16_t>(x0 * 16), static_cast<uint16_t>(y0 * 16), z)});
  writes.push_back({kRgbaq, rgba | q});
  writes.push_back({kXyz2, XyzReg(static_cast<uint16_t>(x1 * 16), static_cast<uint16_t>(y1 * 16), z)});
}

// Depth written cell by cell with ZTST ALWAYS, then a point-sampled DECAL sprite textured from the
// depth buffer's base in a colour format.
RendererRun DepthReadRun(const DepthReadCase& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field;
  const bool z16 = c.zpsm == GSPsm::Z_16;
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                {kZbuf1, kDepthZbp | uint64_t{c.zpsm & 0xF} << 24},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, 0},
                {kTest1, uint64_t{1} << 16 | uint64_t{1} << 17},
                {kPrim, kSprite}});
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  for (int32_t i = 0; i < kCells * kCells; i++)
  {
    const int32_t x = i % kCells * kCellSize, y = i / kCells * kCellSize;
    const uint32_t n = static_cast<uint32_t>(i);
    const uint32_t z = z16 ? (0xABCD + n * 0x0301) & 0xFFFF : (0xABCDEF + n * 0x030507) & 0xFFFFFF;
    AppendFlatSprite(writes, x, y, x + kCellSize, y + kCellSize, 0x80000000 | n * 0x020406, z);
  }
  field.Writes(writes);

  const uint64_t tex0 = uint64_t{kDepthZbp * 32} | uint64_t{kBw} << 14 | uint64_t{c.psm} << 20 | uint64_t{6} << 26 |
                        uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
  const int32_t x0 = 200, y0 = 40, size = kArea * c.scale;
  // The textured sprite keeps the depth buffer as it is.
  field.Writes({{kZbuf1, kDepthZbp | uint64_t{c.zpsm & 0xF} << 24 | uint64_t{1} << 32},
                {kTex0_1, tex0},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2},
                {kPrim, kSprite | kTextured | kUvForm},
                {kRgbaq, 0x80808080 | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32},
                {kUv, 0},
                {kXyz2, XyzReg(static_cast<uint16_t>(x0 * 16), static_cast<uint16_t>(y0 * 16), 0)},
                {kUv, static_cast<uint64_t>(kArea * 16) | static_cast<uint64_t>(kArea * 16) << 16},
                {kXyz2, XyzReg(static_cast<uint16_t>((x0 + size) * 16), static_cast<uint16_t>((y0 + size) * 16), 0)}});
  run.fields = {field};
  return run;
}

class DepthAsColourVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(DepthAsColourVK, DepthReadAsColourIsWhatLocalMemoryHolds)
{
  // Each colour format of the depth format's size, and the depth format itself.
  const std::pair<uint32_t, uint32_t> reads[] = {
    {GSPsm::Z_32, GSPsm::C_32}, {GSPsm::Z_32, GSPsm::C_24}, {GSPsm::Z_24, GSPsm::C_32},
    {GSPsm::Z_24, GSPsm::C_24}, {GSPsm::Z_16, GSPsm::C_16}, {GSPsm::Z_16, GSPsm::C_16S},
    {GSPsm::Z_32, GSPsm::Z_32}, {GSPsm::Z_24, GSPsm::Z_24}, {GSPsm::Z_16, GSPsm::Z_16},
  };
  for (const auto& [zpsm, psm] : reads)
  {
    for (const int32_t scale : {1, 2})
    {
      SCOPED_TRACE(Name(zpsm) + " read as " + Name(psm) + (scale == 1 ? ", 1:1" : ", magnified twice"));
      ExpectSameOutcome(DepthReadRun({zpsm, psm, scale}));
    }
  }
}
