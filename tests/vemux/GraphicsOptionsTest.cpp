#include "vemux/Config/Config.h"

#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/EmuFolders.h"

#include "RecordStore.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using GraphicsOptions = VemuxConfig::GraphicsOptions;

namespace {

constexpr const char* kSection = "EmuCore/GS";

bool Bit(const GraphicsOptions& options, unsigned index)
{
  return (options.bitset[index / 64] >> (index % 64)) & 1;
}

struct Change
{
  const char* name;
  void (*apply)(GraphicsOptions&);
};

// One change per kind of member; none of them touches the device-level options but the first
// eleven, which are exactly those.
const Change kDeviceChanges[] = {
  {"Renderer", [](GraphicsOptions& o) { o.Renderer = GSRendererType::Vulkan; }},
  {"Adapter", [](GraphicsOptions& o) { o.Adapter = "lavapipe"; }},
  {"UseDebugDevice", [](GraphicsOptions& o) { o.UseDebugDevice = true; }},
  {"UseBlitSwapChain", [](GraphicsOptions& o) { o.UseBlitSwapChain = true; }},
  {"DisableShaderCache", [](GraphicsOptions& o) { o.DisableShaderCache = true; }},
  {"DisableFramebufferFetch", [](GraphicsOptions& o) { o.DisableFramebufferFetch = true; }},
  {"DisableVertexShaderExpand", [](GraphicsOptions& o) { o.DisableVertexShaderExpand = true; }},
  {"OverrideTextureBarriers", [](GraphicsOptions& o) { o.OverrideTextureBarriers = 0; }},
  {"DepthFeedbackMode", [](GraphicsOptions& o) { o.DepthFeedbackMode = 2; }},
  {"HWAA1", [](GraphicsOptions& o) { o.HWAA1 = true; }},
  {"ExclusiveFullscreenControl", [](GraphicsOptions& o) { o.ExclusiveFullscreenControl = 1; }},
};

const Change kOtherChanges[] = {
  {"RewriteLargeST", [](GraphicsOptions& o) { o.RewriteLargeST = true; }},
  {"OrganizeVideoCaptureByGame", [](GraphicsOptions& o) { o.OrganizeVideoCaptureByGame = true; }},
  {"UseDebugBlend", [](GraphicsOptions& o) { o.UseDebugBlend = true; }},
  {"upscale_multiplier", [](GraphicsOptions& o) { o.upscale_multiplier = 2.0f; }},
  {"FramerateNTSC", [](GraphicsOptions& o) { o.FramerateNTSC = 60.0f; }},
  {"AspectRatio", [](GraphicsOptions& o) { o.AspectRatio = AspectRatioType::R16_9; }},
  {"deinterlace_mode", [](GraphicsOptions& o) { o.deinterlace_mode = GSInterlaceMode::BobTFF; }},
  {"OsdFontPath", [](GraphicsOptions& o) { o.OsdFontPath = "/font.ttf"; }},
  {"BeforeDrawFunctionId", [](GraphicsOptions& o) { o.BeforeDrawFunctionId = 3; }},
  {"UserHacks_round_sprite_offset", [](GraphicsOptions& o) { o.UserHacks_round_sprite_offset = -1; }},
  {"extrathreads_height", [](GraphicsOptions& o) { o.extrathreads_height = 8; }},
  {"SaveFrameBy", [](GraphicsOptions& o) { o.SaveFrameBy = 3; }},
  {"CaptureContainer", [](GraphicsOptions& o) { o.CaptureContainer = "mkv"; }},
  {"SWDumpDirectory", [](GraphicsOptions& o) { o.SWDumpDirectory = "/dumps"; }},
};

} // namespace

TEST(GraphicsOptions, DefaultFlagsSitAtTheirBits)
{
  const GraphicsOptions options{};
  EXPECT_EQ(options.bitset[0], 0x68302008010ULL);
  EXPECT_EQ(options.bitset[1], 0x4AC000ULL);
  EXPECT_TRUE(options.pcrtc_antiblur && options.SkipDuplicateFrames && options.OsdShowIndicators &&
              options.OsdShowVideoCapture && options.OsdShowInputRec && options.autoflush_sw && options.mipmap &&
              options.hw_mipmap && options.DumpDirectTextures && options.DumpPaletteTextures &&
              options.LoadTextureReplacementsAsync && options.EnableVideoCapture && options.EnableAudioCapture);

  struct Position
  {
    unsigned bit;
    void (*set)(GraphicsOptions&);
  };
  const Position positions[] = {
    {1, [](GraphicsOptions& o) { o.VsyncEnable = true; }},
    {30, [](GraphicsOptions& o) { o.OsdshowPatches = true; }},
    {48, [](GraphicsOptions& o) { o.UserHacks = true; }},
    {60, [](GraphicsOptions& o) { o.UserHacks_DrawBuffering = true; }},
    {61, [](GraphicsOptions& o) { o.RewriteLargeST = true; }},
    {63, [](GraphicsOptions& o) { o.ShadeBoost = true; }},
    {64, [](GraphicsOptions& o) { o.DumpGSData = true; }},
    {89, [](GraphicsOptions& o) { o.OrganizeVideoCaptureByGame = true; }},
  };
  for (const Position& p : positions)
  {
    SCOPED_TRACE(p.bit);
    GraphicsOptions cleared;
    cleared.bitset[0] = cleared.bitset[1] = 0;
    p.set(cleared);
    for (unsigned bit = 0; bit < 128; bit++)
      EXPECT_EQ(Bit(cleared, bit), bit == p.bit) << bit;
  }
}

TEST(GraphicsOptions, SavedRecordsLoadBackEqual)
{
  MemorySettingsInterface si;
  GraphicsOptions defaults;
  SaveRecord(defaults, si);
  GraphicsOptions loaded;
  LoadRecord(loaded, si);
  EXPECT_TRUE(loaded == GraphicsOptions());

  GraphicsOptions changed;
  for (const Change& c : kDeviceChanges)
    c.apply(changed);
  for (const Change& c : kOtherChanges)
  {
    if (std::string(c.name) != "RewriteLargeST" && std::string(c.name) != "BeforeDrawFunctionId")
      c.apply(changed);
  }
  changed.HWDumpDirectory = "/hw";
  changed.DumpGSData = true;
  changed.Renderer = GSRendererType::Auto;
  changed.filter = 255;
  changed.TriFilter = -128;
  changed.extrathreads = 65535;
  MemorySettingsInterface changed_store;
  SaveRecord(changed, changed_store);
  GraphicsOptions reloaded;
  LoadRecord(reloaded, changed_store);
  EXPECT_TRUE(reloaded == changed);
  EXPECT_FALSE(reloaded == GraphicsOptions());
}

TEST(GraphicsOptions, UnstoredMembersKeepTheirValues)
{
  MemorySettingsInterface si;
  si.SetBoolValue(kSection, "RewriteLargeST", true);
  si.SetIntValue(kSection, "BeforeDrawFunctionId", 3);
  GraphicsOptions options;
  options.MoveHandlerFunctionId = 7;
  LoadRecord(options, si);
  EXPECT_FALSE(options.RewriteLargeST);
  EXPECT_EQ(options.BeforeDrawFunctionId, 0xFFFF);
  EXPECT_EQ(options.MoveHandlerFunctionId, 7);

  MemorySettingsInterface saved;
  options.RewriteLargeST = true;
  SaveRecord(options, saved);
  EXPECT_FALSE(saved.HasValue(kSection, "RewriteLargeST"));
  EXPECT_FALSE(saved.HasValue(kSection, "MoveHandlerFunctionId"));
}

struct StoredCase
{
  const char* key;
  const char* stored;
  bool (*check)(const GraphicsOptions&);
};

const StoredCase kStoredCases[] = {
  {"Renderer", "-1", [](const GraphicsOptions& o) { return o.Renderer == GSRendererType::Auto; }},
  {"Renderer", "255", [](const GraphicsOptions& o) { return o.Renderer == GSRendererType::Auto; }},
  {"Renderer", "13", [](const GraphicsOptions& o) { return o.Renderer == GSRendererType::Software; }},
  {"Renderer", "soft", [](const GraphicsOptions& o) { return o.Renderer == GSRendererType::Auto; }},
  {"AspectRatio", "16:9", [](const GraphicsOptions& o) { return o.AspectRatio == AspectRatioType::R16_9; }},
  {"AspectRatio", "Stretch", [](const GraphicsOptions& o) { return o.AspectRatio == AspectRatioType::Stretch; }},
  {"FMVAspectRatioSwitch", "10:7",
   [](const GraphicsOptions& o) { return o.FMVAspectRatioSwitch == FMVAspectRatioSwitchType::R10_7; }},
  {"filter", "300", [](const GraphicsOptions& o) { return o.filter == 44; }}, // a byte keeps the low 8 bits
  {"extrathreads", "65537", [](const GraphicsOptions& o) { return o.extrathreads == 1; }},
  {"TriFilter", "-1", [](const GraphicsOptions& o) { return o.TriFilter == -1; }},
  {"deinterlace_mode", "7", [](const GraphicsOptions& o) { return o.deinterlace_mode == GSInterlaceMode::BlendBFF; }},
  {"OsdMessagesPos", "9", [](const GraphicsOptions& o) { return o.OsdMessagesPos == OsdOverlayPos::BottomRight; }},
  {"VsyncEnable", "true", [](const GraphicsOptions& o) { return bool(o.VsyncEnable); }},
  {"pcrtc_antiblur", "0", [](const GraphicsOptions& o) { return !o.pcrtc_antiblur; }},
  {"pcrtc_antiblur", "perhaps", [](const GraphicsOptions& o) { return bool(o.pcrtc_antiblur); }},
  {"upscale_multiplier", "2.5", [](const GraphicsOptions& o) { return o.upscale_multiplier == 2.5f; }},
  {"upscale_multiplier", "x2", [](const GraphicsOptions& o) { return o.upscale_multiplier == 1.0f; }},
  {"VsyncQueueSize", "3", [](const GraphicsOptions& o) { return o.VsyncQueueSize == 3; }},
  {"Adapter", "Card 1", [](const GraphicsOptions& o) { return o.Adapter == "Card 1"; }},
  {"SaveFrameCount", "12", [](const GraphicsOptions& o) { return o.SaveFrameCount == 12; }},
};

TEST(GraphicsOptions, StoredTextsLoadIntoTheirFields)
{
  for (const StoredCase& c : kStoredCases)
  {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
    MemorySettingsInterface si;
    si.SetStringValue(kSection, c.key, c.stored);
    GraphicsOptions options;
    LoadRecord(options, si);
    EXPECT_TRUE(c.check(options));
  }
}

TEST(GraphicsOptions, UnknownAspectRatioNameKeepsTheValueAndWarns)
{
  MemorySettingsInterface si;
  si.SetStringValue(kSection, "AspectRatio", "16:10");
  GraphicsOptions options;
  options.AspectRatio = AspectRatioType::R4_3;
  LogCapture log;
  LoadRecord(options, si);
  EXPECT_EQ(options.AspectRatio, AspectRatioType::R4_3);
  EXPECT_EQ(log.Text(), "(LoadSettings) Warning: Unrecognized value '16:10' on key 'AspectRatio'\n"
                        "\tUsing the default setting of '4:3'.\n");
}

TEST(GraphicsOptions, SavedTextsFollowTheFieldWidthAndSign)
{
  GraphicsOptions options;
  options.AspectRatio = AspectRatioType::R16_9;
  options.UserHacks_round_sprite_offset = -2;
  options.filter = 200;
  options.extrathreads = 65535;
  options.deinterlace_mode = GSInterlaceMode::AdaptiveBFF;
  MemorySettingsInterface si;
  SaveRecord(options, si);
  // The defaults' texts are in the table of stored defaults.
  const std::pair<const char*, const char*> expected[] = {
    {"AspectRatio", "16:9"},
    {"UserHacks_round_sprite_offset", "-2"},
    {"filter", "200"},
    {"extrathreads", "65535"},
    {"deinterlace_mode", "9"},
  };
  for (const auto& [key, text] : expected)
    EXPECT_EQ(si.ReadStringValue(kSection, key, "(missing)"), text) << key;
}

TEST(GraphicsOptions, EnumerationNamesRoundTrip)
{
  const struct
  {
    const char* key;
    const char* const* names;
  } tables[] = {
    {"AspectRatio", GraphicsOptions::AspectRatioNames},
    {"FMVAspectRatioSwitch", GraphicsOptions::FMVAspectRatioSwitchNames},
  };
  for (const auto& table : tables)
  {
    int count = 0;
    for (; table.names[count]; count++)
    {
      SCOPED_TRACE(table.names[count]);
      GraphicsOptions options;
      options.AspectRatio = static_cast<AspectRatioType>(count);
      options.FMVAspectRatioSwitch = static_cast<FMVAspectRatioSwitchType>(count);
      MemorySettingsInterface si;
      SaveRecord(options, si);
      EXPECT_EQ(si.ReadStringValue(kSection, table.key, ""), table.names[count]);
      GraphicsOptions loaded;
      loaded.AspectRatio = AspectRatioType::Stretch;
      loaded.FMVAspectRatioSwitch = FMVAspectRatioSwitchType::Off;
      LoadRecord(loaded, si);
      EXPECT_TRUE(loaded == options);
    }
    EXPECT_EQ(count, 5);
  }
}

TEST(GraphicsOptions, DumpFoldersBecomeAbsoluteUnderTheDataRoot)
{
  const std::string saved_root = EmuFolders::DataRoot;
  EmuFolders::DataRoot = "/data";
  struct Case
  {
    const char* stored;
    const char* loaded;
  };
  const Case cases[] = {{"dumps", "/data/dumps"}, {"/abs/dumps", "/abs/dumps"}, {"", ""}, {"a/b/", "/data/a/b"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.stored);
    MemorySettingsInterface si;
    si.SetStringValue(kSection, "HWDumpDirectory", c.stored);
    si.SetStringValue(kSection, "SWDumpDirectory", c.stored);
    GraphicsOptions options;
    LoadRecord(options, si);
    EXPECT_EQ(options.HWDumpDirectory, c.loaded);
    EXPECT_EQ(options.SWDumpDirectory, c.loaded);
  }

  // Saving rewrites a relative folder in the record as well.
  GraphicsOptions options;
  options.SWDumpDirectory = "sw";
  MemorySettingsInterface si;
  SaveRecord(options, si);
  EXPECT_EQ(si.ReadStringValue(kSection, "SWDumpDirectory", ""), "sw");
  EXPECT_EQ(options.SWDumpDirectory, "/data/sw");
  EmuFolders::DataRoot = saved_root;
}

TEST(GraphicsOptions, DrawDumpingNeedsBothFolders)
{
  struct Case
  {
    const char* hw;
    const char* sw;
    bool dumping;
  };
  const Case cases[] = {{"/hw", "/sw", true}, {"/hw", "", false}, {"", "/sw", false}, {"", "", false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.hw) + "|" + c.sw);
    MemorySettingsInterface si;
    si.SetBoolValue(kSection, "DumpGSData", true);
    si.SetStringValue(kSection, "HWDumpDirectory", c.hw);
    si.SetStringValue(kSection, "SWDumpDirectory", c.sw);
    GraphicsOptions options;
    LogCapture log;
    LoadRecord(options, si);
    EXPECT_EQ(bool(options.DumpGSData), c.dumping);
    EXPECT_EQ(log.Text(), c.dumping ? "" : "Draw dumping is enabled but directory is unconfigured, please set one.\n");
  }
}

TEST(GraphicsOptions, EqualityCoversEveryMemberAndDeviceComparisonOnlyTheDeviceOnes)
{
  for (const Change& c : kDeviceChanges)
  {
    SCOPED_TRACE(c.name);
    GraphicsOptions changed;
    c.apply(changed);
    EXPECT_FALSE(changed == GraphicsOptions());
    EXPECT_TRUE(changed != GraphicsOptions());
    EXPECT_FALSE(changed.SameDeviceOptions(GraphicsOptions()));
  }
  for (const Change& c : kOtherChanges)
  {
    SCOPED_TRACE(c.name);
    GraphicsOptions changed;
    c.apply(changed);
    EXPECT_FALSE(changed == GraphicsOptions());
    EXPECT_TRUE(changed.SameDeviceOptions(GraphicsOptions()));
  }
  GraphicsOptions a, b;
  a.upscale_multiplier = b.upscale_multiplier = std::nanf("");
  EXPECT_FALSE(a == b); // floats compare as numbers
  a.upscale_multiplier = -0.0f;
  b.upscale_multiplier = 0.0f;
  EXPECT_TRUE(a == b);
}

TEST(GraphicsOptions, MaskUserHacksClearsTheUserFixesOnlyWhenTheyAreOff)
{
  GraphicsOptions hacks;
  hacks.bitset[0] |= 0x1FFE000000000000ULL | (1ULL << 38) | (1ULL << 40) | (1ULL << 61) | (1ULL << 62) | (1ULL << 63);
  hacks.UserHacks_SkipDraw_Start = 1;
  hacks.UserHacks_SkipDraw_End = 2;
  hacks.UserHacks_AutoFlushLevel = 2;
  hacks.UserHacks_HalfPixelOffset = 3;
  hacks.UserHacks_round_sprite_offset = 1;
  hacks.UserHacks_native_scaling = 2;
  hacks.UserHacks_TCOffsetX = 5;
  hacks.UserHacks_TCOffsetY = 6;
  hacks.UserHacks_CPUSpriteRenderBW = 3;
  hacks.UserHacks_CPUSpriteRenderLevel = 1;
  hacks.UserHacks_CPUCLUTRender = 1;
  hacks.UserHacks_GPUTargetCLUTMode = 2;
  hacks.UserHacks_TextureInsideRt = 1;
  hacks.UserHacks_Limit24BitDepth = 1;
  hacks.UserHacks_BilinearHack = 2;

  GraphicsOptions kept = hacks;
  kept.UserHacks = true;
  const GraphicsOptions before = kept;
  kept.MaskUserHacks();
  EXPECT_TRUE(kept == before);

  hacks.UserHacks = false;
  hacks.MaskUserHacks();
  GraphicsOptions expected; // the defaults have every fix off
  expected.RewriteLargeST = true;
  expected.fxaa = true;
  expected.ShadeBoost = true;
  EXPECT_TRUE(hacks == expected);
}

TEST(GraphicsOptions, MaskUpscalingHacksActsUnlessUpscaling)
{
  const struct
  {
    float multiplier;
    bool masked;
  } cases[] = {{1.0f, true}, {0.5f, true}, {std::nanf(""), true}, {1.0001f, false}, {2.0f, false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.multiplier);
    GraphicsOptions options;
    options.upscale_multiplier = c.multiplier;
    options.UserHacks_align_sprite_X = true;
    options.UserHacks_merge_pp_sprite = true;
    options.UserHacks_ForceEvenSpritePosition = true;
    options.UserHacks_NativePaletteDraw = true;
    options.UserHacks_BilinearHack = 1;
    options.UserHacks_HalfPixelOffset = 1;
    options.UserHacks_round_sprite_offset = 2;
    options.UserHacks_native_scaling = 1;
    options.UserHacks_TCOffsetX = 4;
    options.UserHacks_TCOffsetY = 4;
    options.UserHacks_CPUCLUTRender = 1; // not an upscaling fix
    options.MaskUpscalingHacks();
    EXPECT_EQ(options.UserHacks_HalfPixelOffset == 0, c.masked);
    EXPECT_EQ(!options.UserHacks_align_sprite_X && !options.UserHacks_merge_pp_sprite &&
                !options.UserHacks_ForceEvenSpritePosition && !options.UserHacks_NativePaletteDraw &&
                options.UserHacks_BilinearHack == 0 && options.UserHacks_round_sprite_offset == 0 &&
                options.UserHacks_native_scaling == 0 && options.UserHacks_TCOffsetX == 0 &&
                options.UserHacks_TCOffsetY == 0,
              c.masked);
    EXPECT_EQ(options.UserHacks_CPUCLUTRender, 1);
  }
}

TEST(GraphicsOptions, RendererNamesAndKinds)
{
  struct Case
  {
    int value;
    const char* name;
    bool hardware;
  };
  const Case cases[] = {
    {-1, "Auto", true},    {3, "Direct3D 11", true}, {11, "Null", false},       {12, "OpenGL", true},
    {13, "Software", false}, {14, "Vulkan", true},   {15, "Direct3D 12", true}, {17, "Metal", true},
    {0, "", true},         {5, "", true},            {16, "", true},            {18, "", true},
    {-2, "", true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    GraphicsOptions options;
    options.Renderer = static_cast<GSRendererType>(c.value);
    EXPECT_STREQ(GraphicsOptions::RendererName(options.Renderer), c.name);
    EXPECT_EQ(options.IsHardwareRenderer(), c.hardware);
  }
}

struct DumpCase
{
  bool dumping;
  int32_t draw_start, draw_count, draw_by, frame_start, frame_count, frame_by;
  int32_t draw, frame;
  bool selected;
};

constexpr DumpCase kDumpCases[] = {
  {true, 2, 5000, 2, 0, -1, 1, 4, 0, true},
  {true, 2, 5000, 2, 0, -1, 1, 5, 0, false},   // 5 - 2 is odd
  {false, 2, 5000, 2, 0, -1, 1, 4, 0, false},
  {true, 2, 5000, 2, 0, -1, 1, 1, 0, false},   // before the first draw
  {true, 0, 3, 1, 0, -1, 1, 2, 0, true},
  {true, 0, 3, 1, 0, -1, 1, 3, 0, false},      // past the draw count
  {true, 0, -1, 1, 0, -1, 1, 1000000, 0, true}, // no draw limit
  {true, 0, 5000, 1, 10, -1, 1, 0, 9, false},  // before the first frame
  {true, 0, 5000, 1, 10, 2, 1, 0, 11, true},
  {true, 0, 5000, 1, 10, 2, 1, 0, 12, false},  // past the frame count
  {true, 0, 5000, 1, 0, -1, 3, 0, 6, true},
  {true, 0, 5000, 1, 0, -1, 3, 0, 7, false},
  {true, 0, 5000, 0, 0, -1, 1, 0, 0, true},    // a step of 0 selects only the first
  {true, 0, 5000, 0, 0, -1, 1, 1, 0, false},
  {true, 0, 5000, 1, 0, -1, 0, 0, 1, false},
  {true, 0, 5000, -1, 0, -1, -1, 3, 3, true},  // a negative step counts as its size
  {true, -2147483647 - 1, -1, -1, 0, -1, 1, 2147483647, 0, true}, // no overflow
};

TEST(GraphicsOptions, DumpSelectionFollowsStartCountAndStep)
{
  for (const DumpCase& c : kDumpCases)
  {
    SCOPED_TRACE(testing::Message() << "draw " << c.draw << " frame " << c.frame << " by " << c.draw_by << "/"
                                    << c.frame_by);
    GraphicsOptions options;
    options.DumpGSData = c.dumping;
    options.SaveDrawStart = c.draw_start;
    options.SaveDrawCount = c.draw_count;
    options.SaveDrawBy = c.draw_by;
    options.SaveFrameStart = c.frame_start;
    options.SaveFrameCount = c.frame_count;
    options.SaveFrameBy = c.frame_by;
    EXPECT_EQ(options.IsDumpSelected(c.draw, c.frame), c.selected);
  }
}

TEST(GraphicsOptions, TriStateValues)
{
  EXPECT_EQ(OptionalBoolFromTriState(-1), std::nullopt);
  EXPECT_EQ(OptionalBoolFromTriState(-128), std::nullopt);
  EXPECT_EQ(OptionalBoolFromTriState(0), false);
  EXPECT_EQ(OptionalBoolFromTriState(1), true);
  EXPECT_EQ(OptionalBoolFromTriState(2), true);
}
