#include "GSStateFixture.h"

#include "vemux/GS/GSPsm.h"

#include <bit>

namespace {

uint64_t Smode1(uint32_t cmod, uint32_t lc)
{
  return uint64_t{lc} << 3 | uint64_t{cmod} << 13;
}

uint64_t Display(uint32_t dx, uint32_t dy, uint32_t magh, uint32_t magv, uint32_t dw, uint32_t dh)
{
  return dx | uint64_t{dy} << 12 | uint64_t{magh} << 23 | uint64_t{magv} << 27 | uint64_t{dw} << 32 |
         uint64_t{dh} << 44;
}

uint64_t Dispfb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx = 0, uint32_t dby = 0)
{
  return fbp | uint64_t{fbw} << 9 | uint64_t{psm} << 15 | uint64_t{dbx} << 32 | uint64_t{dby} << 43;
}

} // namespace

using DisplayCircuits = GSStateTest;

TEST_F(DisplayCircuits, VideoModeAndFieldRateFromTheSyncRegisters)
{
  const float ntsc_rate = std::bit_cast<float>(0x426FC29Eu);
  struct Case
  {
    uint64_t smode1, smode2, syncv;
    GSDisplayMode mode;
    float rate;
    bool alternate;
  };
  const Case cases[] = {
    {Smode1(2, 4), 1, 1, GSDisplayMode::NTSC, ntsc_rate, true},
    {Smode1(3, 4), 0, 0, GSDisplayMode::PAL, 50.0f, false},
    {Smode1(1, 4), 0, 1, GSDisplayMode::Unknown, 0.0f, true},
    {Smode1(0, 0x16), 1, 1, GSDisplayMode::I1080, 60.0f, false},
    {Smode1(0, 0x16), 0, 0, GSDisplayMode::P720, 60.0f, false},
    {Smode1(0, 0x20), 0, 0, GSDisplayMode::P480, ntsc_rate, false},
    {Smode1(0, 0x20), 1, 0, GSDisplayMode::VESA, 0.0f, false},
    {Smode1(0, 0x10), 0, 0, GSDisplayMode::VESA, 0.0f, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.smode1 << " " << c.smode2);
    privileged_.SMODE1 = c.smode1;
    privileged_.SMODE2 = c.smode2;
    privileged_.SYNCV = c.syncv;
    EXPECT_EQ(gs->DetectVideoMode(), c.mode);
    EXPECT_EQ(gs->FieldRateHz(), c.rate);
    EXPECT_EQ(gs->FieldsAlternate(), c.alternate);
  }
}

TEST_F(DisplayCircuits, CircuitRegistersDecodeIntoReadAndOutputAreas)
{
  struct Case
  {
    const char* name;
    GSDisplayMode mode;
    uint64_t smode2;
    bool alternate, pcrtc_offsets;
    uint64_t display, dispfb;
    bool enabled;
    GSRect read, output;
    int32_t magnification_x;
  };
  const Case cases[] = {
    {"NTSC 640 wide", GSDisplayMode::NTSC, 0, false, false, Display(636, 50, 3, 0, 2559, 447), Dispfb(5, 10, 0), true,
     {0, 0, 640, 448}, {0, 0, 640, 448}, 4},
    {"NTSC field frames halve the height", GSDisplayMode::NTSC, 3, false, false, Display(636, 50, 3, 0, 2559, 447),
     Dispfb(5, 10, 0), true, {0, 0, 640, 224}, {0, 0, 640, 224}, 4},
    {"progressive alternate fields double the output", GSDisplayMode::NTSC, 0, true, false,
     Display(636, 50, 3, 1, 2559, 447), Dispfb(5, 10, 0), true, {0, 0, 640, 224}, {0, 0, 640, 448}, 4},
    {"magnified read", GSDisplayMode::PAL, 0, false, false, Display(0, 0, 7, 0, 2559, 511), Dispfb(0, 5, 0), true,
     {0, 0, 320, 512}, {0, 0, 320, 512}, 8},
    {"offsets from the registers", GSDisplayMode::NTSC, 0, false, true, Display(0, 0, 7, 0, 2559, 223),
     Dispfb(0, 5, 0), true, {0, 0, 320, 224}, {0, 0, 640, 224}, 8},
    {"720p one clock a pixel", GSDisplayMode::P720, 0, false, false, Display(0, 0, 0, 0, 1279, 719), Dispfb(0, 20, 0),
     true, {0, 0, 1280, 720}, {0, 0, 1280, 720}, 1},
    {"no size and no width switches it off", GSDisplayMode::NTSC, 0, false, false, Display(10, 10, 0, 1, 0, 0),
     Dispfb(3, 0, 0), false, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.pcrtc_offsets = c.pcrtc_offsets;
    GSDisplayCircuits d = {};
    d.SetVideoMode(c.mode);
    d.SetEnables(3, c.smode2, c.alternate);
    d.SetCircuitRegisters(0, c.display, c.dispfb);
    const GSDisplayCircuit& k = d.circuit[0];
    EXPECT_EQ(k.enabled != 0, c.enabled);
    EXPECT_EQ(k.fbp, GSRegDISPFB{.U64 = c.dispfb}.FBP);
    EXPECT_EQ(k.read_rect.right, c.read.right);
    EXPECT_EQ(k.read_rect.bottom, c.read.bottom);
    EXPECT_EQ(k.output_rect.right, c.output.right);
    EXPECT_EQ(k.output_rect.bottom, c.output.bottom);
    EXPECT_EQ(k.magnification[0], c.magnification_x);
  }
}

TEST_F(DisplayCircuits, RefreshTakesBothCircuitsFromTheRegisters)
{
  privileged_.SMODE1 = Smode1(2, 4);
  privileged_.SMODE2 = 1;
  privileged_.PMODE = 2;
  privileged_.DISPLAY2 = Display(652, 36, 3, 0, 2559, 447);
  privileged_.DISPFB2 = Dispfb(0x70, 10, GSPsm::C_16, 3, 600);
  gs->RefreshDisplayCircuits();
  const GSDisplayCircuits& d = gs->display;
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.interlaced, 1u);
  EXPECT_FALSE(d.circuit[0].enabled);
  EXPECT_TRUE(d.circuit[1].enabled);
  EXPECT_EQ(d.circuit[1].dx, 652);
  EXPECT_EQ(d.circuit[1].dy, 36);
  EXPECT_EQ(d.circuit[1].framebuffer_offset[0], 3);
  EXPECT_EQ(d.circuit[1].framebuffer_offset[1], 600);
  EXPECT_EQ(d.SourceBitsPerPixel(), 16);

  privileged_.PMODE = 0;
  gs->RefreshDisplayCircuits();
  EXPECT_EQ(gs->display.SourceBitsPerPixel(), 32);
}

TEST_F(DisplayCircuits, CircuitsReadingOneBufferShareTheirSource)
{
  struct Case
  {
    uint64_t dispfb2;
    bool same;
  };
  const Case cases[] = {
    {Dispfb(5, 10, GSPsm::C_32), true},
    {Dispfb(5, 10, GSPsm::C_24), true},
    {Dispfb(6, 10, GSPsm::C_32), false},
    {Dispfb(5, 10, GSPsm::C_16), false},
  };
  for (const Case& c : cases)
  {
    GSDisplayCircuits d = {};
    d.SetVideoMode(GSDisplayMode::NTSC);
    d.SetEnables(3, 0, false);
    d.SetCircuitRegisters(0, Display(636, 50, 3, 0, 2559, 447), Dispfb(5, 10, GSPsm::C_32));
    d.SetCircuitRegisters(1, Display(636, 50, 3, 0, 2559, 447), c.dispfb2);
    d.CheckSameSource();
    EXPECT_EQ(d.SharesSource(), c.same);
  }
}

TEST_F(DisplayCircuits, OutputResolutionIsTheUnionOfTheCircuits)
{
  GSDisplayCircuits d = {};
  d.SetVideoMode(GSDisplayMode::NTSC);
  d.SetEnables(3, 1, false);
  d.SetCircuitRegisters(0, Display(636, 50, 3, 0, 2559, 447), Dispfb(0, 10, 0));
  d.SetCircuitRegisters(1, Display(636, 50, 3, 0, 2047, 200), Dispfb(0, 10, 0));
  const GSDisplaySize size = d.OutputResolution();
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 448);
  g_gs_active_options.pcrtc_offsets = true;
  EXPECT_EQ(d.OutputResolution().height, 448);  // the mode's area, doubled for interlace
}
