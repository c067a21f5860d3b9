// Channel-shuffle runs on the hardware renderer over the processor's Vulkan driver: a 32-bit buffer
// ten pages wide and seven tall drawn on the device, then one byte of every pixel moved through a
// palette page by page, as games issue it: each draw reads the 8-bit view of one page and writes
// that page, its sprites mapping each pixel onto the texel that holds its own byte. The hardware
// renderer draws the first page draw over the whole buffer and absorbs the 69 after it; the
// software renderer draws every sprite. Local memory and the picture must be equal; a series over
// the first pages of the buffer leaves the pages after them as they were, and a series whose draws
// each read the page after their own reads that page, not their own. Likewise a
// channel shuffle issued a page at a time through one-page-wide 16-bit frames, which the hardware
// renderer gathers into one draw, or into two when the frame mask changes halfway and the second
// run starts inside the buffer. A series through the 16-bit view over the first page row leaves
// the rows below it to the 32-bit draw after it as the device drew them, also when its mask writes
// alpha. A series over three pages leaves the pages after them when an untextured draw of the same
// set-up ends it, and when each page takes two draws. A series that starts further into the
// buffer, or steps past a page, leaves every page it does not draw.
#include "gs/Renderers/HW/ShuffleScene.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ShuffleScene;

constexpr uint32_t kPages = kWidth * kHeight / 2048;
// The palette the page draws read through.
constexpr uint32_t kClutBp = 0x3000;
constexpr uint64_t kRunSpriteUv = 6 | 1 << 4 | 1 << 8;
constexpr uint32_t kPsmT8 = 0x13;

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

enum Channel
{
  kRed,
  kGreen,
  kBlue,
  kAlpha
};

void Corner(Writes& w, int32_t x, int32_t y, int32_t u, int32_t v)
{
  w.push_back({kUv, static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(v * 16) << 16});
  w.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16});
}

// Sprites over one 64 x 32 page of the 32-bit buffer, each pixel reading the texel of the 8-bit
// view that holds byte `c` of it. A column of 8 x 2 pixels holds its bytes in 16 x 4 texels: red
// and blue in the top two rows, green and alpha in the bottom two, blue and alpha eight texels to
// the right; in every other column of a block the two groups of four texels of a byte trade
// places, which takes two sprites of four pixels. With `shift`, every texel read lies that many
// columns further right. Only the rows from `top` to `bottom` of the page are drawn.
void AppendOwnByteSprites(Writes& w, Channel c, int32_t shift = 0, int32_t top = 0, int32_t bottom = 32)
{
  const int32_t du = (c == kBlue || c == kAlpha ? 8 : 0) + shift;
  const int32_t dv = c == kGreen || c == kAlpha ? 2 : 0;
  for (int32_t y = top; y < bottom; y += 2)
  {
    const bool odd_column = (y / 2) % 2 != 0;
    const bool traded = odd_column != (dv != 0);
    const int32_t v = 2 * y + dv;
    for (int32_t x = 0; x < 64; x += 8)
    {
      const int32_t u = 2 * x + du;
      if (!traded)
      {
        Corner(w, x, y, u, v), Corner(w, x + 8, y + 2, u + 8, v + 2);
        continue;
      }
      Corner(w, x, y, u + 4, v), Corner(w, x + 4, y + 2, u + 8, v + 2);
      Corner(w, x + 4, y, u, v), Corner(w, x + 8, y + 2, u + 4, v + 2);
    }
  }
}

// The registers every scene starts from, and the displayed 32-bit buffer drawn on the device.
RendererRun DeviceBufferRun(GifStream& field)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  AppendUpload(field, kUploadBp, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight,
               RandomBytes(size_t{kWidth} * kHeight * 4, 51));
  AppendSceneRegisters(field);
  AppendCopy(field, kUploadBp, kFrameBp);
  return run;
}

struct RunCase
{
  std::string name;
  Channel channel;
  uint32_t fbmsk;
  // Pages of the buffer the series moves, from its first.
  uint32_t pages = kPages;
  // Texel columns every read lies further right: 128 reads the next page, which no draw has
  // changed yet; the texture then reaches 1024 texels.
  int32_t shift = 0;
  // Every page drawn by two draws, its top half and then its bottom half.
  bool halves = false;
  // The series ended by an untextured draw onto its first page that keeps every other register.
  bool untextured_end = false;
  // The page of the buffer the series starts on, and a page after it that the series passes over
  // (-1: none).
  uint32_t first = 0;
  int32_t passed_over = -1;
};

// The buffer copied from random bytes on the device, then one draw per page, then a plain draw.
RendererRun PageByPageRun(const RunCase& c)
{
  GifStream field;
  RendererRun run = DeviceBufferRun(field);
  AppendUpload(field, kClutBp, 1, GSPsm::C_32, 0, 0, 16, 16, RandomBytes(16 * 16 * 4, 53));
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  for (uint32_t page = c.first; page < c.first + c.pages; page++)
  {
    if (static_cast<int32_t>(page) == c.passed_over)
      continue;
    const uint32_t fbp = kFrameBp / 32 + page;
    // DECAL with the texture's alpha: the palette entry itself, loaded with every draw. The 8-bit
    // view is as wide as the buffer: twice as many 64-texel units.
    const uint64_t tw = c.shift != 0 ? 10 : 7;
    const uint64_t tex0 = uint64_t{fbp * 32} | uint64_t{2 * kBw} << 14 | uint64_t{kPsmT8} << 20 | tw << 26 |
                          uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35 | uint64_t{kClutBp} << 37 |
                          uint64_t{1} << 61;
    for (const auto& [top, bottom] : c.halves ? std::vector<std::pair<int32_t, int32_t>>{{0, 16}, {16, 32}}
                                              : std::vector<std::pair<int32_t, int32_t>>{{0, 32}})
    {
      // The halves differ in a scissor edge that no sprite reaches: two draws.
      Writes w = {{kFrame1, Frame(fbp, kBw, GSPsm::C_32, c.fbmsk)}, {kTex0_1, tex0}, {kPrim, kRunSpriteUv},
                  {kScissor1, Scissor(0, top == 0 ? 2047 : 2046, 0, 2047)}, {kRgbaq, 0x80808080 | q}};
      AppendOwnByteSprites(w, c.channel, c.shift, top, bottom);
      field.Writes(w);
    }
  }
  if (c.untextured_end)
  {
    field.Writes({{kFrame1, Frame(kFrameBp / 32, kBw, GSPsm::C_32, c.fbmsk)},
                  {kPrim, 6},
                  {kRgbaq, 0x40C0A080 | q},
                  {kXyz2, 0},
                  {kXyz2, uint64_t{8 * 16} | uint64_t{8 * 16} << 16}});
  }
  AppendPlainDraw(field);
  run.fields = {field};
  return run;
}

// Twenty pages of the 16-bit view of the displayed buffer, each draw one page further in the frame
// (FBP + 1) and in the texture (TBP0 + 32), with ST coordinates: the blue and alpha half of each
// 16-column group of a second 32-bit buffer into the red and green half. The hardware renderer
// gathers the pages into one draw over the twenty pages, no more.
RendererRun PageShuffleSeries(uint32_t fbmsk, uint32_t later_fbmsk)
{
  GifStream field;
  RendererRun run = DeviceBufferRun(field);
  AppendUpload(field, kOtherUploadBp, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight,
               RandomBytes(size_t{kWidth} * kHeight * 4, 57));
  AppendCopy(field, kOtherUploadBp, kOtherBp);
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  const auto corner = [](Writes& w, int32_t x, int32_t y, int32_t u, int32_t v) {
    w.push_back({kSt, uint64_t{std::bit_cast<uint32_t>(static_cast<float>(u) / 64.0f)} |
                        uint64_t{std::bit_cast<uint32_t>(static_cast<float>(v) / 64.0f)} << 32});
    w.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16});
  };
  for (uint32_t page = 0; page < 20; page++)
  {
    const uint64_t tex0 = uint64_t{kOtherBp + 32 * page} | uint64_t{1} << 14 | uint64_t{GSPsm::C_16} << 20 |
                          uint64_t{6} << 26 | uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
    Writes w = {{kFrame1, Frame(kFrameBp / 32 + page, 1, GSPsm::C_16, page < 10 ? fbmsk : later_fbmsk)},
                {kTex0_1, tex0},
                {kPrim, 6 | 1 << 4},
                {kRgbaq, 0x80808080 | q}};
    for (int32_t x = 0; x < 64; x += 16)
      corner(w, x, 0, x + 8, 0), corner(w, x + 8, 64, x + 16, 64);
    field.Writes(w);
  }
  AppendPlainDraw(field);
  run.fields = {field};
  return run;
}

// Narrow-sprite page shuffles through the 16-bit view over the first page row of the displayed
// buffer, each reading the 8-bit view of the page it writes, then a plain 32-bit draw. The rows
// below the first page row are not drawn by the series.
RendererRun ViewShuffleOverFirstRow(uint32_t fbmsk)
{
  GifStream field;
  RendererRun run = DeviceBufferRun(field);
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  for (uint32_t page = 0; page < kBw; page++)
  {
    const uint32_t fbp = kFrameBp / 32 + page;
    const uint64_t tex0 = uint64_t{fbp * 32} | uint64_t{kBw} << 14 | uint64_t{kPsmT8} << 20 | uint64_t{6} << 26 |
                          uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35;
    Writes w = {{kFrame1, Frame(fbp, kBw, GSPsm::C_16, fbmsk)}, {kTex0_1, tex0}, {kPrim, kSpriteUv},
                {kRgbaq, 0x80808080 | q}};
    Corner(w, 0, 0, 0, 0), Corner(w, 8, 16, 8, 16), Corner(w, 8, 0, 8, 0), Corner(w, 16, 16, 16, 16);
    field.Writes(w);
  }
  AppendPlainDraw(field);
  run.fields = {field};
  return run;
}

class ShuffleRunsVK : public RendererDifferentialTest
{
protected:
  // Local memory of the two renderers must be equal outside bytes [skip_begin, skip_end).
  void ExpectSameMemoryOutside(const RendererRun& run, size_t skip_begin, size_t skip_end)
  {
    const RendererOutcome sw = Run(GSRendererType::Software, run);
    ASSERT_TRUE(sw.ok) << "software renderer: " << sw.error;
    const RendererOutcome hw = Run(GSRendererType::Vulkan, run);
    ASSERT_TRUE(hw.ok) << "hardware renderer: " << hw.error;
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < sw.memory.size(); i++)
    {
      if ((i < skip_begin || i >= skip_end) && sw.memory[i] != hw.memory[i] && differences++ == 0)
        first = i;
    }
    EXPECT_EQ(differences, 0u) << "first differing byte at 0x" << std::hex << first;
  }
};

} // namespace

TEST_F(ShuffleRunsVK, PageByPageByteMovesThroughAPaletteMatchTheSoftwareRenderer)
{
  const RunCase cases[] = {
    // A byte of each pixel into its alpha, the other channels kept.
    {"red into alpha", kRed, 0x00FFFFFF},
    {"green into alpha", kGreen, 0x00FFFFFF},
    {"blue into alpha", kBlue, 0x00FFFFFF},
    // The whole pixel replaced by the palette entry its own byte names.
    {"alpha through the palette", kAlpha, 0},
  };
  for (const RunCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(PageByPageRun(c));
  }
}

TEST_F(ShuffleRunsVK, PageShuffleSeriesMatchTheSoftwareRenderer)
{
  struct Case
  {
    const char* name;
    uint32_t fbmsk;
    // The mask of the pages from the eleventh on.
    uint32_t later_fbmsk;
  };
  const Case cases[] = {
    {"whole pixels", 0, 0},
    // The low byte masked whole: only the high byte (green) is written.
    {"high byte only", 0x000038F8, 0x000038F8},
    // The mask changes halfway: two runs of ten pages.
    {"mask changed halfway", 0, 0x000038F8},
  };
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.name) + (inside ? ", texture inside targets" : ""));
      ExpectSameOutcome(PageShuffleSeries(c.fbmsk, c.later_fbmsk));
    }
  }
}

TEST_F(ShuffleRunsVK, PageByPageSeriesOverPartOfTheBufferLeavesTheOtherPages)
{
  const RunCase cases[] = {
    {"two page rows", kRed, 0x00FFFFFF, 2 * kBw},
    {"three pages", kGreen, 0x00FFFFFF, 3},
    // One page row and three pages of the next: the rest of that row is left as it was.
    {"thirteen pages", kRed, 0x00FFFFFF, kBw + 3},
  };
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const RunCase& c : cases)
    {
      SCOPED_TRACE(c.name + (inside ? ", texture inside targets" : ""));
      ExpectSameOutcome(PageByPageRun(c));
    }
  }
}

namespace {

// Series that start further into the buffer, one of them stepping past a page.
std::vector<RunCase> OffsetRunCases()
{
  RunCase second_row = {"five pages from the third of the second row", kRed, 0x00FFFFFF, 5};
  second_row.first = kBw + 2;
  RunCase third_row = {"a page row and two pages from the third row", kGreen, 0x00FFFFFF, kBw + 2};
  third_row.first = 2 * kBw;
  RunCase gap = {"a page row and three pages passing over the first of the next", kBlue, 0x00FFFFFF, kBw + 3};
  gap.first = 1;
  gap.passed_over = kBw;
  return {second_row, third_row, gap};
}

} // namespace

TEST_F(ShuffleRunsVK, PageByPageSeriesLeavesThePagesItDoesNotDraw)
{
  // The draws step past a page: the kept draw must not be drawn over it.
  RunCase gap = {"six pages passing over the fourth", kRed, 0x00FFFFFF, 6};
  gap.passed_over = 3;
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    SCOPED_TRACE(gap.name + (inside ? ", texture inside targets" : ""));
    ExpectSameOutcome(PageByPageRun(gap));
  }
  // Series further into the buffer, whose 8-bit views are found inside the buffer's target.
  options.UserHacks_TextureInsideRt = 1;
  for (const RunCase& c : OffsetRunCases())
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(PageByPageRun(c));
  }
}

// Without looking for textures inside targets, a series that starts after the buffer's first page
// gets a target of its own at that page: its 8-bit view, first read from local memory, is then
// read from that target through the palette, and the pages the series drew reach local memory and
// the buffer's target.
TEST_F(ShuffleRunsVK, PageByPageSeriesFromInsideTheBufferWithWholeTargetsMatchesTheSoftwareRenderer)
{
  options.UserHacks_TextureInsideRt = 0;
  for (const RunCase& c : OffsetRunCases())
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(PageByPageRun(c));
  }
}

TEST_F(ShuffleRunsVK, PageByPageSeriesReadingTheNextPageMatchesTheSoftwareRenderer)
{
  const RunCase cases[] = {
    // Nine pages of the first row, each reading the page after it.
    {"red into alpha", kRed, 0x00FFFFFF, 9, 128},
    {"blue into alpha", kBlue, 0x00FFFFFF, 9, 128},
  };
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const RunCase& c : cases)
    {
      SCOPED_TRACE(c.name + (inside ? ", texture inside targets" : ""));
      ExpectSameOutcome(PageByPageRun(c));
    }
  }
}

TEST_F(ShuffleRunsVK, ViewShuffleOverOnePageRowLeavesTheRowsBelowToTheNext32BitDraw)
{
  // The 32-bit draw after the series reads the buffer as 32-bit pixels again: the rows the series
  // did not draw keep what the device drew there, nothing squeezed or loaded from local memory.
  // The series' own page row is left out: its 8-bit reads into the 16-bit view are not what this
  // scene is about.
  constexpr size_t kPageBytes = 8192;
  struct Case
  {
    const char* name;
    uint32_t fbmsk;
  };
  const Case cases[] = {
    // The high byte of every 16-bit pixel kept: the alpha bytes of the 32-bit pixels are not
    // written.
    {"alpha kept", 0x80F8C000},
    // Red and the low green bits kept: the 16-bit alpha bit is written.
    {"alpha written", 0x00003FFF},
  };
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.name) + (inside ? ", texture inside targets" : ", whole targets"));
      ExpectSameMemoryOutside(ViewShuffleOverFirstRow(c.fbmsk), kFrameBp * 256,
                              kFrameBp * 256 + kBw * kPageBytes);
    }
  }
}

TEST_F(ShuffleRunsVK, SeriesOverThreePagesLeavesThePagesAfterIt)
{
  // The draw that ends the series keeps every register but the frame page and draws no texture:
  // it is none of the series' pages.
  RunCase untextured_end = {"ended by an untextured draw of its set-up", kRed, 0x00FFFFFF, 3};
  untextured_end.untextured_end = true;
  // Two draws per page, its top half and then its bottom half: the series is not one draw per
  // page.
  RunCase halves = {"each page in two draws", kRed, 0x00FFFFFF, 3};
  halves.halves = true;
  for (const uint8_t inside : {0, 1})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const RunCase& c : {untextured_end, halves})
    {
      SCOPED_TRACE(c.name + (inside ? ", texture inside targets" : ""));
      ExpectSameOutcome(PageByPageRun(c));
    }
  }
}
