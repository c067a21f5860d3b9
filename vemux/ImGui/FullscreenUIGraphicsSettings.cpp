// The graphics page: the renderer and display, rendering with a game's hardware fixes, texture
// replacement and dumping, post-processing and filters, and the advanced switches. The rows
// offered follow the renderer in use and the adapter's largest upscale multiplier.
#include "vemux/ImGui/FullscreenUIGraphicsSettings.h"

#include "common/SettingValueText.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kGS = "EmuCore/GS";
constexpr int kBaseMultipliers = 12;
constexpr int kMaxMultipliers = 25;

constexpr const char* kUpscaleNames[kMaxMultipliers] = {
  "Native (PS2)",           "2x Native (~720px/HD)",     "3x Native (~1080px/FHD)", "4x Native (~1440px/QHD)",
  "5x Native (~1800px/QHD+)", "6x Native (~2160px/4K UHD)", "7x Native (~2520px)",     "8x Native (~2880px/5K UHD)",
  "9x Native (~3240px)",    "10x Native (~3600px/6K UHD)", "11x Native (~3960px)",   "12x Native (~4320px/8K UHD)",
  "13x Native (~4680px)",   "14x Native (~5040px)",      "15x Native (~5400px)",    "16x Native (~5760px)",
  "17x Native (~6120px)",   "18x Native (~6480px/12K UHD)", "19x Native (~6840px)", "20x Native (~7200px)",
  "21x Native (~7560px)",   "22x Native (~7920px)",      "23x Native (~8280px)",    "24x Native (~8640px/16K UHD)",
  "25x Native (~9000px)",
};
constexpr const char* kUpscaleValues[kMaxMultipliers] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                                         "10", "11", "12", "13", "14", "15", "16", "17", "18",
                                                         "19", "20", "21", "22", "23", "24", "25"};

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

// What the page derives from the stored settings at the start of each frame, with the layer edited
// and the stored multiplier above those offered (0 for none), which gets a choice of its own.
struct Derived : FullscreenUI::GraphicsPageValues
{
  SettingsInterface* bsi;
  bool game;
  int extra_multiplier;
};

bool IsHardwareRenderer(int renderer)
{
  switch (static_cast<GSRendererType>(renderer))
  {
    case GSRendererType::Auto:
    case GSRendererType::DX11:
    case GSRendererType::OpenGL:
    case GSRendererType::Vulkan:
    case GSRendererType::DX12:
    case GSRendererType::Metal:
      return true;
    default:
      return false;
  }
}

// The game's value when a game is edited and its layer holds the key, else the base layer's.
template <typename T, typename Read>
T Effective(const Derived& d, T default_value, Read read)
{
  T value = default_value;
  if (d.game && read(d.bsi, &value))
    return value;
  value = default_value;
  read(Host::Internal::BaseSettingsLayer(), &value);
  return value;
}

bool EffectiveGSBool(const Derived& d, const char* key, bool default_value = false)
{
  return Effective<bool>(d, default_value,
                         [key](SettingsInterface* layer, bool* value) { return layer->ReadBoolValue(kGS, key, value); });
}

int EffectiveInt(const Derived& d, const char* key, int default_value)
{
  return Effective<int>(d, default_value,
                        [key](SettingsInterface* layer, int* value) { return layer->ReadIntValue(kGS, key, value); });
}

// Lists the adapters again only when the renderer in effect differs from the one listed for.
const std::vector<GSAdapterEntry>& AdapterList(int renderer)
{
  auto& state = State();
  if (!state.graphics_adapters_valid || state.graphics_adapters_renderer != static_cast<uint8_t>(renderer))
  {
    state.graphics_adapters = GSListAdapters(static_cast<GSRendererType>(renderer));
    state.graphics_adapters_renderer = static_cast<uint8_t>(renderer);
    state.graphics_adapters_valid = true;
  }
  return state.graphics_adapters;
}

// The whole number a stored multiplier text starts with, 0 when it reads as none.
int StoredMultiplier(const std::string& text)
{
  double value = 0.0;
  if (!SettingValueText::ParseDouble(text, &value) || !(value >= 1.0 && value <= kMaxMultipliers) ||
      value != std::floor(value))
    return 0;
  return static_cast<int>(value);
}

Derived DeriveValues(SettingsInterface* bsi)
{
  Derived d{};
  d.bsi = bsi;
  d.game = FullscreenUI::Internal::IsGameLayer(bsi);
  d.renderer_setting = -1;
  if (!d.game || !bsi->ReadIntValue(kGS, "Renderer", &d.renderer_setting))
    d.renderer_setting = Host::Internal::BaseSettingsLayer()->ReadIntValue(kGS, "Renderer", -1);
  d.hardware = IsHardwareRenderer(d.renderer_setting);
  d.dx11 = d.renderer_setting == static_cast<int>(GSRendererType::DX11);
  d.vulkan = d.renderer_setting == static_cast<int>(GSRendererType::Vulkan);
  d.renderer = d.renderer_setting == -1 ? GSInfo::PreferredHardwareRenderer() : d.renderer_setting;

  const std::vector<GSAdapterEntry>& adapters = AdapterList(d.renderer);
  d.max_multiplier = kBaseMultipliers;
  if (d.hardware && !adapters.empty())
  {
    const std::string name = bsi->ReadStringValue(kGS, "Adapter", "");
    auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                [&](const GSAdapterEntry& entry) { return !name.empty() && entry.name == name; });
    if (adapter == adapters.end())
      adapter = adapters.begin();
    const int limit = static_cast<int>(
      std::clamp<uint32_t>(adapter->max_upscale_multiplier, kBaseMultipliers, kMaxMultipliers));
    if (limit > kBaseMultipliers)
    {
      d.extended_available = true;
      bool extended = false;
      if (bsi->ReadBoolValue(kGS, "ExtendedUpscalingMultipliers", &extended) && extended)
        d.max_multiplier = limit;
    }
  }
  std::string stored;
  if (bsi->ReadStringValue(kGS, "upscale_multiplier", &stored))
  {
    const int k = StoredMultiplier(stored);
    if (k > d.max_multiplier)
      d.extra_multiplier = k;
  }
  d.multiplier_choices = d.max_multiplier + (d.extra_multiplier != 0 ? 1 : 0);
  return d;
}

void DrawGraphicsToggle(const Derived& d, const char* icon, const char* label, const char* summary, const char* key,
                        bool default_value, bool enabled = true, const char* section = kGS)
{
  FullscreenUI::DrawToggleSetting(d.bsi, Titled(icon, label).c_str(), Tr(summary), section, key, default_value,
                                  enabled, true);
}

template <size_t N>
void IntList(const Derived& d, const char* icon, const char* label, const char* summary, const char* key,
             int default_value, const char* const (&names)[N], int offset = 0, bool enabled = true)
{
  FullscreenUI::DrawIntListSetting(d.bsi, Titled(icon, label).c_str(), Tr(summary), kGS, key, default_value, names, N,
                                   true, offset, enabled);
}

void IntRange(const Derived& d, const char* icon, const char* label, const char* summary, const char* key,
              int default_value, int min_value, int max_value, const char* format, bool enabled = true)
{
  FullscreenUI::DrawIntRangeSetting(d.bsi, Titled(icon, label).c_str(), Tr(summary), kGS, key, default_value,
                                    min_value, max_value, format, enabled);
}

void IntSpin(const Derived& d, const char* icon, const char* label, const char* summary, const char* key,
             int min_value, int max_value, const char* format, bool enabled = true)
{
  FullscreenUI::DrawIntSpinBoxSetting(d.bsi, Titled(icon, label).c_str(), Tr(summary), kGS, key, 0, min_value,
                                      max_value, 1, format, enabled);
}

// The multiplier row: the stored text and the default match a choice by their numeric value, so
// "1.000000" shows the native choice and "2.0" the second; a text that reads as no listed number
// shows "Unknown". Choices store "1" to "25".
void DrawMultiplierRow(const Derived& d)
{
  std::vector<int> choices;
  for (int k = 1; k <= d.max_multiplier; ++k)
    choices.push_back(k);
  if (d.extra_multiplier != 0)
    choices.push_back(d.extra_multiplier);

  const std::optional<std::string> current =
    FullscreenUI::Internal::CurrentString(d.bsi, kGS, "upscale_multiplier", "1.000000");
  const int current_k = current ? StoredMultiplier(*current) : 0;
  const auto found = std::find(choices.begin(), choices.end(), current_k);
  const char* value_text = !current                  ? FullscreenUI::Internal::UseGlobalText()
                           : found != choices.end() ? Tr(kUpscaleNames[current_k - 1])
                                                    : Tr("Unknown");
  const std::string title = Titled("\xEF\x82\x8E", "Internal Resolution");
  if (!ImGuiFullscreen::OptionButtonWithValue(
        title.c_str(), Tr("Multiplies the render resolution by the specified factor (upscaling)."), value_text, true,
        50.0f))
    return;
  ImGuiFullscreen::ChoicePopupOptions options;
  if (d.game)
    options.emplace_back(FullscreenUI::Internal::UseGlobalText(), !current);
  for (const int k : choices)
    options.emplace_back(Tr(kUpscaleNames[k - 1]), current && k == current_k);
  FullscreenUI::Internal::ShowSettingChoices(
    title.c_str(), d.game, kGS, "upscale_multiplier", std::move(options),
    [choices](SettingsInterface* layer, const char* section, const char* key, int32_t index) {
      if (static_cast<size_t>(index) < choices.size())
        layer->SetStringValue(section, key, kUpscaleValues[choices[static_cast<size_t>(index)] - 1]);
    });
}

void DrawGraphicsApi(const Derived& d)
{
  static constexpr const char* kNames[] = {"Automatic (Default)", "Direct3D 11 (Legacy)", "Direct3D 12", "Vulkan",
                                           "Software Renderer",   "Null"};
  static constexpr const char* kValues[] = {"-1", "3", "15", "14", "13", "11"};
  ImGuiFullscreen::SectionHeading(Tr("Graphics API"));
  FullscreenUI::DrawStringListSetting(d.bsi, Titled("\xEF\x87\xBC", "Graphics API").c_str(),
                                      Tr("Selects the API used to render the emulated GS."), kGS, "Renderer", "-1",
                                      kNames, kValues, std::size(kValues), true);
}

void DrawDisplay(const Derived& d)
{
  static constexpr const char* kDeinterlace[] = {
    "Automatic (Default)", "No Deinterlacing", "Weave (Top Field First, Sawtooth)",
    "Weave (Bottom Field First, Sawtooth)", "Bob (Top Field First)", "Bob (Bottom Field First)",
    "Blend (Top Field First, Half FPS)", "Blend (Bottom Field First, Half FPS)", "Adaptive (Top Field First)",
    "Adaptive (Bottom Field First)"};
  static constexpr const char* kScreenshotSize[] = {"Display Resolution (Aspect Corrected)",
                                                    "Internal Resolution (Aspect Corrected)",
                                                    "Internal Resolution (No Aspect Correction)"};
  static constexpr const char* kScreenshotFormat[] = {"PNG", "JPEG", "WebP"};
  static constexpr const char* kPresentFilter[] = {"Off", "Bilinear (Smooth)", "Bilinear (Sharp)"};
  const char* const* aspect = VemuxConfig::GraphicsOptions::AspectRatioNames;
  const char* const* fmv_aspect = VemuxConfig::GraphicsOptions::FMVAspectRatioSwitchNames;

  ImGuiFullscreen::SectionHeading(Tr("Display"));
  FullscreenUI::DrawStringListSetting(d.bsi, Titled("\xEF\x81\xA6", "Aspect Ratio").c_str(),
                                      Tr("Selects the aspect ratio to display the game content at."), kGS,
                                      "AspectRatio", "Auto 4:3/3:2", aspect, aspect, 0, false);
  FullscreenUI::DrawStringListSetting(d.bsi, Titled("\xEF\x80\xBD", "FMV Aspect Ratio Override").c_str(),
                                      Tr("Selects the aspect ratio for display when a FMV is detected as playing."),
                                      kGS, "FMVAspectRatioSwitch", "Auto 4:3/3:2", fmv_aspect, fmv_aspect, 0, false);
  IntList(d, "\xEF\x89\xAC", "Deinterlacing",
          "Selects the algorithm used to convert the PS2's interlaced output to progressive for display.",
          "deinterlace_mode", 0, kDeinterlace);
  DrawGraphicsToggle(d, "\xEF\x89\xAC", "Disable Interlace Offset",
                     "Disables interlacing offset which may reduce blurring in some situations.",
                     "disable_interlace_offset", false);
  IntList(d, "\xEF\x81\x87", "Screenshot Resolution", "Determines the resolution at which screenshots will be saved.",
          "ScreenshotSize", 0, kScreenshotSize);
  IntList(d, "\xEF\xA1\xBC", "Screenshot Format", "Selects the format which will be used to save screenshots.",
          "ScreenshotFormat", 0, kScreenshotFormat);
  IntRange(d, "\xEF\x98\xA4", "Screenshot Quality", "Selects the quality at which screenshots will be compressed.",
           "ScreenshotQuality", 90, 1, 100, Tr("%d%%"));
  IntRange(d, "\xEF\x83\xAC", "Vertical Stretch", "Increases or decreases the virtual picture size vertically.", "StretchY",
           100, 10, 300, Tr("%d%%"));
  FullscreenUI::DrawIntRectSetting(d.bsi, Titled("\xEF\x84\xA5", "Crop").c_str(),
                                   Tr("Crops the image, while respecting aspect ratio."), kGS, "CropLeft", 0,
                                   "CropTop", 0, "CropRight", 0, "CropBottom", 0, 0, 720, 1, Tr("%dpx"));
  if (!d.game)
  {
    DrawGraphicsToggle(d, "\xEF\x89\xAC", "Apply Widescreen Patches",
                       "Enables loading widescreen patches from pnach files.", "EnableWideScreenPatches", false, true,
                       "EmuCore");
    DrawGraphicsToggle(d, "\xEF\x89\xAC", "Apply No-Interlacing Patches",
                       "Enables loading no-interlacing patches from pnach files.", "EnableNoInterlacingPatches", false,
                       true, "EmuCore");
  }
  IntList(d, "\xEF\x80\x8A", "Bilinear Filtering", "Smooths out the image when upscaling the console to the screen.",
          "linear_present_mode", 2, kPresentFilter);
  DrawGraphicsToggle(
    d, "\xEF\x85\x8C", "Integer Scaling",
    "Adds padding to the display area to ensure that the ratio between pixels on the host to pixels in the "
    "console is an integer number. May result in a sharper image in some 2D games.",
    "IntegerScaling", false);
  DrawGraphicsToggle(d, "\xEF\x8D\xA0", "Screen Offsets",
                     "Enables PCRTC Offsets which position the screen as the game requests.", "pcrtc_offsets", false);
  DrawGraphicsToggle(
    d, "\xEF\x8C\x9E", "Show Overscan",
    "Enables the option to show the overscan area on games which draw more than the safe area of the screen.",
    "pcrtc_overscan", false);
  DrawGraphicsToggle(
    d, "\xEF\x94\xB0", "Anti-Blur",
    "Enables internal Anti-Blur hacks. Less accurate to PS2 rendering but will make a lot of games look less "
    "blurry.",
    "pcrtc_antiblur", true);
}

void DrawRendering(const Derived& d)
{
  ImGuiFullscreen::SectionHeading(Tr("Rendering"));
  if (!d.hardware)
  {
    IntRange(d, "\xEF\x83\x80", "Software Rendering Threads",
             "Number of threads to use in addition to the main GS thread for rasterization.", "extrathreads", 2, 0,
             10, "%d");
    DrawGraphicsToggle(d, "\xEF\x9F\x98", "Auto Flush",
                       "Force a primitive flush when a framebuffer is also an input texture.", "autoflush_sw", true);
    DrawGraphicsToggle(d, "\xEF\x85\x80", "Mipmapping", "Enables emulation of the GS's texture mipmapping.", "mipmap",
                       true);
    return;
  }
  static constexpr const char* kFilter[] = {"Nearest", "Bilinear (Forced)", "Bilinear (PS2)",
                                            "Bilinear (Forced excluding sprite)"};
  static constexpr const char* kTrilinear[] = {"Automatic (Default)", "Off (None)", "Trilinear (PS2)",
                                               "Trilinear (Forced)"};
  static constexpr const char* kAnisoNames[] = {"Off (Default)", "2x", "4x", "8x", "16x"};
  static constexpr const char* kAnisoValues[] = {"0", "2", "4", "8", "16"};
  static constexpr const char* kDithering[] = {"Off", "Scaled", "Unscaled (Default)", "Force 32bit"};
  static constexpr const char* kBlending[] = {"Minimum", "Basic (Recommended)", "Medium", "High", "Full (Slow)",
                                              "Maximum (Very Slow)"};
  DrawMultiplierRow(d);
  IntList(d, "\xEF\x80\x89", "Texture Filtering", "Selects where bilinear filtering is utilized when rendering textures.",
          "filter", 2, kFilter);
  IntList(d, "\xEF\x80\x89", "Trilinear Filtering", "Selects where trilinear filtering is utilized when rendering textures.",
          "TriFilter", -1, kTrilinear, -1);
  FullscreenUI::DrawStringListSetting(d.bsi, Titled("\xEF\x8A\xA8", "Anisotropic Filtering").c_str(),
                                      Tr("Selects where anisotropic filtering is utilized when rendering textures."),
                                      kGS, "MaxAnisotropy", "0", kAnisoNames, kAnisoValues, std::size(kAnisoValues),
                                      true);
  IntList(d, "\xEF\x97\x87", "Dithering", "Selects the type of dithering applies when the game requests it.",
          "dithering_ps2", 2, kDithering);
  IntList(d, "\xEF\x96\xBC", "Blending Accuracy",
          "Determines the level of accuracy when emulating blend modes not supported by the host graphics API.",
          "accurate_blending_unit", 1, kBlending);
  DrawGraphicsToggle(d, "\xEF\x87\xBB", "AA1", "Enables emulation of the GS's edge anti-aliasing (AA1).", "HWAA1",
                     false);
  DrawGraphicsToggle(
    d, "\xEF\x81\x83", "Accurate Alpha Test",
    "Enables accurate alpha testing, which some games require to render correctly. This may require more draw "
    "calls and result in a speed penalty.",
    "HWAccurateAlphaTest", false);
  DrawGraphicsToggle(d, "\xEF\x85\x80", "Mipmapping", "Enables emulation of the GS's texture mipmapping.", "hw_mipmap",
                     true);
  if (d.renderer != static_cast<int>(GSRendererType::OpenGL))
  {
    DrawGraphicsToggle(
      d, "\xEF\x97\xBD", "Rasterizer Ordered View",
      "Enables Rasterizer Ordered View (ROV), which allows feedback loops to be executed with fewer draw calls. "
      "Can improve performance in feedback heavy games with higher accuracy settings.",
      "HWROV", false);
  }
}

void DrawUpscalingFixes(const Derived& d)
{
  static constexpr const char* kHalfPixel[] = {"Off (Default)",       "Normal (Vertex)",
                                               "Special (Texture)",   "Special (Texture - Aggressive)",
                                               "Align to Native",     "Align to Native - with Texture Offset"};
  static constexpr const char* kNativeScaling[] = {"Off (Default)", "Normal", "Aggressive", "Normal (Maintain Upscale)",
                                                   "Aggressive (Maintain Upscale)"};
  static constexpr const char* kRoundSprite[] = {"Off (Default)", "Half", "Full"};
  static constexpr const char* kBilinearHack[] = {"Automatic (Default)", "Force Bilinear", "Force Nearest"};
  ImGuiFullscreen::SectionHeading(Tr("Upscaling Fixes"));
  IntList(d, "\xEF\x81\x87", "Half Pixel Offset", "Adjusts vertices relative to upscaling.", "UserHacks_HalfPixelOffset", 0,
          kHalfPixel);
  IntList(d, "\xEF\x81\xA6", "Native Scaling", "Attempt to do rescaling at native resolution.", "UserHacks_native_scaling", 0,
          kNativeScaling);
  IntList(d, "\xEF\x84\x91", "Round Sprite", "Adjusts sprite coordinates.", "UserHacks_round_sprite_offset", 0,
          kRoundSprite);
  IntList(d, "\xEF\x95\x9D", "Bilinear Dirty Upscale",
          "Can smooth out textures due to be bilinear filtered when upscaling. E.g. Brave sun glare.",
          "UserHacks_BilinearHack", 0, kBilinearHack);
  IntSpin(d, "\xEF\x81\xBE", "Texture Offsets X", "Adjusts target texture offsets.", "UserHacks_TCOffsetX", -4096, 4096,
          "%d");
  IntSpin(d, "\xEF\x81\xBD", "Texture Offsets Y", "Adjusts target texture offsets.", "UserHacks_TCOffsetY", -4096, 4096,
          "%d");
  DrawGraphicsToggle(d, "\xEF\x80\xB7", "Align Sprite", "Fixes issues with upscaling (vertical lines) in some games.",
                     "UserHacks_align_sprite_X", false);
  DrawGraphicsToggle(d, "\xEF\x81\xA6", "Merge Sprite",
                     "Replaces multiple post-processing sprites with a larger single sprite.",
                     "UserHacks_merge_pp_sprite", false);
  DrawGraphicsToggle(
    d, "\xEF\x80\xB7", "Force Even Sprite Position",
    "Lowers the GS precision to avoid gaps between pixels when upscaling. Fixes the text on Wild Arms games.",
    "UserHacks_ForceEvenSpritePosition", false);
  DrawGraphicsToggle(d, "\xEF\x94\xBF", "Unscaled Palette Texture Draws",
                     "Can fix some broken effects which rely on pixel perfect precision.",
                     "UserHacks_NativePaletteDraw", false);
}

void DrawHardwareFixes(const Derived& d)
{
  if (!d.game || !d.hardware)
    return;
  static constexpr const char* kSpriteSize[] = {"0 (Disabled)",        "1 (64 Max Width)",  "2 (128 Max Width)",
                                                "3 (192 Max Width)",   "4 (256 Max Width)", "5 (320 Max Width)",
                                                "6 (384 Max Width)",   "7 (448 Max Width)", "8 (512 Max Width)",
                                                "9 (576 Max Width)",   "10 (640 Max Width)"};
  static constexpr const char* kSpriteLevel[] = {"Sprites Only", "Sprites/Triangles", "Blended Sprites/Triangles"};
  static constexpr const char* kClutRender[] = {"0 (Disabled)", "1 (Normal)", "2 (Aggressive)"};
  static constexpr const char* kTargetClut[] = {"Disabled (Default)", "Enabled (Exact Match)",
                                                "Enabled (Check Inside Target)"};
  static constexpr const char* kAutoFlush[] = {"Disabled (Default)", "Enabled (Sprites Only)",
                                               "Enabled (All Primitives)"};
  static constexpr const char* kInsideRt[] = {"Disabled", "Inside Target", "Merge Targets"};
  static constexpr const char* kDepth24[] = {"Disabled (Default)", "Prioritize Upper Bits", "Prioritize Lower Bits"};

  ImGuiFullscreen::SectionHeading(Tr("Hardware Fixes"));
  DrawGraphicsToggle(d, "\xEF\x95\x92", "Manual Hardware Renderer Fixes",
                     "Disables automatic hardware fixes, allowing you to set fixes manually.", "UserHacks", false);
  if (!EffectiveGSBool(d, "UserHacks"))
    return;
  IntList(d, "\xEF\x98\x9F", "CPU Sprite Render Size", "Uses software renderer to draw texture decompression-like sprites.",
          "UserHacks_CPUSpriteRenderBW", 0, kSpriteSize);
  IntList(d, "\xEF\x98\x9F", "CPU Sprite Render Level", "Determines filter level for CPU sprite render.",
          "UserHacks_CPUSpriteRenderLevel", 0, kSpriteLevel);
  IntList(d, "\xEF\x94\xBF", "Software CLUT Render", "Uses software renderer to draw texture CLUT points/sprites.",
          "UserHacks_CPUCLUTRender", 0, kClutRender);
  IntList(d, "\xEF\x94\xBF", "GPU Target CLUT",
          "Try to detect when a game is drawing its own color palette and then renders it on the GPU with special "
          "handling.",
          "UserHacks_GPUTargetCLUTMode", 0, kTargetClut);
  IntSpin(d, "\xEF\x81\x8E", "Skip Draw Range Start", "Object range to skip drawing.", "UserHacks_SkipDraw_Start", 0, 5000,
          "%d");
  IntSpin(d, "\xEF\x81\x91", "Skip Draw Range End", "Object range to skip drawing.", "UserHacks_SkipDraw_End", 0, 5000,
          "%d");
  IntList(d, "\xEF\x94\x9A", "Auto Flush", "Force a primitive flush when a framebuffer is also an input texture.",
          "UserHacks_AutoFlushLevel", 0, kAutoFlush);
  DrawGraphicsToggle(d, "\xEF\x8B\x9B", "Framebuffer Conversion",
                     "Convert 4-bit and 8-bit framebuffer on the CPU instead of the GPU.",
                     "UserHacks_CPU_FB_Conversion", false);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Depth Conversion",
                     "Disable the support of depth buffers in the texture cache.", "UserHacks_DisableDepthSupport",
                     false);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Safe Features", "This option disables multiple safe features.",
                     "UserHacks_Disable_Safe_Features", false);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Render Fixes", "This option disables game-specific render fixes.",
                     "UserHacks_DisableRenderFixes", false);
  DrawGraphicsToggle(d, "\xEF\x80\x99", "Preload Frame Data",
                     "Uploads GS data when rendering a new frame to reproduce some effects accurately.",
                     "preload_frame_with_gs_data", false);
  DrawGraphicsToggle(
    d, "\xEF\x81\x9E", "Disable Partial Source Invalidation",
    "Removes texture cache entries when there is any intersection, rather than only the intersected areas.",
    "UserHacks_DisablePartialInvalidation", false);
  IntList(d, "\xEF\x92\x9E", "Texture Inside RT",
          "Allows the texture cache to reuse as an input texture the inner portion of a previous framebuffer.",
          "UserHacks_TextureInsideRt", 0, kInsideRt);
  DrawGraphicsToggle(d, "\xEF\x94\xAA", "Read Targets When Closing",
                     "Flushes all targets in the texture cache back to local memory when shutting down.",
                     "UserHacks_ReadTCOnClose", false);
  DrawGraphicsToggle(d, "\xEF\x84\xA5", "Estimate Texture Region",
                     "Attempts to reduce the texture size when games do not set it themselves (e.g. Snowblind games).",
                     "UserHacks_EstimateTextureRegion", false);
  DrawGraphicsToggle(
    d, "\xEF\x94\xBF", "GPU Palette Conversion",
    "When enabled GPU converts colormap-textures, otherwise the CPU will. It is a trade-off between GPU and CPU.",
    "paltex", false);
  DrawGraphicsToggle(d, "\xEF\x97\xBD", "Draw Buffering",
                     "Attempts to reduce draw calls in games which do heavy context switching for blending purposes.",
                     "UserHacks_DrawBuffering", false);
  IntList(d, "\xEF\x97\xBD", "Limit Depth to 24 Bits",
          "Truncate 32-bit depth values to 24 bits. Helps games struggling with Z-fighting.",
          "UserHacks_Limit24BitDepth", 0, kDepth24);
  DrawUpscalingFixes(d);
}

void DrawTextureSections(const Derived& d)
{
  if (!d.hardware)
    return;
  const bool dumping = EffectiveGSBool(d, "DumpReplaceableTextures");
  const bool loading = EffectiveGSBool(d, "LoadTextureReplacements");
  ImGuiFullscreen::SectionHeading(Tr("Texture Replacement"));
  DrawGraphicsToggle(d, "\xEF\x8C\x82", "Load Textures",
                     "Loads replacement textures where available and user-provided.", "LoadTextureReplacements", false);
  DrawGraphicsToggle(
    d, "\xEF\x84\x90", "Asynchronous Texture Loading",
    "Loads replacement textures on a worker thread, reducing microstutter when replacements are enabled.",
    "LoadTextureReplacementsAsync", true, loading);
  DrawGraphicsToggle(d, "\xEF\x87\x80", "Precache Textures",
                     "Preloads all replacement textures to memory. Not necessary with asynchronous loading.",
                     "PrecacheTextureReplacements", false, loading);
  if (!d.game)
  {
    FullscreenUI::DrawFolderSetting(d.bsi, Titled("\xEF\x81\xBC", "Search Directory").c_str(), "Folders", "Textures",
                                    EmuFolders::Textures);
  }
  ImGuiFullscreen::SectionHeading(Tr("Texture Dumping"));
  DrawGraphicsToggle(d, "\xEF\x80\x99", "Dump Textures", "Dumps replaceable textures to disk. Will reduce performance.",
                     "DumpReplaceableTextures", false);
  DrawGraphicsToggle(d, "\xEF\x8C\x82", "Dump Mipmaps", "Includes mipmaps when dumping textures.",
                     "DumpReplaceableMipmaps", false, dumping);
  DrawGraphicsToggle(d, "\xEF\x80\xBD", "Dump FMV Textures",
                     "Allows texture dumping when FMVs are active. You should not enable this.",
                     "DumpTexturesWithFMVActive", false, dumping);
}

void DrawPostProcessing(const Derived& d)
{
  static constexpr const char* kCas[] = {"None (Default)", "Sharpen Only (Internal Resolution)",
                                         "Sharpen and Resize (Display Resolution)"};
  ImGuiFullscreen::SectionHeading(Tr("Post-Processing"));
  const bool sharpening = EffectiveInt(d, "CASMode", 0) != 0;
  DrawGraphicsToggle(d, "\xEF\x81\xAE", "FXAA", "Enables FXAA post-processing shader.", "fxaa", false);
  IntList(d, "\xEF\x86\x85", "Contrast Adaptive Sharpening", "Enables FidelityFX Contrast Adaptive Sharpening.", "CASMode", 0,
          kCas);
  FullscreenUI::DrawIntSpinBoxSetting(
    d.bsi, Titled("\xEF\x8C\x83", "Sharpness").c_str(),
    Tr("Determines the intensity the sharpening effect in CAS post-processing."), kGS, "CASSharpness", 50, 0, 100, 1,
    Tr("%d%%"), sharpening);
}

void DrawFilters(const Derived& d)
{
  static constexpr const char* kTvShader[] = {"None (Default)",   "Scanline Filter", "Diagonal Filter",
                                              "Triangular Filter", "Wave Filter",    "Lottes CRT",
                                              "4xRGSS",            "NxAGSS"};
  ImGuiFullscreen::SectionHeading(Tr("Filters"));
  const bool shade_boost = EffectiveGSBool(d, "ShadeBoost");
  DrawGraphicsToggle(d, "\xEF\x8E\xA5", "Shade Boost", "Enables brightness/contrast/gamma/saturation adjustment.",
                     "ShadeBoost", false);
  IntRange(d, "\xEF\x86\x85", "Brightness", "Adjusts brightness. 50 is normal.", "ShadeBoost_Brightness", 50, 1, 100, "%d",
           shade_boost);
  IntRange(d, "\xEF\x83\xAB", "Contrast", "Adjusts contrast. 50 is normal.", "ShadeBoost_Contrast", 50, 1, 100, "%d",
           shade_boost);
  IntRange(d, "\xEF\x97\x87", "Gamma", "Adjusts gamma. 50 is normal.", "ShadeBoost_Gamma", 50, 1, 100, "%d", shade_boost);
  IntRange(d, "\xEF\x81\x83", "Saturation", "Adjusts saturation. 50 is normal.", "ShadeBoost_Saturation", 50, 1, 100, "%d",
           shade_boost);
  IntList(d, "\xEF\x89\xAC", "TV Shader",
          "Applies a shader which replicates the visual effects of different styles of television set.", "TVShader", 0,
          kTvShader);
}

void DrawAdvanced(const Derived& d)
{
  static constexpr const char* kDownload[] = {"Accurate (Recommended)", "Accurate Force Full (Can Reduce Readbacks)",
                                              "Disable Readbacks (Synchronize GS Thread)",
                                              "Unsynchronized (Non-Deterministic)", "Disabled (Ignore Transfers)"};
  static constexpr const char* kAutoForce[] = {"Automatic (Default)", "Force Disabled", "Force Enabled"};
  static constexpr const char* kCompression[] = {"Uncompressed", "LZMA (xz)", "Zstandard (zst)"};
  static constexpr const char* kPreloading[] = {"None", "Partial", "Full (Hash Cache)"};
  ImGuiFullscreen::SectionHeading(Tr("Advanced"));
  DrawGraphicsToggle(
    d, "\xEF\x81\x8E", "Skip Presenting Duplicate Frames",
    "Skips displaying frames that don't change in 25/30fps games. Can improve speed, but increase input lag/make "
    "frame pacing worse.",
    "SkipDuplicateFrames", true);
  DrawGraphicsToggle(
    d, "\xEF\x83\xA0", "Disable Mailbox Presentation",
    "Forces the use of FIFO over Mailbox presentation, i.e. double buffering instead of triple buffering. "
    "Usually results in worse frame pacing.",
    "DisableMailboxPresentation", false);
  DrawGraphicsToggle(
    d, "\xEF\x89\x8D", "Use Blit Swap Chain",
    "Uses a blit presentation model instead of flipping when using the Direct3D 11 graphics API. This usually "
    "results in slower performance, but may be required for some streaming applications, or to uncap framerates "
    "on some systems.",
    "UseBlitSwapChain", false, d.dx11);
  DrawGraphicsToggle(d, "\xEF\x82\x8E", "Extended Upscaling Multipliers",
                     "Displays additional, very high upscaling multipliers dependent on GPU and driver capability.",
                     "ExtendedUpscalingMultipliers", false, d.extended_available);
  if (d.game)
  {
    IntList(d, "\xEF\x8B\x9B", "Hardware Download Mode", "Changes synchronization behavior for GS downloads.",
            "HWDownloadMode", 0, kDownload);
  }
  IntList(d, "\xEF\x81\xA5", "Allow Exclusive Fullscreen",
          "Overrides the driver's heuristics for enabling exclusive fullscreen, or direct flip/scanout.",
          "ExclusiveFullscreenControl", -1, kAutoForce, -1, d.renderer_setting == -1 || d.vulkan);
  IntList(d, "\xEF\x8F\xAD", "Override Texture Barriers", "Forces texture barrier functionality to the specified value.",
          "OverrideTextureBarriers", -1, kAutoForce, -1);
  IntList(d, "\xEF\x87\x86", "GS Dump Compression", "Sets the compression algorithm for GS dumps.", "GSDumpCompression", 1,
          kCompression);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Framebuffer Fetch",
                     "Prevents the usage of framebuffer fetch when supported by host GPU.", "DisableFramebufferFetch",
                     false);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Shader Cache",
                     "Prevents the loading and saving of shaders/pipelines to disk.", "DisableShaderCache", false);
  DrawGraphicsToggle(d, "\xEF\x81\x9E", "Disable Vertex Shader Expand",
                     "Falls back to the CPU for expanding sprites/lines.", "DisableVertexShaderExpand", false);
  DrawGraphicsToggle(
    d, "\xEE\x95\xA2", "ROV Barriers Vulkan",
    "Forces extra barriers when using ROV with Vulkan to fix graphical issues present in some games and hardware "
    "configurations.",
    "HWROVBarriersVK", false);
  DrawGraphicsToggle(
    d, "\xEF\x8B\x9B", "Spin CPU During Readbacks",
    "Does useless work on the CPU during readbacks to prevent it from going into powersave modes. May improve "
    "performance during readbacks but with a significant increase in power usage.",
    "HWSpinCPUForReadbacks", false);
  DrawGraphicsToggle(
    d, "\xEF\x8B\x9B", "Spin GPU During Readbacks",
    "Submits useless work to the GPU during readbacks to prevent it from going into powersave modes. May improve "
    "performance during readbacks but with a significant increase in power usage.",
    "HWSpinGPUForReadbacks", false);
  IntList(d, "\xEF\x80\x99", "Texture Preloading",
          "Uploads full textures to the GPU on use, rather than only the utilized regions. Can improve performance in "
          "some games.",
          "texture_preloading", 0, kPreloading);
  // The GS options' own key names ("Framerate...").
  FullscreenUI::DrawFloatRangeSetting(d.bsi, Titled("\xEF\x89\xAC", "NTSC Frame Rate").c_str(),
                                      Tr("Determines what frame rate NTSC games run at."), kGS, "FramerateNTSC", 59.94f,
                                      10.0f, 300.0f, "%.2f Hz", 1.0f);
  FullscreenUI::DrawFloatRangeSetting(d.bsi, Titled("\xEF\x89\xAC", "PAL Frame Rate").c_str(),
                                      Tr("Determines what frame rate PAL games run at."), kGS, "FrameratePAL", 50.0f,
                                      10.0f, 300.0f, "%.2f Hz", 1.0f);
}

} // namespace

FullscreenUI::GraphicsPageValues FullscreenUI::Internal::DeriveGraphicsPageValues(SettingsInterface* bsi)
{
  return DeriveValues(bsi);
}

void FullscreenUI::DrawGraphicsSettingsPage(SettingsInterface* bsi, bool show_advanced)
{
  const Derived d = DeriveValues(bsi);
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  DrawGraphicsApi(d);
  DrawDisplay(d);
  DrawRendering(d);
  DrawHardwareFixes(d);
  DrawTextureSections(d);
  DrawPostProcessing(d);
  DrawFilters(d);
  if (show_advanced)
    DrawAdvanced(d);
  ImGuiFullscreen::EndButtonList();
}
