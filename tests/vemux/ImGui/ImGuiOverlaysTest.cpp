#include "ImGuiFixture.h"

#include "common/SmallString.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"
#include "vemux/ImGui/ImGuiOverlays.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ImGuiOverlays::Internal;

// A machine as the overlays see it, set up by each test.
class FakeOverlayLinks : public ImGuiOverlayLinks
{
public:
  bool IsVMLive() override { return state >= 2 && state <= 4; }
  int32_t VMState() override { return state; }
  bool AnyFullscreenWindowOpen() override { return fullscreen; }
  float TargetSpeed() override { return target_speed; }
  bool IsSyncedToHostRefresh() override { return synced; }
  void ReadPerformanceStats(OverlayPerformanceStats* out) override { *out = stats; }
  void GSWorkerUsage(uint32_t index, double* load, double* ms) override
  {
    *load = 10.0 * (index + 1);
    *ms = 1.5 * (index + 1);
  }
  const float* FrameTimeHistory(uint32_t* position) override
  {
    *position = history_position;
    return history;
  }
  void FormatGSStats(SmallStringBase& text) override { text.assign_view(gs_stats); }
  void FormatGSMemoryStats(SmallStringBase& text) override { text.assign_view(gs_memory); }
  int32_t QueuedFrameCount() override { return queued_frames; }
  void InternalResolution(uint32_t* width, uint32_t* height) override
  {
    *width = 640;
    *height = 448;
  }
  const char* VideoModeName() override { return "NTSC"; }
  const char* InterlaceModeName() override { return "Interlaced (Field)"; }
  bool IsCaptureActive() override { return capture; }
  std::string CaptureElapsedText() override { return "00:01:02"; }
  void ShaderCompileActivity(uint32_t* count, uint64_t* total_ns, uint64_t* last_ticks) override
  {
    *count = compile_count;
    *total_ns = compile_ns;
    *last_ticks = compile_last_ticks;
  }
  uint32_t ReplacedTextureCount() override { return 12; }
  uint32_t DumpedTextureCount() override { return 3; }
  void ActivePatchCounts(uint32_t* database, uint32_t* game, uint32_t* cheats) override
  {
    *database = patches[0];
    *game = patches[1];
    *cheats = patches[2];
  }
  std::vector<OverlayController> ConnectedControllers() override { return controllers; }

  int32_t state = 2;
  bool fullscreen = false;
  float target_speed = 1.0f;
  bool synced = false;
  OverlayPerformanceStats stats;
  float history[150] = {};
  uint32_t history_position = 0;
  std::string gs_stats = "Vulkan HW | 10 PRIM";
  std::string gs_memory;
  int32_t queued_frames = 0;
  bool capture = false;
  uint32_t compile_count = 0;
  uint64_t compile_ns = 0;
  uint64_t compile_last_ticks = 0;
  uint32_t patches[3] = {};
  std::vector<OverlayController> controllers;
};

// The ImGui layer on a recording device with the fake machine installed and every overlay option
// off; each Draw starts a frame `seconds` after the last and draws the overlays into it.
class OverlayTest : public ImGuiTest
{
protected:
  OverlayTest() : m_saved_config(g_emulator_config)
  {
    ImGuiOverlays::SetLinks(&links);
    ResetPerformanceCache();
    FrameTimeGraphState() = {0.0f, 20.0f, 0.0f, 100.0f};
    ShaderCompileShown() = false;
    VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    o.bitset[0] = o.bitset[1] = 0;
    o.OsdPerformancePos = OsdOverlayPos::TopRight;
    g_emulator_config.GS = o;
    EXPECT_TRUE(ImGuiManager::Initialize());
  }
  ~OverlayTest() override
  {
    ImGuiOverlays::SetLinks(nullptr);
    ResetPerformanceCache();
    g_emulator_config = m_saved_config;
  }

  ImDrawList& Draw(double seconds = 0.2)
  {
    NextFrame(seconds);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImGuiOverlays::RenderOverlays();
    return *list;
  }

  // Vertices of one colour (alpha included) in the background list.
  static std::vector<ImVec2> VerticesOf(const ImDrawList& list, ImU32 colour)
  {
    std::vector<ImVec2> found;
    for (const ImDrawVert& v : list.VtxBuffer)
    {
      if (v.col == colour)
        found.push_back(v.pos);
    }
    return found;
  }

  FakeOverlayLinks links;

private:
  VemuxConfig m_saved_config;
};

TEST(OverlayLayout, AnchorsPlaceBlocksAndColumns)
{
  struct Case
  {
    int anchor;
    float x, y;  // AnchorPosition of a 100 x 20 block, margin 10, window 1280 x 720
    float column; // AnchorX with margin -10
  };
  const Case cases[] = {
    {0, 0, 0, 1170},     {1, 10, 10, 10},    {2, 590, 10, 590},   {3, 1170, 10, 1170}, {4, 10, 350, 10},
    {5, 590, 350, 590},  {6, 1170, 350, 1170}, {7, 10, 690, 10},  {8, 590, 690, 590},  {9, 1170, 690, 1170},
    {12, 0, 0, 1170},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.anchor);
    float x = -1, y = -1;
    ImGuiOverlays::AnchorPosition(static_cast<OsdOverlayPos>(c.anchor), 10.0f, 100.0f, 20.0f, 1280.0f, 720.0f, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(ImGuiOverlays::AnchorX(static_cast<OsdOverlayPos>(c.anchor), -10.0f, 100.0f, 1280.0f), c.column);
  }
}

TEST(OverlayText, CountsKeepFiveSignificantDigits)
{
  const std::pair<double, const char*> cases[] = {
    {1234567.0, "1.2346M"}, {999.0, "999"}, {1e9, "1B"}, {1500.0, "1.5K"}, {12.345678, "12.346"}, {0.0, "0"},
    // Small, negative and not-a-number values are formatted unchanged; just below 1,000 rounds to
    // "1000" without a unit.
    {-1234567.0, "-1.2346e+06"}, {999.995, "1000"}, {std::nan(""), "nan"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(ImGuiOverlays::FormatShortCount(value), text) << value;
}

TEST(OverlayText, BoldPassPicksLabelsAndUnits)
{
  struct Case
  {
    const char* text;
    std::vector<std::string> bold;
  };
  const Case cases[] = {
    {"640x448 NTSC Interlaced (Field)", {"NTSC Interlaced"}},
    {"640x448 NTSC Progressive", {"NTSC Progressive"}},
    {"0 QF | Min: 1.00ms | Avg: 2.00ms", {"QF", "Min:", "Avg:"}},
    {"-1 QF", {"QF"}},
    {"FPS: 59.94 [B]", {"FPS:"}},
    {"VPS: 59.94 | VEMUX v2.8.2", {"VPS:", "VEMUX v2.8.2"}},
    {"12.5 ms", {"ms"}},
    {"12.5", {}},
    {"12.5 m2", {}},
    {"Vulkan HW | 10 PRIM | 0.01 SWIZ", {"Vulkan HW", "PRIM", "SWIZ"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    std::vector<std::string> bold;
    const std::string_view text(c.text);
    for (const auto& [start, end] : BoldRanges(text))
      bold.emplace_back(text.substr(start, end - start));
    EXPECT_EQ(bold, c.bold);
  }
}

TEST(OverlayText, UsageAndProcessorTexts)
{
  const std::pair<double, const char*> usage[] = {
    {99.95, "100% (16.67ms)"}, {99.94, "99.9% (16.67ms)"}, {0.0, "0.0% (16.67ms)"}};
  for (const auto& [load, text] : usage)
  {
    InlineSmallString<64> line;
    AppendUsage(line, load, 16.666);
    EXPECT_EQ(line.as_view(), text);
  }
  struct Case
  {
    const char* name;
    uint32_t p, e, t;
    const char* text;
  };
  const Case cases[] = {
    {"Chip", 8, 8, 24, "CPU: Chip (8P/8E/24T)"},
    {"Chip", 6, 4, 10, "CPU: Chip (6P/4E)"},
    {"", 8, 0, 16, "CPU: Unknown (8C/16T)"},
  };
  for (const Case& c : cases)
  {
    InlineSmallString<64> line;
    FormatProcessorLine(line, c.name, c.p, c.e, c.t);
    EXPECT_EQ(line.as_view(), c.text);
  }
}

TEST_F(OverlayTest, RatesLineTakesItsColourFromTheUnroundedSpeed)
{
  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  o.OsdShowFPS = o.OsdShowVPS = o.OsdShowSpeed = true;
  links.stats.frame_rate_source = 2;
  links.stats.internal_frame_rate = 29.97f;
  links.stats.vsyncs_per_second = 59.94f;
  links.target_speed = 2.0f;
  struct Case
  {
    float speed;
    const char* shown;
    ImU32 colour;
  };
  const Case cases[] = {
    {94.9f, "95", IM_COL32(255, 100, 100, 255)},
    {105.0f, "105", IM_COL32(255, 255, 255, 255)},
    {105.1f, "105", IM_COL32(100, 255, 100, 255)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.speed);
    links.stats.speed_percent = c.speed;
    const ImDrawList& list = Draw();
    ASSERT_FALSE(PerformanceLineTexts().empty());
    EXPECT_EQ(PerformanceLineTexts()[0],
              fmt::format("FPS: 29.97 [B] | VPS: 59.94 | Speed: {}% (T: 200%)", c.shown));
    EXPECT_EQ(RatesLineColour(), c.colour);
    EXPECT_FALSE(VerticesOf(list, c.colour).empty());
  }

  // Only the vsync rate, and an unlimited target.
  o.OsdShowFPS = false;
  o.OsdShowSpeed = false;
  Draw();
  EXPECT_EQ(PerformanceLineTexts()[0], "VPS: 59.94");
  o.OsdShowSpeed = true;
  links.target_speed = 0.0f;
  links.stats.speed_percent = 100.0f;
  Draw();
  EXPECT_EQ(PerformanceLineTexts()[0], "VPS: 59.94 | Speed: 100% (T: Max)");
}

TEST_F(OverlayTest, PerformanceLinesFollowTheirOptions)
{
  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  o.OsdShowGSStats = o.OsdShowResolution = o.OsdShowCPU = o.OsdShowGPU = o.OsdShowGPUStats = true;
  g_emulator_config.Speedhacks.EECycleRate = -1;
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  links.stats.minimum_frame_time = 15.0f;
  links.stats.average_frame_time = 16.67f;
  links.stats.maximum_frame_time = 20.0f;
  links.stats.ee_load = 99.95;
  links.stats.ee_ms = 16.67;
  links.stats.gs_load = 50.0f;
  links.stats.gs_ms = 8.0f;
  links.stats.vu_load = 12.5f;
  links.stats.vu_ms = 2.0f;
  links.stats.gs_worker_count = 4;
  links.stats.gpu_load = 20.0f;
  links.stats.gpu_ms = 3.5f;
  links.stats.vertex_shader_invocations = 1234567.0;
  links.stats.pixel_shader_invocations = 999.0;
  links.capture = true;
  Draw();
  const std::vector<std::string> expected = {
    "Vulkan HW | 10 PRIM",
    "-1 QF | Min: 15.00ms | Avg: 16.67ms | Max: 20.00ms",
    "640x448 NTSC Interlaced (Field)",
    "EE[-1/0]: 100% (16.67ms)",
    "GS: 50.0% (8.00ms)",
    "VU: 12.5% (2.00ms)",
    "SW-0: 10.0% (1.50ms)",
    "SW-1: 20.0% (3.00ms)",
    "SW-2: 30.0% (4.50ms)",
    "SW-3: 40.0% (6.00ms)",
    "CAP: 0.0% (0.00ms)",
    "GPU: 20.0% (3.50ms)",
    "VSI: 1.2346M | PSI: 999",
  };
  EXPECT_EQ(PerformanceLineTexts(), expected);

  // Between rebuilds the kept texts are drawn; fewer workers draw fewer of their lines.
  links.stats.gs_worker_count = 2;
  links.stats.gs_load = 75.0f;
  Draw(0.01);
  std::vector<std::string> kept = expected;
  kept.erase(kept.begin() + 8, kept.begin() + 10);
  EXPECT_EQ(PerformanceLineTexts(), kept);
  EXPECT_EQ(PerformanceLineTexts()[4], "GS: 50.0% (8.00ms)");
  Draw(0.1);
  EXPECT_EQ(PerformanceLineTexts()[4], "GS: 75.0% (8.00ms)");
}

TEST_F(OverlayTest, PausedMachineOrNoAnchorDrawsNoPerformanceBlock)
{
  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  o.OsdShowVPS = o.OsdShowFrameTimes = true;
  Draw();
  EXPECT_EQ(PerformanceLineTexts().size(), 1u);
  EXPECT_NE(ImGui::FindWindowByName("##frame_times"), nullptr);
  EXPECT_TRUE(ImGui::FindWindowByName("##frame_times")->Active);

  struct Case
  {
    int32_t state;
    OsdOverlayPos position;
  };
  const Case cases[] = {{3, OsdOverlayPos::TopRight}, {2, OsdOverlayPos::None}};
  for (const Case& c : cases)
  {
    links.state = c.state;
    o.OsdPerformancePos = c.position;
    ResetPerformanceCache();
    const ImDrawList& list = Draw();
    EXPECT_TRUE(PerformanceLineTexts().empty());
    EXPECT_TRUE(list.VtxBuffer.empty());
    NextFrame(0.1);
    EXPECT_FALSE(ImGui::FindWindowByName("##frame_times")->WasActive);
  }
}

TEST_F(OverlayTest, BottomAnchoredBlockStartsFifteenLinesUp)
{
  SetWindow(1920, 1080, 1.0f);
  ImGuiManager::SyncWindowSize();
  g_gs_active_options.OsdShowSpeed = true;
  g_gs_active_options.OsdPerformancePos = OsdOverlayPos::BottomLeft;
  links.stats.speed_percent = 50.0f;
  Draw();
  const std::vector<ImVec2> glyphs = VerticesOf(ImGui::GetBackgroundDrawList()[0], IM_COL32(255, 100, 100, 255));
  ASSERT_FALSE(glyphs.empty());
  float top = glyphs[0].y, left = glyphs[0].x;
  for (const ImVec2& v : glyphs)
    top = std::min(top, v.y), left = std::min(left, v.x);
  // 1080 - 10 - (15 x 15 + 14 x 5) = 775; glyphs sit inside their 15-pixel line.
  EXPECT_GE(top, 775.0f);
  EXPECT_LT(top, 790.0f);
  EXPECT_GE(left, 10.0f);
  EXPECT_LT(left, 14.0f);
}

TEST_F(OverlayTest, FrameTimeGraphScalesApproachTheirTargetsByAQuarter)
{
  g_gs_active_options.OsdShowFrameTimes = true;
  // An empty history keeps the default scales.
  Draw();
  FrameTimeGraphScale scale = FrameTimeGraphState();
  EXPECT_FLOAT_EQ(scale.frame_time_min, 0.0f);
  EXPECT_FLOAT_EQ(scale.frame_time_max, 20.0f);
  EXPECT_FLOAT_EQ(scale.rate_max, 100.0f);
  const ImGuiWindow* window = ImGui::FindWindowByName("##frame_times");
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->Size.y, 98.0f); // 60 + 2 x 12 + 14

  // Steady 16.67 ms frames, one sample missing: targets 14 to 19 ms and 45 to 105 per second.
  for (float& v : links.history)
    v = 16.67f;
  links.history[100] = 0.0f;
  Draw();
  scale = FrameTimeGraphState();
  EXPECT_FLOAT_EQ(scale.frame_time_min, 3.5f);
  EXPECT_FLOAT_EQ(scale.frame_time_max, 19.75f);
  EXPECT_FLOAT_EQ(scale.rate_min, 11.25f);
  EXPECT_FLOAT_EQ(scale.rate_max, 101.25f);
  for (int i = 0; i < 80; i++)
    Draw(0.016);
  scale = FrameTimeGraphState();
  EXPECT_NEAR(scale.frame_time_min, 14.0f, 1e-3);
  EXPECT_NEAR(scale.frame_time_max, 19.0f, 1e-3);
  EXPECT_NEAR(scale.rate_min, 45.0f, 1e-3);
  EXPECT_NEAR(scale.rate_max, 105.0f, 1e-3);

  // A spread of 4 ms or more is taken as it stands.
  for (int i = 0; i < 150; i++)
    links.history[i] = i % 2 ? 10.0f : 30.0f;
  FrameTimeGraphState() = {10.0f, 30.0f, 33.333336f, 100.0f};
  Draw();
  scale = FrameTimeGraphState();
  EXPECT_FLOAT_EQ(scale.frame_time_min, 10.0f);
  EXPECT_FLOAT_EQ(scale.frame_time_max, 30.0f);
  EXPECT_FLOAT_EQ(scale.rate_max, 100.0f);
}

TEST_F(OverlayTest, SpeedIndicatorShowsPauseOrAnUnusualSpeed)
{
  VemuxConfig::SpeedLimitOptions& framerate = g_emulator_config.Framerate;
  struct Case
  {
    int32_t state;
    float target;
    bool synced;
    std::string text;
  };
  const Case cases[] = {
    {3, 2.0f, false, "\xef\x81\x8c Paused"},
    {2, framerate.NominalScalar, false, ""},
    {2, framerate.TurboScalar, true, ""},
    {2, framerate.SlomoScalar, false, "\xe2\x8d\xba"},
    {2, framerate.TurboScalar, false, "\xef\x81\x90"},
    {2, 0.0f, false, "\xef\x81\x8e"},
  };
  for (const Case& c : cases)
  {
    links.state = c.state;
    links.target_speed = c.target;
    links.synced = c.synced;
    EXPECT_EQ(SpeedIndicatorText(), c.text);
  }

  struct Replacement
  {
    bool load, dump;
    std::string text;
  };
  const Replacement replacements[] = {
    {true, false, "\xef\x8c\x82 Replaced: 12"},
    {false, true, "\xef\x80\x99 Dumped: 3"},
    {true, true, "\xef\x8c\x82 Replaced: 12 | \xef\x80\x99 Dumped: 3"},
  };
  for (const Replacement& r : replacements)
  {
    g_gs_active_options.LoadTextureReplacements = r.load;
    g_gs_active_options.DumpReplaceableTextures = r.dump;
    EXPECT_EQ(TextureReplacementText(), r.text);
  }
}

// The topmost glyph vertex of a colour.
float TopOf(const std::vector<ImVec2>& vertices)
{
  float top = 1e9f;
  for (const ImVec2& v : vertices)
    top = std::min(top, v.y);
  return top;
}

TEST_F(OverlayTest, TopBlocksStackDownTheRightEdge)
{
  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  o.OsdShowIndicators = o.OsdShowVideoCapture = o.OsdShowTextureReplacements = true;
  o.LoadTextureReplacements = true;
  o.OsdShowSpeed = true;
  links.target_speed = 2.0f;
  links.capture = true;
  links.stats.speed_percent = 50.0f;
  const ImDrawList& list = Draw();
  // Lines of 15 pixels 5 apart from the margin of 10: the turbo glyph at 10, the red capture
  // glyph at 30, the replacements at 50, and the performance line after them at 70.
  const float capture_top = TopOf(VerticesOf(list, IM_COL32(255, 0, 0, 255)));
  EXPECT_GE(capture_top, 30.0f);
  EXPECT_LT(capture_top, 45.0f);
  const float rates_top = TopOf(VerticesOf(list, IM_COL32(255, 100, 100, 255)));
  EXPECT_GE(rates_top, 70.0f);
  EXPECT_LT(rates_top, 85.0f);

  // With a full-screen window open the top blocks are not drawn and the performance line moves
  // up to the margin.
  links.fullscreen = true;
  const ImDrawList& hidden = Draw();
  EXPECT_TRUE(VerticesOf(hidden, IM_COL32(255, 0, 0, 255)).empty());
  EXPECT_LT(TopOf(VerticesOf(hidden, IM_COL32(255, 100, 100, 255))), 25.0f);
}

TEST_F(OverlayTest, ShaderCompileIndicatorFadesInAndExpires)
{
  EXPECT_EQ(ShaderCompileText(3, 400000), "Compiled 3 shaders in 1ms");
  EXPECT_EQ(ShaderCompileText(1, 25000000), "Compiled 1 shader in 25ms");

  g_gs_active_options.OsdShowGPU = true;
  g_gs_active_options.OsdPerformancePos = OsdOverlayPos::None;
  links.compile_count = 3;
  links.compile_ns = 400000;
  Draw();
  links.compile_last_ticks = InjectedClock::Read();
  Draw(0.0); // first shown now
  EXPECT_TRUE(ShaderCompileShown());
  const ImDrawList& list = Draw(0.05);
  int alpha = 0;
  for (const ImDrawVert& v : list.VtxBuffer)
  {
    if ((v.col & 0x00FFFFFFu) == 0x00FFFFFFu)
      alpha = std::max(alpha, static_cast<int>(v.col >> 24));
  }
  EXPECT_GT(alpha, 0);
  EXPECT_LE(alpha, static_cast<int>(std::lround(255.0 * 0.05 / 0.12)));

  InjectedClock::Ticks() = links.compile_last_ticks + PerfTimer::SecondsToTicks(1.5);
  Draw(0.0);
  EXPECT_FALSE(ShaderCompileShown());
}

struct SummaryCase
{
  const char* name;
  GSRendererType renderer;
  float multiplier;
  int8_t config_trifilter;
  uint8_t config_filter;
  std::string text;
};

TEST_F(OverlayTest, SettingsSummaryListsWhatDiffers)
{
  g_emulator_config.Cpu.FPUFPCR.RoundingControl = 0;
  g_emulator_config.Cpu.VU0FPCR.RoundingControl = 0;
  g_emulator_config.Speedhacks.vu1Instant = false;
  g_emulator_config.GS.VsyncQueueSize = 2;
  g_emulator_config.GS.MaxAnisotropy = 8;
  g_gs_active_options.MaxAnisotropy = 16;
  g_gs_active_options.TriFilter = 1;
  g_gs_active_options.filter = 1;
  g_gs_active_options.texture_preloading = 2;
  g_gs_active_options.accurate_blending_unit = 1;
  g_gs_active_options.dithering_ps2 = 2;
  const SummaryCase cases[] = {
    {"software", GSRendererType::Software, 1.5f, 1, 1, "EER=0 EEC=1 VUR=0 VUC=1 VQS=2"},
    {"fraction", GSRendererType::Vulkan, 1.5f, -1, 2, "EER=0 EEC=1 VUR=0 VUC=1 VQS=2 IR=1.50 BL=1 TPL=2 AF=8"},
    {"whole", GSRendererType::Vulkan, 3.0f, -1, 2, "EER=0 EEC=1 VUR=0 VUC=1 VQS=2 IR=3 BL=1 TPL=2 AF=8"},
    {"almost whole", GSRendererType::Vulkan, 2.005f, 1, 1,
     "EER=0 EEC=1 VUR=0 VUC=1 VQS=2 IR=2 BL=1 TPL=2 BF=1 TF=1 AF=8"},
  };
  const GSRendererType saved = g_gs_renderer_type;
  for (const SummaryCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_renderer_type = c.renderer;
    g_gs_active_options.upscale_multiplier = c.multiplier;
    g_emulator_config.GS.TriFilter = c.config_trifilter;
    g_emulator_config.GS.filter = c.config_filter;
    EXPECT_EQ(BuildSettingsSummary(), c.text);
  }
  g_gs_renderer_type = saved;

  g_emulator_config.Speedhacks.EECycleRate = 2;
  g_emulator_config.Speedhacks.fastCDVD = true;
  g_emulator_config.Speedhacks.vuThread = true;
  g_emulator_config.Speedhacks.vu1Instant = false;
  g_emulator_config.GS.VsyncEnable = true;
  g_emulator_config.GS.OsdshowPatches = true;
  g_emulator_config.Cpu.FPUFPCR.RoundingControl = 3;
  g_emulator_config.Cpu.Recompiler.fpuFullMode = true;
  links.patches[0] = 2;
  links.patches[2] = 1;
  g_gs_renderer_type = GSRendererType::Software;
  EXPECT_EQ(BuildSettingsSummary(), "DB=2 P=0 C=1 | CR=2 FCDVD MTVU VSYNC EER=3 EEC=3 VUR=0 VUC=1 VQS=2");
  g_gs_renderer_type = saved;
}

TEST_F(OverlayTest, SettingsSummarySitsOneFontSizeAboveTheBottomMargin)
{
  g_gs_active_options.OsdShowSettings = true;
  g_gs_renderer_type = GSRendererType::Software;
  const ImDrawList& list = Draw();
  float bottom = 0.0f, right = 0.0f;
  for (const ImVec2& v : VerticesOf(list, IM_COL32(255, 255, 255, 255)))
    bottom = std::max(bottom, v.y), right = std::max(right, v.x);
  // y = 720 - 10 - 12: the glyphs end within the 12-pixel font size below it.
  EXPECT_GT(bottom, 698.0f);
  EXPECT_LE(bottom, 710.0f + 3.0f);
  EXPECT_LE(right, 1270.0f);
  EXPECT_GT(right, 1266.0f);
}

TEST(OverlayInputs, ControllerLinesShowPressedInputs)
{
  const char* cross = "\xe2\x9c\x95";
  OverlayController pad{false, 0, "DS2", {{"Cross", cross, 1, 255.0f}, {"LeftX", nullptr, 2, -0.5f},
                                          {"Circle", nullptr, 1, 128.0f}, {"Square", nullptr, 1, 0.0f},
                                          {"RightX", nullptr, 2, -0.999f}, {"RightY", nullptr, 3, 1.0f / 255.0f},
                                          {"Mode", nullptr, 0, 1.0f}}};
  EXPECT_EQ(FormatControllerLine(pad),
            std::string("\xef\x84\x9b 1 \xe2\x80\xa2 DS2 | ") + cross + " LeftX: -0.50 Circle: 128 RightX RightY: 0.00");

  OverlayController usb{true, 1, nullptr, {{"Pedal", nullptr, 2, 1.0f / 255.0f}, {"Wheel", nullptr, 2, -1.0f},
                                           {"Gas", nullptr, 2, 0.5f}, {"A", nullptr, 1, 1.0f}, {"B", nullptr, 1, 0.5f}}};
  EXPECT_EQ(FormatControllerLine(usb), "\xe2\x8d\x9a 2 \xe2\x80\xa2 \xef\x81\xb1 |  Gas: 0.50 A B: 128");
}

TEST_F(OverlayTest, InputDisplayStacksConnectedControllersAboveTheBottom)
{
  g_gs_active_options.OsdShowInputs = true;
  EXPECT_TRUE(Draw().VtxBuffer.empty());
  links.controllers = {{false, 0, "A", {}}, {true, 0, "B", {}}};
  const ImDrawList& list = Draw();
  float top = 1e9f;
  for (const ImVec2& v : VerticesOf(list, IM_COL32(255, 255, 255, 255)))
    top = std::min(top, v.y);
  // Two lines of 15 + 5: y = floor(720 - 10 - (2 x 20 - 5)) = 675.
  EXPECT_GE(top, 675.0f);
  EXPECT_LT(top, 690.0f);
}


TEST_F(OverlayTest, OnScreenDisplayDrawsOverlaysOnlyForALiveMachineWithoutFullScreenWindows)
{
  g_gs_active_options.OsdShowSettings = true;
  struct Case
  {
    int32_t state;
    bool fullscreen;
    bool drawn;
  };
  const Case cases[] = {{2, false, true}, {3, false, true}, {4, false, true},
                        {0, false, false}, {5, false, false}, {2, true, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.state * 2 + c.fullscreen);
    links.state = c.state;
    links.fullscreen = c.fullscreen;
    NextFrame(0.1);
    ImGuiManager::DrawOnScreenDisplay();
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.empty(), !c.drawn);
  }
}

} // namespace
