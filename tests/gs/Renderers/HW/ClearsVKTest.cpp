// Constant clears on the hardware renderer over the processor's Vulkan driver: done in local
// memory, queued on the device or drawn, merged across a frame and a depth buffer, and gathered
// from tall one-page strips, local memory and the picture equal the software renderer's, which
// draws every clear as it comes.
#include "gs/GSDrawHelpers.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kZbp = 150;

constexpr uint64_t ZAlways = 1u << 16 | 1u << 17;

constexpr uint64_t Zbuf(uint32_t zbp, uint32_t psm, bool zmsk)
{
  return zbp | uint64_t{psm & 0xF} << 24 | uint64_t{zmsk} << 32;
}

// One constant sprite with the buffers it writes.
struct Fill
{
  uint64_t frame;
  uint64_t zbuf;
  uint64_t test;
  int32_t x0, y0, x1, y1;
  uint32_t rgba;
  uint32_t z = 0;
};

struct ClearCase
{
  std::string name;
  uint32_t display_psm;
  std::vector<Fill> fills;
  uint32_t depth_psm = 0; // a depth buffer at kZbp filled with random values first
};

const uint64_t kNoDepth = Zbuf(0x1F0, GSPsm::Z_32, true);

RendererRun ClearRun(const ClearCase& c)
{
  RendererRun run;
  GSPrivilegedRegs& regs = run.regs;
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{223} << 44;
  regs.DISPFB1 = uint64_t{kBw} << 9 | uint64_t{c.display_psm} << 15;
  regs.PMODE = 1 | 1 << 2 | 1 << 5 | 0x80 << 8;

  // Random memory under everything the fills touch, so that kept bits show.
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, 640, 448, RandomBytes(size_t{640} * 448 * 4, 5));
  if (c.depth_psm != 0)
  {
    const size_t bytes = c.depth_psm == GSPsm::Z_16 ? 2 : c.depth_psm == GSPsm::Z_24 ? 3 : 4;
    AppendUpload(field, kZbp * 32, kBw, c.depth_psm, 0, 0, 640, 448, RandomBytes(size_t{640} * 448 * bytes, 7));
  }
  field.Writes({{kScissor1, Scissor(0, 2047, 0, 2047)}, {kXyoffset1, 0}});
  for (const Fill& f : c.fills)
  {
    field.Writes({{kFrame1, f.frame},
                  {kZbuf1, f.zbuf},
                  {kTest1, f.test},
                  {kPrim, kSprite},
                  {kRgbaq, f.rgba | uint64_t{0x3F800000} << 32},
                  {kXyz2, XyzReg(Px(f.x0), Px(f.y0), f.z)},
                  {kXyz2, XyzReg(Px(f.x1), Px(f.y1), f.z)}});
  }
  // A small draw into the displayed buffer, as a game draws after its clears: the picture of a
  // buffer only cleared in memory is not shown before something is drawn into it. Its alpha is 0,
  // which reads the same from a target that holds alpha doubled.
  field.Writes({{kFrame1, Frame(0, kBw, c.display_psm)},
                {kZbuf1, kNoDepth},
                {kTest1, 0},
                {kPrim, kSprite},
                {kRgbaq, 0x00C0A080 | uint64_t{0x3F800000} << 32},
                {kXyz2, uint64_t{600 * 16} | uint64_t{200 * 16} << 16},
                {kXyz2, uint64_t{608 * 16} | uint64_t{208 * 16} << 16}});
  run.fields = {field};
  return run;
}

ClearCase Single(const std::string& name, uint32_t psm, uint32_t fbmsk, uint32_t rgba,
                 GSRect r = {0, 0, 640, 448})
{
  return {name, psm, {{Frame(0, kBw, psm, fbmsk), kNoDepth, 0, r.left, r.top, r.right, r.bottom, rgba}}};
}

// Frame at page 0 and a depth buffer after it, cleared by one draw with depth always written.
ClearCase WithDepth(const std::string& name, uint32_t zpsm, uint32_t rgba, uint32_t z)
{
  return {name, GSPsm::C_32, {{Frame(0, kBw, GSPsm::C_32), Zbuf(kZbp, zpsm, false), ZAlways, 0, 0, 640, 448, rgba, z}},
          zpsm};
}

class ClearsVK : public RendererDifferentialTest
{
protected:
  void ExpectSameOutcomes(const std::vector<ClearCase>& cases)
  {
    for (const ClearCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      ExpectSameOutcome(ClearRun(c));
    }
  }
};

} // namespace

TEST_F(ClearsVK, FullAndPartialClearsOfEveryFormatMatchTheSoftwareRenderer)
{
  ExpectSameOutcomes({
    Single("C32 black, done in memory", GSPsm::C_32, 0, 0),
    Single("C32 colour, cleared on the device", GSPsm::C_32, 0, 0x80402010),
    Single("C32 alpha kept by FBMSK", GSPsm::C_32, 0xFF000000, 0x7F405060),
    Single("C32 black, alpha kept by FBMSK", GSPsm::C_32, 0xFF000000, 0),
    Single("C32 half the channels masked", GSPsm::C_32, 0x00FF00FF, 0x91223344),
    Single("C24 colour", GSPsm::C_24, 0, 0x12345678),
    Single("C24 black", GSPsm::C_24, 0, 0),
    Single("C16 colour", GSPsm::C_16, 0, 0x80F8A818),
    Single("C16 black", GSPsm::C_16, 0, 0),
    Single("C16 mask bits without a place mask nothing", GSPsm::C_16, 0x00070707, 0),
    Single("C16 partly masked", GSPsm::C_16, 0x8000F800, 0),
    Single("C32 rectangle off the page grid", GSPsm::C_32, 0, 0, {16, 16, 300, 200}),
    Single("C32 rows ending one line short of a page", GSPsm::C_32, 0, 0, {0, 0, 640, 191}),
    WithDepth("Z32 and black", GSPsm::Z_32, 0, 0),
    WithDepth("Z32 value and colour", GSPsm::Z_32, 0x80102030, 0x00ABCDEF),
    WithDepth("Z24 and black", GSPsm::Z_24, 0, 0),
    WithDepth("Z24 value", GSPsm::Z_24, 0, 0x00123456),
    WithDepth("Z16 and black", GSPsm::Z_16, 0, 0),
    WithDepth("Z16 value", GSPsm::Z_16, 0, 0x1234),
  });
}

TEST_F(ClearsVK, MergedFrameAndDepthClearsMatchTheSoftwareRenderer)
{
  ExpectSameOutcomes({
    // Depth at the page after a one-page-wide frame, one page-wide sprite writing 0 to both.
    {"adjacent pages", GSPsm::C_32,
     {{Frame(0, 1, GSPsm::C_32), Zbuf(1, GSPsm::Z_32, false), ZAlways, 0, 0, 64, 32, 0, 0}}},
    // Rows 0-191 of a 640-wide frame and a depth buffer holding the next 192 rows.
    {"depth buffer spanned by the frame", GSPsm::C_32,
     {{Frame(0, kBw, GSPsm::C_32), Zbuf(60, GSPsm::Z_32, false), ZAlways, 0, 0, 640, 192, 0, 0}}},
  });
}

TEST_F(ClearsVK, TallOnePageStripsMatchTheSoftwareRenderer)
{
  ExpectSameOutcomes({
    {"one 2048-line black strip", GSPsm::C_32,
     {{Frame(0, 1, GSPsm::C_32), kNoDepth, 0, 0, 0, 64, 2048, 0}}},
    {"one 2048-line coloured strip", GSPsm::C_32,
     {{Frame(0, 1, GSPsm::C_32), kNoDepth, 0, 0, 0, 64, 2048, 0x80336699}}},
  });
}
