// The graphics page driven as a user does: what the renderer setting offers (sections and rows
// drawn), the upscale multipliers an adapter allows (lavapipe's own limit and a test adapter list),
// the stored multiplier shown, and the rows' keys in the global and a game's file.
#include "TallPageFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/ImGui/FullscreenUIGraphicsSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

const std::string kResolution = Row(0xF08E, "Internal Resolution");
const std::string kExtended = Row(0xF08E, "Extended Upscaling Multipliers");

// The hardware rows of "Rendering", the last only where the renderer in effect is not OpenGL.
const std::vector<std::string> kHardwareRows = {
  kResolution,
  Row(0xF009, "Texture Filtering"),
  Row(0xF009, "Trilinear Filtering"),
  Row(0xF2A8, "Anisotropic Filtering"),
  Row(0xF5C7, "Dithering"),
  Row(0xF5BC, "Blending Accuracy"),
  Row(0xF1FB, "AA1"),
  Row(0xF043, "Accurate Alpha Test"),
  Row(0xF140, "Mipmapping"),
  Row(0xF5FD, "Rasterizer Ordered View"),
};
const std::vector<std::string> kSoftwareRows = {
  Row(0xF0C0, "Software Rendering Threads"),
  Row(0xF7D8, "Auto Flush"),
  Row(0xF140, "Mipmapping"),
};

class GraphicsPageTest : public TallPageTest
{
protected:
  GraphicsPageTest()
  {
    screen = TallPage([] { FullscreenUI::DrawGraphicsSettingsPage(FullscreenUI::GetEditingSettingsInterface(true), true); });
  }
  ~GraphicsPageTest() override
  {
    State().graphics_adapters.clear();
    State().graphics_adapters_valid = false;
  }

  static size_t Count(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
  {
    return static_cast<size_t>(
      std::count_if(wanted.begin(), wanted.end(), [&](const std::string& text) { return Has(texts, text); }));
  }

  static bool Has(const std::vector<std::string>& texts, const std::string& text)
  {
    return FindTitle(texts, text) != texts.end();
  }

  // The adapters the page takes as already listed for the renderer in effect.
  void UseAdapters(std::vector<GSAdapterEntry> adapters, int renderer)
  {
    State().graphics_adapters = std::move(adapters);
    State().graphics_adapters_renderer = static_cast<uint8_t>(renderer);
    State().graphics_adapters_valid = true;
  }

  FullscreenUI::GraphicsPageValues Values()
  {
    auto lock = Host::AcquireSettingsLock();
    return FullscreenUI::Internal::DeriveGraphicsPageValues(FullscreenUI::GetEditingSettingsInterface(true));
  }
};

TEST_F(GraphicsPageTest, TheRendererDecidesTheSectionsAndRows)
{
  const int preferred = GSInfo::PreferredHardwareRenderer();
  struct Case
  {
    std::optional<int> renderer;
    bool hardware;
  };
  const Case kCases[] = {{std::nullopt, true}, {-1, true}, {3, true},  {11, false},
                         {12, true},           {13, false}, {14, true}, {15, true}};
  for (const bool game : {false, true})
  {
    for (const Case& c : kCases)
    {
      const std::string trace = std::to_string(c.renderer.value_or(-100)) + (game ? " game" : " global");
      base->Clear();
      State().game_settings_layer.reset();
      SettingsInterface* layer = game ? OpenGameLayer() : base;
      if (c.renderer)
        layer->SetIntValue("EmuCore/GS", "Renderer", *c.renderer);
      // A game's fixes are shown while the global switch is on and the game leaves it alone.
      base->SetBoolValue("EmuCore/GS", "UserHacks", true);
      const int in_effect = c.renderer.value_or(-1) == -1 ? preferred : *c.renderer;

      const FullscreenUI::GraphicsPageValues values = Values();
      EXPECT_EQ(values.hardware, c.hardware) << trace;
      EXPECT_EQ(values.renderer, in_effect) << trace;
      EXPECT_EQ(values.dx11, c.renderer == 3) << trace;
      EXPECT_EQ(values.vulkan, c.renderer == 14) << trace;
      EXPECT_EQ(State().graphics_adapters_renderer, static_cast<uint8_t>(in_effect)) << trace;

      const std::vector<std::string> texts = Texts();
      for (const char* heading : {"Graphics API", "Display", "Rendering", "Post-Processing", "Filters", "Advanced"})
        EXPECT_TRUE(Has(texts, heading)) << trace << " " << heading;
      EXPECT_EQ(Has(texts, "Hardware Fixes"), game && c.hardware) << trace;
      EXPECT_EQ(Has(texts, "Upscaling Fixes"), game && c.hardware) << trace;
      EXPECT_EQ(Has(texts, "Texture Replacement"), c.hardware) << trace;
      EXPECT_EQ(Has(texts, "Texture Dumping"), c.hardware) << trace;
      const size_t hardware_rows = c.hardware ? (in_effect == 12 ? 9 : 10) : 0;
      EXPECT_EQ(Count(texts, kHardwareRows) - (c.hardware ? 0 : Has(texts, kHardwareRows[8])), hardware_rows)
        << trace;
      EXPECT_EQ(Count(texts, kSoftwareRows), c.hardware ? 1u : 3u) << trace;
      // The patch rows and the texture folder are global; the download mode a game's.
      EXPECT_EQ(Has(texts, Row(0xF26C, "Apply Widescreen Patches")), !game) << trace;
      EXPECT_EQ(Has(texts, Row(0xF26C, "Apply No-Interlacing Patches")), !game) << trace;
      EXPECT_EQ(Has(texts, Row(0xF07C, "Search Directory")), !game && c.hardware) << trace;
      EXPECT_EQ(Has(texts, Row(0xF2DB, "Hardware Download Mode")), game) << trace;
      // The blit swap chain only for Direct3D 11 set; exclusive fullscreen for automatic or Vulkan.
      EXPECT_EQ(RowSwitches(layer, Row(0xF24D, "Use Blit Swap Chain"), "EmuCore/GS", "UseBlitSwapChain"),
                c.renderer == 3)
        << trace;
      EXPECT_EQ(Takes(Row(0xF065, "Allow Exclusive Fullscreen")), c.renderer.value_or(-1) == -1 || c.renderer == 14)
        << trace;
    }
  }
  // Without the advanced settings the page ends after the filters.
  screen = TallPage([] { FullscreenUI::DrawGraphicsSettingsPage(FullscreenUI::GetEditingSettingsInterface(true), false); });
  EXPECT_FALSE(Has(Texts(), "Advanced"));
}

// lavapipe's largest 2D texture side as vulkaninfo reports it; 0 when it cannot be read.
uint32_t LavapipeTextureLimit()
{
  const ToolResult result = RunTool("vulkaninfo 2>/dev/null | grep -m1 maxImageDimension2D");
  const size_t equals = result.output.find('=');
  return equals == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(result.output.substr(equals + 1)));
}

TEST_F(GraphicsPageTest, LavapipeAllowsTheMultipliersItsTextureLimitGives)
{
  const uint32_t limit = LavapipeTextureLimit();
  ASSERT_GT(limit, 0u) << "vulkaninfo reports the limit";
  const int expected = std::clamp(static_cast<int>(limit / 1280), 12, 25);
  base->SetIntValue("EmuCore/GS", "Renderer", 14);
  base->SetBoolValue("EmuCore/GS", "ExtendedUpscalingMultipliers", true);
  const FullscreenUI::GraphicsPageValues values = Values();
  ASSERT_FALSE(State().graphics_adapters.empty());
  EXPECT_EQ(values.max_multiplier, expected);
  EXPECT_EQ(values.extended_available, expected > 12);
  EXPECT_EQ(RowSwitches(base, kExtended, "EmuCore/GS", "ExtendedUpscalingMultipliers"), expected > 12);
}

TEST_F(GraphicsPageTest, AdapterLimitsAndStoredMultipliers)
{
  base->SetIntValue("EmuCore/GS", "Renderer", 14);
  UseAdapters({{"Big", {}, 51200, 40}, {"Small", {}, 10240, 8}}, 14);
  struct Case
  {
    bool game;
    const char* adapter; // null: none stored
    std::optional<bool> extended_base, extended_game;
    bool available;
    int choices;
  };
  const Case kCases[] = {
    {false, nullptr, true, std::nullopt, true, 25},
    {false, nullptr, false, std::nullopt, true, 12},
    {false, nullptr, std::nullopt, std::nullopt, true, 12},
    {false, "Small", true, std::nullopt, false, 12},
    {false, "Nowhere", true, std::nullopt, true, 25},
    // A game reads the switch and the adapter from its own layer only.
    {true, nullptr, true, std::nullopt, true, 12},
    {true, nullptr, true, true, true, 25},
    {true, "Small", std::nullopt, true, false, 12},
    {true, "Nowhere", std::nullopt, true, true, 25},
  };
  for (const Case& c : kCases)
  {
    State().game_settings_layer.reset();
    base->DeleteValue("EmuCore/GS", "Adapter");
    base->DeleteValue("EmuCore/GS", "ExtendedUpscalingMultipliers");
    SettingsInterface* layer = c.game ? OpenGameLayer() : base;
    if (c.adapter)
      layer->SetStringValue("EmuCore/GS", "Adapter", c.adapter);
    if (c.extended_base)
      base->SetBoolValue("EmuCore/GS", "ExtendedUpscalingMultipliers", *c.extended_base);
    if (c.extended_game)
      layer->SetBoolValue("EmuCore/GS", "ExtendedUpscalingMultipliers", *c.extended_game);
    const FullscreenUI::GraphicsPageValues values = Values();
    const std::string trace = std::string(c.adapter ? c.adapter : "-") + (c.game ? " game" : " global");
    EXPECT_EQ(values.extended_available, c.available) << trace;
    EXPECT_EQ(values.multiplier_choices, c.choices) << trace;
    Press("page", kResolution);
    EXPECT_EQ(Choices().size(), static_cast<size_t>(c.choices + (c.game ? 1 : 0))) << trace;
    Escape();
    EXPECT_EQ(RowSwitches(layer, kExtended, "EmuCore/GS", "ExtendedUpscalingMultipliers"), c.available) << trace;
  }

  // Stored multipliers with twelve choices offered: a whole number above them adds its own choice;
  // a value is shown by its number, so the default "1.000000" is the native resolution.
  State().game_settings_layer.reset();
  base->DeleteValue("EmuCore/GS", "ExtendedUpscalingMultipliers");
  struct StoredCase
  {
    std::optional<std::string> text;
    int choices;
    std::string shown;
  };
  const StoredCase kStored[] = {
    {"16", 13, "16x Native (~5760px)"},
    {"16.5", 12, "Unknown"},
    {"0", 12, "Unknown"},
    {"30", 12, "Unknown"},
    {"12", 12, "12x Native (~4320px/8K UHD)"},
    {"2.0", 12, "2x Native (~720px/HD)"},
    {"abc", 12, "Unknown"},
    {std::nullopt, 12, "Native (PS2)"},
  };
  for (const StoredCase& s : kStored)
  {
    if (s.text)
      base->SetStringValue("EmuCore/GS", "upscale_multiplier", s.text->c_str());
    else
      base->DeleteValue("EmuCore/GS", "upscale_multiplier");
    const std::string trace = s.text.value_or("absent");

    EXPECT_EQ(Values().multiplier_choices, s.choices) << trace;
    EXPECT_EQ(ValueOf(kResolution), s.shown) << trace;
    Press("page", kResolution);
    const std::vector<std::string> choices = Choices();
    EXPECT_EQ(choices.size(), static_cast<size_t>(s.choices)) << trace;
    EXPECT_EQ(std::count_if(choices.begin(), choices.end(), [](const std::string& x) { return x.ends_with(" *"); }),
              s.shown == "Unknown" ? 0 : 1)
      << trace;
    Escape();
  }
  // Choosing stores the multiplier's whole number.
  Pick(kResolution, kResolution, "2x Native (~720px/HD)");
  EXPECT_EQ(Stored(base, "EmuCore/GS", "upscale_multiplier"), "2");
}

TEST_F(GraphicsPageTest, EveryRowWritesItsKey)
{
  UseAdapters({}, 14);
  const auto vulkan = [this] {
    base->SetIntValue("EmuCore/GS", "Renderer", 14);
    base->SetBoolValue("EmuCore/GS", "UserHacks", true);
    base->SetBoolValue("EmuCore/GS", "ShadeBoost", true);
  };
  const std::string with = "EmuCore/GS/Renderer=14\nEmuCore/GS/ShadeBoost=1\nEmuCore/GS/UserHacks=1\n";
  auto global = [&](const std::string& line) {
    // The switches the preparation set stay in the global file's sorted lines.
    std::string lines = with + line;
    std::vector<std::string> sorted;
    std::istringstream in(lines);
    for (std::string l; std::getline(in, l);)
      sorted.push_back(l);
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (const std::string& l : sorted)
      out += (out.empty() ? "" : "\n") + l;
    return out;
  };
  CheckRows(
    {
      {Row(0xF1FC, "Graphics API"), "Software Renderer",
       "EmuCore/GS/Renderer=13\nEmuCore/GS/ShadeBoost=1\nEmuCore/GS/UserHacks=1", "EmuCore/GS/Renderer=13"},
      {Row(0xF066, "Aspect Ratio"), "16:9", global("EmuCore/GS/AspectRatio=16:9"), "EmuCore/GS/AspectRatio=16:9"},
      {Row(0xF03D, "FMV Aspect Ratio Override"), "Off", global("EmuCore/GS/FMVAspectRatioSwitch=Off"),
       "EmuCore/GS/FMVAspectRatioSwitch=Off"},
      {Row(0xF26C, "Deinterlacing"), "Adaptive (Bottom Field First)", global("EmuCore/GS/deinterlace_mode=9"),
       "EmuCore/GS/deinterlace_mode=9"},
      {Row(0xF26C, "Disable Interlace Offset"), "", global("EmuCore/GS/disable_interlace_offset=1"),
       "EmuCore/GS/disable_interlace_offset=true"},
      {Row(0xF87C, "Screenshot Format"), "WebP", global("EmuCore/GS/ScreenshotFormat=2"),
       "EmuCore/GS/ScreenshotFormat=2"},
      {Row(0xF26C, "Apply Widescreen Patches"), "", global("EmuCore/EnableWideScreenPatches=1"), ""},
      {Row(0xF26C, "Apply No-Interlacing Patches"), "", global("EmuCore/EnableNoInterlacingPatches=1"), ""},
      {Row(0xF00A, "Bilinear Filtering"), "Off", global("EmuCore/GS/linear_present_mode=0"),
       "EmuCore/GS/linear_present_mode=0"},
      {Row(0xF530, "Anti-Blur"), "", global("EmuCore/GS/pcrtc_antiblur=0"), "EmuCore/GS/pcrtc_antiblur=true"},
      {kResolution, "3x Native (~1080px/FHD)", global("EmuCore/GS/upscale_multiplier=3"),
       "EmuCore/GS/upscale_multiplier=3"},
      {Row(0xF009, "Trilinear Filtering"), "Trilinear (Forced)", global("EmuCore/GS/TriFilter=2"),
       "EmuCore/GS/TriFilter=2"},
      {Row(0xF2A8, "Anisotropic Filtering"), "16x", global("EmuCore/GS/MaxAnisotropy=16"),
       "EmuCore/GS/MaxAnisotropy=16"},
      {Row(0xF5BC, "Blending Accuracy"), "Maximum (Very Slow)", global("EmuCore/GS/accurate_blending_unit=5"),
       "EmuCore/GS/accurate_blending_unit=5"},
      {Row(0xF140, "Mipmapping"), "", global("EmuCore/GS/hw_mipmap=0"), "EmuCore/GS/hw_mipmap=true"},
      {Row(0xF552, "Manual Hardware Renderer Fixes"), "", "", "EmuCore/GS/UserHacks=true"},
      {Row(0xF61F, "CPU Sprite Render Size"), "10 (640 Max Width)", "", "EmuCore/GS/UserHacks_CPUSpriteRenderBW=10"},
      {Row(0xF5FD, "Limit Depth to 24 Bits"), "Prioritize Lower Bits", "",
       "EmuCore/GS/UserHacks_Limit24BitDepth=2"},
      {Row(0xF53F, "GPU Palette Conversion"), "", "", "EmuCore/GS/paltex=true"},
      {Row(0xF047, "Half Pixel Offset"), "Align to Native - with Texture Offset", "",
       "EmuCore/GS/UserHacks_HalfPixelOffset=5"},
      {Row(0xF53F, "Unscaled Palette Texture Draws"), "", "", "EmuCore/GS/UserHacks_NativePaletteDraw=true"},
      {Row(0xF302, "Load Textures"), "", global("EmuCore/GS/LoadTextureReplacements=1"),
       "EmuCore/GS/LoadTextureReplacements=true"},
      {Row(0xF019, "Dump Textures"), "", global("EmuCore/GS/DumpReplaceableTextures=1"),
       "EmuCore/GS/DumpReplaceableTextures=true"},
      {Row(0xF185, "Contrast Adaptive Sharpening"), "Sharpen and Resize (Display Resolution)",
       global("EmuCore/GS/CASMode=2"), "EmuCore/GS/CASMode=2"},
      {Row(0xF3A5, "Shade Boost"), "", "EmuCore/GS/Renderer=14\nEmuCore/GS/ShadeBoost=0\nEmuCore/GS/UserHacks=1",
       "EmuCore/GS/ShadeBoost=true"},
      {Row(0xF26C, "TV Shader"), "NxAGSS", global("EmuCore/GS/TVShader=7"), "EmuCore/GS/TVShader=7"},
      {Row(0xF04E, "Skip Presenting Duplicate Frames"), "", global("EmuCore/GS/SkipDuplicateFrames=0"),
       "EmuCore/GS/SkipDuplicateFrames=true"},
      {Row(0xF2DB, "Hardware Download Mode"), "Disabled (Ignore Transfers)", "", "EmuCore/GS/HWDownloadMode=4"},
      {Row(0xF065, "Allow Exclusive Fullscreen"), "Force Enabled", global("EmuCore/GS/ExclusiveFullscreenControl=1"),
       "EmuCore/GS/ExclusiveFullscreenControl=1"},
      {Row(0xF3ED, "Override Texture Barriers"), "Automatic (Default)",
       global("EmuCore/GS/OverrideTextureBarriers=-1"), "EmuCore/GS/OverrideTextureBarriers=-1"},
      {Row(0xF1C6, "GS Dump Compression"), "Uncompressed", global("EmuCore/GS/GSDumpCompression=0"),
       "EmuCore/GS/GSDumpCompression=0"},
      {Row(0xF019, "Texture Preloading"), "Full (Hash Cache)", global("EmuCore/GS/texture_preloading=2"),
       "EmuCore/GS/texture_preloading=2"},
    },
    {"EmuCore", "EmuCore/GS", "Folders"}, vulkan);
}

TEST_F(GraphicsPageTest, EnabledRowsFollowTheirSwitchesInEffect)
{
  UseAdapters({}, 14);
  base->SetIntValue("EmuCore/GS", "Renderer", 14);
  const std::string async = Row(0xF110, "Asynchronous Texture Loading");
  const std::string mipmaps = Row(0xF302, "Dump Mipmaps");
  const std::string sharpness = Row(0xF303, "Sharpness");
  const std::string brightness = Row(0xF185, "Brightness");
  SettingsInterface* game = OpenGameLayer();
  EXPECT_FALSE(RowSwitches(game, async, "EmuCore/GS", "LoadTextureReplacementsAsync"));
  EXPECT_FALSE(RowSwitches(game, mipmaps, "EmuCore/GS", "DumpReplaceableMipmaps"));
  EXPECT_FALSE(Takes(sharpness));
  EXPECT_FALSE(Takes(brightness));
  // The global values count while the game leaves the switches alone.
  base->SetBoolValue("EmuCore/GS", "LoadTextureReplacements", true);
  base->SetBoolValue("EmuCore/GS", "DumpReplaceableTextures", true);
  base->SetIntValue("EmuCore/GS", "CASMode", 1);
  base->SetBoolValue("EmuCore/GS", "ShadeBoost", true);
  EXPECT_TRUE(RowSwitches(game, async, "EmuCore/GS", "LoadTextureReplacementsAsync"));
  EXPECT_TRUE(RowSwitches(game, mipmaps, "EmuCore/GS", "DumpReplaceableMipmaps"));
  EXPECT_TRUE(Takes(sharpness));
  EXPECT_TRUE(Takes(brightness));
  game->SetIntValue("EmuCore/GS", "CASMode", 0);
  game->SetBoolValue("EmuCore/GS", "ShadeBoost", false);
  EXPECT_FALSE(Takes(sharpness));
  EXPECT_FALSE(Takes(brightness));
  game->SetIntValue("EmuCore/GS", "ShadeBoost_Brightness", 70);
  EXPECT_EQ(ValueOf(brightness), "70");

  // The frame rates are the GS options' own keys.
  State().game_settings_layer.reset();
  base->SetFloatValue("EmuCore/GS", "FramerateNTSC", 60.0f);
  EXPECT_EQ(ValueOf(Row(0xF26C, "NTSC Frame Rate")), "60.00 Hz");
  EXPECT_EQ(ValueOf(Row(0xF26C, "PAL Frame Rate")), "50.00 Hz");

  // The texture folder row of the global settings stores the folder chosen.
  IgnoredAssertions assertions;
  std::filesystem::create_directory(dir.File("textures"));
  {
    CurrentFolder in(dir.File("textures"));
    Press("page", Row(0xF07C, "Search Directory"));
    Press((Row(0xF07C, "Search Directory") + "##file_selector").c_str(), "\uF65E <Use This Directory>");
  }
  EXPECT_EQ(Stored(base, "Folders", "Textures"), "textures");
}

} // namespace
