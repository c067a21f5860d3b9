// Draws into a 16-bit frame on the hardware renderer over the processor's Vulkan driver at the
// bridge's default blending accuracy and dithering, compared with the software renderer column by
// column: dithering by programmed matrices, blending by the frame's alpha bit and the destination
// alpha test on it.
#include "gs/GSReference.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <array>
#include <bit>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kColumn = 40, kColumnPitch = 44, kTop = 8, kBottom = 200;
constexpr uint32_t kTextureBlock = 0x2800;

// Dither matrices, four signed 3-bit entries a row: the one the GS holds when nothing was
// written, every entry -4, and one of both signs.
constexpr uint64_t kAllMinusFour = 0x4444444444444444;
constexpr uint64_t kMixedSigns = 0x6071243571603524;

enum class Shape
{
  Gouraud,
  Textured,
  Flat,
};

// One column: a draw with these registers.
struct Column
{
  std::string name;
  Shape shape = Shape::Flat;
  bool dither = false;
  bool program_dimx = false;
  uint64_t dimx = 0;
  uint64_t alpha = 0; // ALPHA, blending on when not zero
  uint64_t test = kZtestAlways;
  // Steps of a five-bit channel the renderers may differ by: the device interpolates colours
  // and blends with 8-bit factors, where the GS is exact.
  int steps = 0;
  uint64_t fba = 0; // FBA_1: the alpha bit of every pixel the draw writes set
};

int32_t ColumnLeft(size_t i)
{
  return 4 + static_cast<int32_t>(i) * kColumnPitch;
}

uint64_t Rgbaq(uint32_t rgba)
{
  return rgba | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
}

uint64_t Xyz(int32_t x, int32_t y)
{
  return XyzReg(static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 16), 0);
}

// A 16-bit frame over random pixels (both alpha bits), a random 32-bit texture, one draw per column.
RendererRun ColumnsRun(const std::vector<Column>& columns)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_16, kHeight);
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_16, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 2, 71));
  AppendUpload(field, kTextureBlock, 1, GSPsm::C_32, 0, 0, 64, 64, RandomBytes(64 * 64 * 4, 73));
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_16)},
                {kZbuf1, 0x100 | uint64_t{1} << 32},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, 0},
                {kColclamp, 1},
                {kTex0_1, uint64_t{kTextureBlock} | uint64_t{1} << 14 | uint64_t{GSPsm::C_32} << 20 | uint64_t{6} << 26 |
                            uint64_t{6} << 30 | uint64_t{1} << 34},
                {kTex1_1, 0},
                {kClamp1, 0}});
  for (size_t i = 0; i < columns.size(); i++)
  {
    const Column& c = columns[i];
    const int32_t x0 = ColumnLeft(i), x1 = x0 + kColumn;
    std::vector<std::pair<uint8_t, uint64_t>> writes = {
      {kDthe, c.dither ? 1u : 0u}, {kAlpha1, c.alpha}, {kTest1, c.test}, {kFba1, c.fba}};
    if (c.program_dimx)
      writes.push_back({kDimx, c.dimx});
    const uint64_t abe = c.alpha != 0 ? kAbe : 0;
    switch (c.shape)
    {
      case Shape::Gouraud:
        writes.push_back({kPrim, 3 | kIip | abe});
        writes.push_back({kRgbaq, Rgbaq(0x80F01C33)});
        writes.push_back({kXyz2, Xyz(x0, kTop)});
        writes.push_back({kRgbaq, Rgbaq(0x8011D0E7)});
        writes.push_back({kXyz2, Xyz(x1, kTop)});
        writes.push_back({kRgbaq, Rgbaq(0x80604A0D)});
        writes.push_back({kXyz2, Xyz(x0, kBottom)});
        break;
      case Shape::Textured:
        writes.push_back({kPrim, kSprite | kTextured | kUvForm | abe});
        writes.push_back({kRgbaq, Rgbaq(0x80709060)});
        writes.push_back({kUv, 0});
        writes.push_back({kXyz2, Xyz(x0, kTop)});
        writes.push_back({kUv, static_cast<uint64_t>(kColumn * 16) | static_cast<uint64_t>(64 * 16) << 16});
        writes.push_back({kXyz2, Xyz(x1, kTop + 64)});
        break;
      case Shape::Flat:
        writes.push_back({kPrim, kSprite | abe});
        writes.push_back({kRgbaq, Rgbaq(0x40A35C1E)});
        writes.push_back({kXyz2, Xyz(x0, kTop)});
        writes.push_back({kXyz2, Xyz(x1, kTop + 16)});
        break;
    }
    field.Writes(writes);
  }
  run.fields = {field};
  return run;
}

class Frame16VK : public RendererDifferentialTest
{
protected:
  // Every column's frame pixels within its steps of a five-bit channel with the same alpha bit,
  // and its picture within as many steps.
  void ExpectColumns(const std::vector<Column>& columns)
  {
    options.accurate_blending_unit = 1;
    options.dithering_ps2 = 2;
    RendererOutcome sw, hw;
    ASSERT_NO_FATAL_FAILURE(RunBoth(ColumnsRun(columns), &sw, &hw));

    std::ostringstream report;
    for (size_t i = 0; i < columns.size(); i++)
    {
      int differing = 0;
      std::string first;
      for (int32_t y = 0; y < static_cast<int32_t>(kHeight); y++)
      {
        for (int32_t x = ColumnLeft(i); x < ColumnLeft(i) + kColumn; x++)
        {
          const uint32_t a = gsref::ReadPixel(sw.memory.data(), GSPsm::C_16, x, y, 0, kBw);
          const uint32_t b = gsref::ReadPixel(hw.memory.data(), GSPsm::C_16, x, y, 0, kBw);
          bool same = (a & 0x8000) == (b & 0x8000);
          for (int c = 0; c < 15; c += 5)
            same = same && std::abs(int((a >> c) & 31) - int((b >> c) & 31)) <= columns[i].steps;
          const uint32_t pa = sw.pixels[y * sw.width + x], pb = hw.pixels[y * hw.width + x];
          for (int c = 0; c < 24; c += 8)
            same = same && std::abs(int((pa >> c) & 0xFF) - int((pb >> c) & 0xFF)) <= 8 * columns[i].steps;
          if (!same && differing++ == 0)
          {
            std::ostringstream at;
            at << "(" << x << ", " << y << "): " << std::hex << a << " vs " << b;
            first = at.str();
          }
        }
      }
      if (differing != 0)
        report << "\n  " << columns[i].name << ": " << differing << " pixels, first " << first;
    }
    EXPECT_EQ(report.str(), "");
  }
};

} // namespace

// The dither offset is the matrix's signed entry for (x mod 4, y mod 4), added before the colour is
// cut to five bits, whatever the draw's alpha; the textured sprite's texels are modulated first.
TEST_F(Frame16VK, DitheringByEachMatrixMatches)
{
  std::vector<Column> columns;
  const std::pair<const char*, std::pair<bool, uint64_t>> matrices[] = {
    {"default matrix", {false, 0}}, {"all -4", {true, kAllMinusFour}}, {"mixed signs", {true, kMixedSigns}}};
  for (const auto& [matrix, dimx] : matrices)
  {
    for (const auto& [shape, name] : {std::pair{Shape::Gouraud, "Gouraud triangle"},
                                      std::pair{Shape::Textured, "textured sprite"}, std::pair{Shape::Flat, "flat sprite"}})
    {
      columns.push_back({std::string(name) + ", " + matrix, shape, true, dimx.first, dimx.second});
      columns.back().steps = shape == Shape::Gouraud ? 1 : 0;
    }
  }
  ExpectColumns(columns);
}

// A 16-bit frame's alpha is its top bit, 0 or 0x80: as Ad in the blend, and in the destination
// alpha test of either mode, with and without dithering.
TEST_F(Frame16VK, TheFramesAlphaBitIsAdAndTheDestinationAlpha)
{
  constexpr uint64_t kCsCdAdCd = 0 | 1 << 2 | 1 << 4 | 1 << 6, kCsCdAsCd = 0 | 1 << 2 | 0 << 4 | 1 << 6;
  const uint64_t date = uint64_t{1} << 14 | kZtestAlways;
  std::vector<Column> columns;
  for (const bool dither : {false, true})
  {
    const std::string with = dither ? ", dithered" : "";
    columns.push_back({"blend (Cs - Cd) x Ad + Cd" + with, Shape::Flat, dither, true, kMixedSigns, kCsCdAdCd,
                       kZtestAlways, 1});
    columns.push_back({"blend (Cs - Cd) x Ad + Cd, textured" + with, Shape::Textured, dither, true, kMixedSigns,
                       kCsCdAdCd, kZtestAlways, 1});
    // A blend the device can take alone, by the source alpha.
    columns.push_back({"blend (Cs - Cd) x As + Cd" + with, Shape::Flat, dither, true, kMixedSigns, kCsCdAsCd,
                       kZtestAlways, 1});
    columns.push_back({"destination alpha test, DATM 0" + with, Shape::Flat, dither, true, kMixedSigns, 0, date});
    columns.push_back({"destination alpha test, DATM 1" + with, Shape::Flat, dither, true, kMixedSigns, 0,
                       date | uint64_t{1} << 15});
  }
  ExpectColumns(columns);
}

// FBA forces the alpha bit of the pixels its own draws write, nothing more: a later draw with FBA
// clear that blends by the destination's alpha bit leaves the pixels whose bit is 0 as they were.
TEST_F(Frame16VK, ForcedAlphaBitsStayWithTheirDraw)
{
  constexpr uint64_t kCsCdAdCd = 0 | 1 << 2 | 1 << 4 | 1 << 6;
  Column forced{"flat sprite, FBA set", Shape::Flat};
  forced.fba = 1;
  Column blended{"blend (Cs - Cd) x Ad + Cd, FBA clear", Shape::Flat};
  blended.alpha = kCsCdAdCd;
  ExpectColumns({forced, blended});
}
