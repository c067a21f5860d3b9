// The renderer's end of field on a recording device: the order of its steps, duplicate skipping,
// presentation with device loss, and the dumps it writes.
#include "RendererFixture.h"

#include "gs/GSScratchDirectory.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/IgnoredAssertions.h"

#include <algorithm>
#include <cstdio>

namespace {

using RendererEndOfField = RendererTest;

const std::vector<std::string> kFieldSteps = {
  "MergeCircuits", "BeginPresent", "PresentRectToDisplay", "RenderFullscreenUI", "DrawOnScreenDisplay",
  "EndPresent",    "BeginUiFrame", "SkipUiFrame",          "AccumulateGPUTime",  "UpdatePerformanceStats"};

} // namespace

TEST_F(RendererEndOfField, PresentedFieldComposesPresentsThenDrawsTheUi)
{
  device.window().surface_width = 1280;
  device.window().surface_height = 720;
  g_gs_active_options.TVShader = 3;
  picture().circuit[0].texture = PatternTexture(640, 448);
  const uint64_t draws = g_gs_draw_number;

  VSync();

  EXPECT_EQ(Sequence(kFieldSteps),
            (std::vector<std::string>{"MergeCircuits", "BeginPresent", "PresentRectToDisplay", "RenderFullscreenUI",
                                      "DrawOnScreenDisplay", "EndPresent", "BeginUiFrame", "AccumulateGPUTime",
                                      "UpdatePerformanceStats"}));
  EXPECT_EQ(g_gs_draw_number, draws + 1) << "a field with a picture counts as a draw";
  EXPECT_EQ(renderer().GetLastInternalSize().width, 640);
  EXPECT_EQ(renderer().GetLastInternalSize().height, 448);
  const std::vector<RecordingDevice::Call> presents = device.CallsOf("PresentRectToDisplay");
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].src, device.GetCurrentOutput());
  EXPECT_EQ(presents[0].dst, nullptr);
  // 4:3 in a 16:9 window.
  EXPECT_EQ(presents[0].dst_rect, (GSRectF{160, 0, 1120, 720}));
  EXPECT_EQ(presents[0].src_rect, (GSRectF{0, 0, 1, 1}));
  EXPECT_EQ(presents[0].shader, 3);
  EXPECT_TRUE(presents[0].linear);
  ASSERT_EQ(links.updates.size(), 1u);
  EXPECT_FALSE(links.updates[0].skipped_present);
  EXPECT_TRUE(renderer().NothingChangedSinceVSync());
  g_gs_transfer_number++;
  EXPECT_FALSE(renderer().NothingChangedSinceVSync());
}

TEST_F(RendererEndOfField, RepresentingShowsTheLastOutputAgain)
{
  picture().circuit[0].texture = PatternTexture(640, 448);
  VSync();
  GSTexture* output = device.GetCurrentOutput();
  device.ClearCalls();
  renderer().RepresentLastFrame();
  EXPECT_EQ(Sequence(kFieldSteps),
            (std::vector<std::string>{"BeginPresent", "PresentRectToDisplay", "RenderFullscreenUI",
                                      "DrawOnScreenDisplay", "EndPresent", "BeginUiFrame"}));
  EXPECT_EQ(device.CallsOf("PresentRectToDisplay")[0].src, output);
}

TEST_F(RendererEndOfField, AtMostThreeDuplicateFieldsInARowAreSkipped)
{
  struct Case
  {
    const char* name;
    bool option;
    uint8_t source;
    bool registers_written;
    uint32_t blits;
    std::vector<bool> skipped;
  };
  const Case cases[] = {
    {"no register writes", true, 1, false, 0, {true, true, true, false, true}},
    {"register writes are new fields", true, 1, true, 0, {false, false, false, false, false}},
    {"no blits", true, 2, true, 0, {true, true, true, false, true}},
    {"blits are new fields", true, 2, false, 1, {false, false, false, false, false}},
    {"no frame rate source", true, 0, false, 0, {false, false, false, false, false}},
    {"option off", false, 1, false, 0, {false, false, false, false, false}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    MakeRenderer<PictureRenderer>();
    picture().circuit[0].texture = PatternTexture(640, 448);
    g_gs_active_options.SkipDuplicateFrames = c.option;
    links.frame_rate_source = c.source;
    links.updates.clear();
    device.ClearCalls();
    for (size_t i = 0; i < c.skipped.size(); i++)
    {
      g_gs_perf_counters.display_draws = c.blits;
      VSync(0, c.registers_written);
    }
    std::vector<bool> skipped, frame_skips;
    for (const RecordingLinks::Update& u : links.updates)
      skipped.push_back(u.skipped_present);
    for (const RecordingDevice::Call& call : device.CallsOf("BeginPresent"))
      frame_skips.push_back(call.frame_skip);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(frame_skips, c.skipped) << "a skipped field begins a skipped frame";
    EXPECT_EQ(device.CallsOf("PresentRectToDisplay").size(),
              static_cast<size_t>(std::count(c.skipped.begin(), c.skipped.end(), false)));
    EXPECT_EQ(g_gs_perf_counters.display_draws, 0u) << "the blit count is taken per field";
  }
}

TEST_F(RendererEndOfField, FramesTheDeviceSkipsOrLosesShowNoPicture)
{
  picture().circuit[0].texture = PatternTexture(640, 448);
  static int recoveries;
  static bool recovery_succeeds;
  recoveries = 0;
  recovery_succeeds = true;
  GSSetDeviceRecovery([] {
    recoveries++;
    return recovery_succeeds;
  });
  IgnoredAssertions assertions;

  device.present_results = {GSDevice::PresentResult::FrameSkipped};
  VSync();
  EXPECT_EQ(Sequence(kFieldSteps),
            (std::vector<std::string>{"MergeCircuits", "BeginPresent", "SkipUiFrame", "UpdatePerformanceStats"}));

  // A loss is recovered in place; the field still counts as presented.
  device.ClearCalls();
  device.present_results = {GSDevice::PresentResult::DeviceLost};
  VSync();
  EXPECT_EQ(recoveries, 1);
  EXPECT_TRUE(device.CallsOf("EndPresent").empty());
  EXPECT_FALSE(links.updates.back().skipped_present);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().key, "GSDeviceLost");
  EXPECT_EQ(Messages().back().icon, "\xef\x81\xb1");
  EXPECT_EQ(Messages().back().text,
            "Host GPU device encountered an error and was recovered. This may have broken rendering.");
  EXPECT_EQ(Messages().back().seconds, 20.0f);

  // A second loss within 15 seconds says the device is wedged, and tries again.
  recovery_succeeds = false;
  device.present_results = {GSDevice::PresentResult::DeviceLost};
  VSync();
  EXPECT_EQ(recoveries, 2);
  ASSERT_EQ(assertions.reports().size(), 2u);
  EXPECT_NE(assertions.reports()[0].find("Host GPU lost too many times, device is probably completely wedged."),
            std::string::npos);
  EXPECT_NE(assertions.reports()[1].find("Failed to recreate GS device after loss."), std::string::npos);
  GSSetDeviceRecovery(nullptr);
}

TEST_F(RendererEndOfField, HalfPixelOffsetFollowsTheUpscaleFactor)
{
  struct Case
  {
    uint8_t option;
    float upscale;
    float offset;
  };
  const Case cases[] = {{1, 1.0f, 0.0f}, {1, 2.0f, 2.2f}, {1, 3.0f, 3.1f}, {1, 5.0f, 5.3f},
                        {1, 7.0f, 7.1f}, {1, 2.6f, 2.7f}, {1, 1.4f, 0.0f}, {2, 2.0f, 0.0f}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << int(c.option) << " at " << c.upscale);
    g_gs_active_options.UserHacks_HalfPixelOffset = c.option;
    picture().upscale = c.upscale;
    EXPECT_FLOAT_EQ(renderer().GetScaledPixelOffset(), c.offset);
  }
}

TEST_F(RendererEndOfField, SharpeningNeedsTheDeviceFeatureAndSaysSoOnce)
{
  device.window().surface_width = 320;
  device.window().surface_height = 240;
  picture().circuit[0].texture = PatternTexture(640, 448);
  g_gs_active_options.CASMode = 1;
  VSync();
  VSync();
  EXPECT_TRUE(device.CallsOf("ApplyCAS").empty());
  EXPECT_EQ(MessageTexts("CASUnsupported").size(), 1u);
  EXPECT_EQ(Messages()[0].text, "CAS is not available, your graphics driver does not support the required functionality.");

  // With the feature the output is sharpened; an output larger than the window both ways is
  // only sharpened, as "Sharpen and Resize" would shrink it.
  device.features().cas_sharpening = true;
  g_gs_active_options.CASMode = 2;
  device.ClearCalls();
  VSync();
  const std::vector<RecordingDevice::Call> cas = device.CallsOf("ApplyCAS");
  ASSERT_EQ(cas.size(), 1u);
  EXPECT_TRUE(cas[0].sharpen_only);
  EXPECT_EQ(device.CallsOf("PresentRectToDisplay")[0].src, device.GetCASTexture());
}

TEST_F(RendererEndOfField, SelectedFieldsWriteTheRegistersTransfersAndFrameStatistics)
{
  GSScratchDirectory dir;
  g_gs_active_options.DumpGSData = true;
  g_gs_active_options.SaveInfo = true;
  g_gs_active_options.SaveFrameStats = true;
  g_gs_active_options.SWDumpDirectory = dir.Path().string();
  g_gs_perf_counters.Clear();
  g_gs_perf_counters.counters[GSPerfCounters::kDraw] = 7;
  regs.PMODE = 0x0000'0000'0000'FFA3;    // EN1, EN2, MMOD, SLBG, ALP 255
  regs.DISPFB2 = DispfbReg(0x1FF, 63, 31, 2047, 2047);
  regs.DISPLAY2 = DisplayReg(4095, 2047, 15, 3, 4095, 2047);
  regs.SMODE1 = 0x0000001F'FFFFFFFF;
  regs.SYNCV = 0xFFFF'FFFF'FFFF'FFFF;
  regs.SRFSH = 0x12345678'9ABCDEF0;
  regs.CSR = 0x0000551B'00000008;
  regs.BGCOLOR = 0x332211;
  regs.EXTBUF = 0x003F'FFFF'07FF'FFFF;
  regs.EXTDATA = 0x007F'FFFF'1FFF'FFFF;
  regs.EXTWRITE = 1;

  VSync();

  const std::string regs_text = GSScratchDirectory::Read(dir.File("00000_f00000_vsync_gs_reg.txt"));
  EXPECT_EQ(regs_text,
            "DISPFB0: { BP: 0x00000, BW: 10, PSM: 0, DBX: 0, DBY: 0 }\n"
            "DISPLAY0: { DX: 636, DY: 50, DW: 2559, DH: 447, MAGH: 3, MAGV: 0 }\n"
            "DISPFB1: { BP: 0x03fe0, BW: 63, PSM: 31, DBX: 2047, DBY: 2047 }\n"
            "DISPLAY1: { DX: 4095, DY: 2047, DW: 4095, DH: 2047, MAGH: 15, MAGV: 3 }\n"
            "PMODE: { EN1: 1, EN2: 1, CRTMD: 0, MMOD: 1, AMOD: 0, SLBG: 1, ALP: 255 }\n"
            "SMODE1: { CLKSEL: 3, CMOD: 3, EX: 1, GCONT: 1, LC: 127, NVCK: 1, PCK2: 3, PEHS: 1, PEVS: 1, PHS: 1, "
            "PRST: 1, PVS: 1, RC: 7, SINT: 1, SLCK: 1, SLCK2: 1, SPML: 15, T1248: 3, VCKSEL: 3, VHP: 1, XPCK: 1 }\n"
            "SMODE2: { INT: 1, FFMD: 0, DPMS: 0 }\n"
            "SRFSH: { U32_0: 0x9abcdef0, U32_1: 0x12345678 }\n"
            "SYNCH1: { U32_0: 0x00000000, U32_1: 0x00000000 }\n"
            "SYNCH2: { U32_0: 0x00000000, U32_1: 0x00000000 }\n"
            "SYNCV: { VBP: 4095, VBPE: 1023, VDP: 2047, VFP: 1023, VFPE: 1023, VS: 2047 }\n"
            "CSR: { U32_0: 0x00000008, U32_1: 0x0000551b }\n"
            "BGCOLOR: { B: 51, G: 34, R: 17 }\n"
            "EXTBUF: { BP: 0x03fff, BW: 63, FBIN: 3, WFFMD: 1, EMODA: 3, EMODC: 3, WDX: 2047, WDY: 2047 }\n"
            "EXTDATA: { SX: 4095, SY: 2047, SMPH: 15, SMPV: 3, WW: 4095, WH: 2047 }\n"
            "EXTWRITE: { EN: 1 }\n");
  const std::string stats = GSScratchDirectory::Read(dir.File("00000_f00000_frame_stats.txt"));
  EXPECT_NE(stats.find(": 7\n"), std::string::npos) << stats;

  // The statistics restart from what was written.
  g_gs_perf_counters.counters[GSPerfCounters::kDraw] += 2;
  const long long draws = static_cast<long long>(g_gs_draw_number);
  const long long frames = static_cast<long long>(g_gs_perf_counters.total_frames);
  VSync();
  char name[64];
  std::snprintf(name, sizeof(name), "%05lld_f%05lld_frame_stats.txt", draws, frames);
  const std::string next = GSScratchDirectory::Read(dir.File(name));
  EXPECT_NE(next.find(": 2\n"), std::string::npos) << name << ": " << next;
}
