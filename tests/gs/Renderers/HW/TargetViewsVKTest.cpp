// A buffer drawn through a view of another pixel size on the hardware renderer over the
// processor's Vulkan driver: a 16-bit buffer drawn on the device, then a 32-bit draw one page wide
// onto one of its pages, then a 16-bit draw. Local memory and the picture must equal the software
// renderer's: the 32-bit draw gets a target of its own instead of reshaping the 16-bit one.
#include "gs/Renderers/HW/ShuffleScene.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>

namespace {

using namespace ShuffleScene;

constexpr uint32_t kHeight16 = 448;

struct PageDraw
{
  std::string name;
  // The page of the 16-bit buffer the 32-bit draw writes, and its rectangle in that page.
  uint32_t page;
  int32_t x0, y0, x1, y1;
};

// Shaded triangles, so that no fill recognises the draw.
void AppendShadedRect(GifStream& field, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  const auto xy = [](int32_t x, int32_t y) { return static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16; };
  field.Writes({{kPrim, 4 | 1 << 3},
                {kRgbaq, 0x20102030 | q}, {kXyz2, xy(x0, y0)},
                {kRgbaq, 0x60F0C0A0 | q}, {kXyz2, xy(x1, y0)},
                {kRgbaq, 0x7040A0F0 | q}, {kXyz2, xy(x0, y1)},
                {kRgbaq, 0x10A0F040 | q}, {kXyz2, xy(x1, y1)}});
}

RendererRun PageDrawRun(const PageDraw& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_16, kHeight16);
  GifStream field;
  AppendUpload(field, kUploadBp, kBw, GSPsm::C_16, 0, 0, kWidth, kHeight16,
               RandomBytes(size_t{kWidth} * kHeight16 * 2, 61));
  AppendSceneRegisters(field);
  // The 16-bit buffer copied on the device: a 16-bit target of the hardware renderer.
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  field.Writes({{kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_16)},
                {kTex0_1, uint64_t{kUploadBp} | uint64_t{kBw} << 14 | uint64_t{GSPsm::C_16} << 20 |
                            uint64_t{10} << 26 | uint64_t{9} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35},
                {kPrim, 6 | 1 << 4 | 1 << 8},
                {kRgbaq, 0x80808080 | q},
                {kUv, 0},
                {kXyz2, 0},
                {kUv, uint64_t{kWidth * 16} | uint64_t{kHeight16 * 16} << 16},
                {kXyz2, uint64_t{kWidth * 16} | uint64_t{kHeight16 * 16} << 16}});
  // The 32-bit draw, one page wide, onto one page of it.
  field.Writes({{kFrame1, Frame(kFrameBp / 32 + c.page, 1, GSPsm::C_32)}});
  AppendShadedRect(field, c.x0, c.y0, c.x1, c.y1);
  // The 16-bit buffer drawn again.
  field.Writes({{kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_16)}});
  AppendShadedRect(field, 600, 400, 616, 416);
  run.fields = {field};
  return run;
}

class TargetViewsVK : public RendererDifferentialTest
{
};

} // namespace

// Were the 16-bit target turned into a 32-bit target one page wide (its valid area and texture
// halved in height), the 16-bit draw after it would turn it back and lose half the rows.
TEST_F(TargetViewsVK, OnePageWide32BitDrawInsideA16BitBufferMatchesTheSoftwareRenderer)
{
  const PageDraw cases[] = {
    {"the whole first page", 0, 0, 0, 64, 32},
    {"the whole fourth page", 3, 0, 0, 64, 32},
    {"part of a page of the second row", 12, 8, 4, 40, 20},
  };
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const PageDraw& c : cases)
    {
      SCOPED_TRACE(c.name + (inside ? ", texture inside targets" : ""));
      ExpectSameOutcome(PageDrawRun(c));
    }
  }
}
