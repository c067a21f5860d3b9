// Blended, alpha-tested and destination-alpha-tested draws on the hardware renderer over the
// processor's Vulkan driver, compared with the software renderer cell by cell: each run draws a
// grid of small cells, one equation or test per cell, each of two sprites over a random
// background, and every cell's frame (and depth) memory and picture must match within the
// tolerance that cell is named with.
#include "gs/GSReference.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kBlendZbp = 0x100;
constexpr int32_t kCell = 24, kPitch = kCell + 2, kColumns = 24;

// One cell: two sprites drawn with these registers.
struct Cell
{
  std::string name;
  uint64_t alpha = 0;
  uint64_t test = 0;
  bool blend = true;
  uint32_t fba = 0;
};

struct CellSetup
{
  std::string name;
  uint32_t frame_psm = GSPsm::C_32;
  bool colclamp = true;
  bool pabe = false;
  // The background's alpha bytes keep only these bits (0x80: alpha 0 or 0x80).
  uint8_t background_alpha_mask = 0xFF;
  uint32_t source_alpha[2] = {0x40, 0x60};
  // The two sprites of a cell overlap; otherwise they lie side by side.
  bool overlap = true;
  bool depth = false; // a Z32 buffer of zeros, written by the cells that test depth
  uint8_t level = 5;
  bool no_barriers = false;   // texture barriers off
  bool no_fetch = false;      // framebuffer fetch off
  uint32_t fbmsk = 0;
};

GSRect CellRect(size_t i)
{
  const int32_t x = 4 + static_cast<int32_t>(i % kColumns) * kPitch;
  const int32_t y = 4 + static_cast<int32_t>(i / kColumns) * kPitch;
  return {x, y, x + kCell, y + kCell};
}

void AppendBlendSprite(std::vector<std::pair<uint8_t, uint64_t>>& writes, const GSRect& r, uint32_t rgba, uint32_t z)
{
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  for (const auto& [x, y] : {std::pair{r.left, r.top}, std::pair{r.right, r.bottom}})
  {
    writes.push_back({kRgbaq, rgba | q});
    writes.push_back({kXyz2, static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 16 | uint64_t{z} << 32});
  }
}

RendererRun CellsRun(const CellSetup& setup, const std::vector<Cell>& cells)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, setup.frame_psm, kHeight);

  GifStream field;
  const uint32_t bpp = BytesPerPixel(setup.frame_psm);
  std::vector<uint8_t> background = RandomBytes(size_t{kWidth} * kHeight * bpp, 17);
  for (size_t i = 3; bpp == 4 && i < background.size(); i += 4)
    background[i] &= setup.background_alpha_mask;
  AppendUpload(field, 0, kBw, setup.frame_psm, 0, 0, kWidth, kHeight, background);
  if (setup.depth)
    AppendUpload(field, kBlendZbp * 32, kBw, GSPsm::Z_32, 0, 0, kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4));
  field.Writes({{kFrame1, Frame(0, kBw, setup.frame_psm, setup.fbmsk)},
                {kZbuf1, kBlendZbp | (setup.depth ? 0 : uint64_t{1} << 32)},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, 0},
                {kColclamp, setup.colclamp ? 1u : 0u},
                {kPabe, setup.pabe ? 1u : 0u},
                {kDthe, 0}});
  // The last cell first: the frame target takes the whole grid's size at once.
  for (size_t n = cells.size(); n-- > 0;)
  {
    const Cell& c = cells[n];
    const GSRect r = CellRect(n);
    std::vector<std::pair<uint8_t, uint64_t>> writes = {
      {kAlpha1, c.alpha}, {kTest1, c.test}, {kFba1, c.fba}, {kPrim, kSprite | (c.blend ? kAbe : 0)}};
    const uint32_t a0 = setup.source_alpha[0] << 24, a1 = setup.source_alpha[1] << 24;
    AppendBlendSprite(writes, {r.left, r.top, r.left + 16, r.top + 16}, a0 | 0x30C060, 0x4000);
    const GSRect second = setup.overlap ? GSRect{r.left + 8, r.top + 8, r.right, r.bottom}
                                        : GSRect{r.left + 16, r.top + 8, r.right, r.bottom};
    AppendBlendSprite(writes, second, a1 | 0xA04010, 0x5000);
    field.Writes(writes);
  }
  run.fields = {field};
  return run;
}

uint64_t Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix)
{
  return a | b << 2 | c << 4 | d << 6 | uint64_t{fix} << 32;
}

// Every (A, B, C, D) selection, named as the equation.
std::vector<Cell> EquationCells(uint32_t fix)
{
  static const char* const kColour[] = {"Cs", "Cd", "0"};
  static const char* const kFactor[] = {"As", "Ad", "FIX"};
  std::vector<Cell> cells;
  for (uint32_t i = 0; i < 81; i++)
  {
    const uint32_t a = i / 27, b = i / 9 % 3, c = i / 3 % 3, d = i % 3;
    cells.push_back({std::string("(") + kColour[a] + " - " + kColour[b] + ") x " + kFactor[c] + " + " + kColour[d],
                     Alpha(a, b, c, d, fix)});
  }
  return cells;
}

// The components of a frame pixel as stored: four bytes, or the four fields of a 16-bit pixel.
std::array<int, 4> Components(uint32_t psm, uint32_t v)
{
  if (psm == GSPsm::C_16)
    return {int(v & 31), int((v >> 5) & 31), int((v >> 10) & 31), int((v >> 15) & 1)};
  return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), psm == GSPsm::C_24 ? 0 : int(v >> 24)};
}

class BlendAlphaVK : public RendererDifferentialTest
{
protected:
  // tolerance(i): the largest difference per component allowed in cell i; negative leaves the
  // cell out.
  void ExpectCells(const CellSetup& s, const std::vector<Cell>& cells, const std::function<int(size_t)>& tolerance)
  {
    SCOPED_TRACE(s.name);
    options.accurate_blending_unit = s.level;
    options.OverrideTextureBarriers = s.no_barriers ? 0 : -1;
    options.DisableFramebufferFetch = s.no_fetch;
    RendererOutcome sw, hw;
    ASSERT_NO_FATAL_FAILURE(RunBoth(CellsRun(s, cells), &sw, &hw));

    std::ostringstream report;
    int failed = 0;
    for (size_t i = 0; i < cells.size(); i++)
    {
      const int tol = tolerance(i);
      if (tol < 0)
        continue;
      const GSRect r = CellRect(i);
      int worst = 0;
      std::string where;
      const auto note = [&](int d, const char* what, int x, int y) {
        if (d > worst)
        {
          worst = d;
          where = std::string(what) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      };
      for (int y = r.top; y < r.bottom; y++)
      {
        for (int x = r.left; x < r.right; x++)
        {
          const auto a = Components(s.frame_psm, gsref::ReadPixel(sw.memory.data(), s.frame_psm, x, y, 0, kBw));
          const auto b = Components(s.frame_psm, gsref::ReadPixel(hw.memory.data(), s.frame_psm, x, y, 0, kBw));
          for (int c = 0; c < 4; c++)
            note(std::abs(a[c] - b[c]), "memory", x, y);
          if (s.depth)
          {
            const uint32_t za = gsref::ReadPixel(sw.memory.data(), GSPsm::Z_32, x, y, kBlendZbp * 32, kBw);
            const uint32_t zb = gsref::ReadPixel(hw.memory.data(), GSPsm::Z_32, x, y, kBlendZbp * 32, kBw);
            note(za != zb ? 255 : 0, "depth", x, y);
          }
          const uint32_t pa = sw.pixels[y * sw.width + x], pb = hw.pixels[y * hw.width + x];
          for (int c = 0; c < 3; c++)
            note(std::abs(int((pa >> (8 * c)) & 0xFF) - int((pb >> (8 * c)) & 0xFF)), "picture", x, y);
        }
      }
      if (worst > tol && failed++ < 8)
        report << "\n  cell " << i << " " << cells[i].name << ": " << where << " differs by " << worst;
    }
    EXPECT_EQ(failed, 0) << report.str();
  }
};

constexpr int Exact(size_t)
{
  return 0;
}

} // namespace

// At the highest accuracy the shader blends whatever the device cannot, so every equation is
// exact; under wrapping, the equations the device blends into the colour-clip target are within
// one step (the device rounds where the GS truncates).
TEST_F(BlendAlphaVK, EveryEquationMatchesAtTheHighestAccuracy)
{
  struct Case
  {
    CellSetup setup;
    int tolerance;
  };
  const Case cases[] = {
    {{"C32, alpha below one"}, 0},
    {{"C32, alpha above one", GSPsm::C_32, true, false, 0xFF, {0xA0, 0xC0}}, 0},
    {{"C32, background alpha up to one", GSPsm::C_32, true, false, 0x80}, 0},
    {{"C32, PABE with alpha across one", GSPsm::C_32, true, true, 0xFF, {0x40, 0xC0}}, 0},
    {{"C24", GSPsm::C_24}, 0},
    {{"C16", GSPsm::C_16}, 0},
    // Frame masks splitting channels: the shader keeps the masked bits of what it blends.
    {{.name = "C32, partial frame mask", .fbmsk = 0x0F3CF0C3}, 0},
    {{.name = "C16, partial frame mask", .frame_psm = GSPsm::C_16, .fbmsk = 0x80C01838}, 0},
    {{"C32 wrapping", GSPsm::C_32, false}, 1},
    {{"C32 wrapping, alpha above one", GSPsm::C_32, false, false, 0xFF, {0x90, 0xFF}}, 1},
    {{"C32 wrapping, PABE", GSPsm::C_32, false, true, 0xFF, {0x40, 0xC0}}, 1},
  };
  for (const Case& c : cases)
  {
    for (const uint32_t fix : {0x00u, 0x80u, 0xFFu})
    {
      CellSetup s = c.setup;
      s.name += ", FIX " + std::to_string(fix);
      ExpectCells(s, EquationCells(fix), [&](size_t) { return c.tolerance; });
    }
  }
}

// Without texture barriers and framebuffer fetch the shader reads a copy of the target and the
// device takes extra blend passes; cells whose sprites do not overlap still match exactly.
TEST_F(BlendAlphaVK, EveryEquationMatchesWithBarriersAndFetchMasked)
{
  for (const uint32_t fix : {0x00u, 0x80u, 0xFFu})
  {
    CellSetup s{"no barriers, FIX " + std::to_string(fix)};
    s.overlap = false;
    s.no_barriers = s.no_fetch = true;
    ExpectCells(s, EquationCells(fix), Exact);
    // With PABE the device cannot leave out the blend per pixel where it subtracts the shader's
    // output from Cd; those cells need the target read in the shader, which needs barriers.
    s.name = "no barriers, PABE, FIX " + std::to_string(fix);
    s.pabe = true;
    s.source_alpha[1] = 0x90;
    ExpectCells(s, EquationCells(fix), [](size_t i) {
      const size_t a = i / 27, b = i / 9 % 3, d = i % 3;
      return b == 0 && a != 0 && d != 0 ? -1 : 0;
    });
    s.pabe = false;
    s.source_alpha[1] = 0x60;
    s.name = "no framebuffer fetch, overlapping, FIX " + std::to_string(fix);
    s.overlap = true;
    s.no_barriers = false;
    ExpectCells(s, EquationCells(fix), Exact);
  }
}

// At the lowest accuracy the device blends alone with the table's factors: within two steps (the
// driver blends with 8-bit factors), except the equations the table marks as beyond the device,
// which are left out.
TEST_F(BlendAlphaVK, DeviceBlendingAtTheLowestAccuracy)
{
  // The entries flagged as needing the shader: (Cs - Cd) and (Cd - Cs) with a factor above one.
  const auto beyond_device = [](size_t i) {
    return i == 9 || i == 12 || i == 15 || i == 21 || i == 28 || i == 31 || i == 34;
  };
  for (const uint32_t fix : {0x40u, 0x80u})
  {
    CellSetup s{"accuracy 0, FIX " + std::to_string(fix)};
    s.level = 0;
    s.background_alpha_mask = 0x80;
    ExpectCells(s, EquationCells(fix), [&](size_t i) { return beyond_device(i) ? -1 : 2; });
  }
}

namespace {

constexpr uint64_t kZtestGequal = uint64_t{1} << 16 | uint64_t{2} << 17;

uint64_t AlphaTest(uint32_t atst, uint32_t aref, uint32_t afail)
{
  return 1 | uint64_t{atst} << 1 | uint64_t{aref} << 4 | uint64_t{afail} << 12;
}

// Every ATST with every AFAIL, the reference between the two sprites' alphas, over a depth test
// that passes and writes.
std::vector<Cell> AlphaTestCells(bool blend)
{
  static const char* const kTests[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GEQUAL", "GREATER", "NOTEQUAL"};
  static const char* const kFails[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY"};
  std::vector<Cell> cells;
  for (uint32_t atst = 0; atst < 8; atst++)
  {
    for (uint32_t afail = 0; afail < 4; afail++)
    {
      // EQUAL and NOTEQUAL compare with the second sprite's alpha exactly.
      const uint32_t aref = atst == 4 || atst == 7 ? 0x60 : 0x50;
      cells.push_back({std::string(kTests[atst]) + " " + kFails[afail], Alpha(0, 1, 0, 1, 0),
                       AlphaTest(atst, aref, afail) | kZtestGequal, blend});
    }
  }
  return cells;
}

// The destination alpha test in both modes, alone, under blending, with an alpha test whose
// failing pixels still write colour, and with FBA.
std::vector<Cell> DestinationAlphaCells()
{
  std::vector<Cell> cells;
  for (uint32_t datm : {1u, 0u})
  {
    const uint64_t date = uint64_t{1} << 14 | uint64_t{datm} << 15 | kZtestAlways;
    const std::string mode = "DATM " + std::to_string(datm);
    cells.push_back({mode, 0, date, false});
    cells.push_back({mode + ", blended", Alpha(0, 1, 0, 1, 0), date, true});
    cells.push_back({mode + ", Ad blend", Alpha(0, 1, 1, 1, 0), date, true});
    cells.push_back({mode + ", alpha test FB_ONLY", 0, date | AlphaTest(5, 0x50, 1), false});
    cells.push_back({mode + ", alpha test RGB_ONLY", 0, date | AlphaTest(5, 0x50, 3), false});
    cells.push_back({mode + ", FBA", 0, date, false, 1});
    cells.push_back({mode + ", blended, FBA", Alpha(0, 1, 0, 1, 0), date, true, 1});
  }
  return cells;
}

} // namespace

// Each alpha test and fail mode with depth writes, by one shader pass or by a second pass for
// the failing pixels, with and without blending, on each frame format and with the device's
// barrier and fetch bits masked: frame, depth and picture equal the software renderer's. A second
// pass draws the failing pixels after the passing ones, so blended sprites that overlap keep
// their order only when the test runs in one pass ("HWAccurateAlphaTest").
TEST_F(BlendAlphaVK, EveryAlphaTestAndFailModeMatches)
{
  struct Case
  {
    CellSetup setup;
    bool accurate;
    int blended_tolerance;
  };
  Case cases[] = {{{"C32"}, false, 0},
                  {{"C32, no framebuffer fetch"}, false, 0},
                  {{"C32, no barriers"}, false, 1},
                  {{"C24", GSPsm::C_24}, false, 0},
                  {{"C16", GSPsm::C_16}, false, 0},
                  {{"C32, accurate alpha test"}, true, 0},
                  {{"C32, accurate alpha test, no framebuffer fetch"}, true, 0}};
  cases[1].setup.no_fetch = cases[6].setup.no_fetch = true;
  // Without barriers the device blends the split part: within one step.
  cases[2].setup.no_barriers = cases[2].setup.no_fetch = true;
  for (Case& c : cases)
  {
    options.HWAccurateAlphaTest = c.accurate;
    CellSetup s = c.setup;
    s.depth = true;
    s.name = c.setup.name + ", opaque";
    ExpectCells(s, AlphaTestCells(false), Exact);
    s.name = c.setup.name + ", blended";
    s.overlap = c.accurate;
    ExpectCells(s, AlphaTestCells(true), [&](size_t) { return c.blended_tolerance; });
  }
}

// The destination alpha test over a background whose alpha bit varies from pixel to pixel, by
// each method the device offers: the shader reading the frame (with framebuffer fetch or
// barriers), the stencil methods and primitive tracking (without them).
TEST_F(BlendAlphaVK, DestinationAlphaTestMatchesByEachMethod)
{
  CellSetup setups[] = {{"framebuffer fetch"}, {"barriers"}, {"no barriers"}};
  setups[1].no_fetch = true;
  // Without barriers the shader reads a copy taken before the draw, which overlapping sprites
  // would outdate.
  setups[2].no_barriers = setups[2].no_fetch = true;
  setups[2].overlap = false;
  for (CellSetup& s : setups)
  {
    ExpectCells(s, DestinationAlphaCells(), Exact);
    s.name += ", source alpha above one";
    s.source_alpha[0] = 0x90;
    s.source_alpha[1] = 0xC0;
    ExpectCells(s, DestinationAlphaCells(), Exact);
  }
}
