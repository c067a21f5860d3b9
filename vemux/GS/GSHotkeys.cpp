#include "vemux/GS/GSHotkeys.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>

namespace {

constexpr const char* kUpscaleIcon = "\xef\x82\x8e"; // U+F08E

constexpr const char* kAspectRatioNames[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"};
constexpr const char* kDeinterlaceNames[] = {
  "Automatic",
  "Off",
  "Weave (Top Field First)",
  "Weave (Bottom Field First)",
  "Bob (Top Field First)",
  "Bob (Bottom Field First)",
  "Blend (Top Field First)",
  "Blend (Bottom Field First)",
  "Adaptive (Top Field First)",
  "Adaptive (Bottom Field First)",
};
constexpr const char* kTVShaderNames[] = {"None (Default)", "Scanline Filter", "Diagonal Filter", "Triangular Filter",
                                          "Wave Filter",    "Lottes CRT",      "4xRGSS",          "NxAGSS"};
constexpr const char* kBlendingNames[] = {"Minimum", "Basic", "Medium", "High", "Full", "Maximum"};

// The turbo hold of "HoldTurbo": the limiter mode from before the press and whether a hold is on.
// A plain byte each: the boot clears the flag while the handler ignores every event.
LimiterMode s_turbo_saved_mode = LimiterMode::Nominal;
bool s_turbo_held = false;

GSHotkeyLinks s_default_links;
std::atomic<GSHotkeyLinks*> s_links{&s_default_links};

GSHotkeyLinks& L()
{
  return GSHotkeys::Links();
}

void PostMessage(const char* key, std::string_view text, float seconds)
{
  GSMessages::QueueIconOSDMessage(key, {}, text, seconds);
}

std::string Translate(const char* text)
{
  return Host::LookupTranslationAsString("Hotkeys", text);
}

// A translated format with one value.
template <typename T>
std::string TranslateFormat(const char* context, const char* format, const T& value)
{
  return fmt::format(fmt::runtime(Host::LookupTranslationAsView(context, format)), value);
}

// Queued work runs on the GS thread, and only while a renderer exists there.
template <typename F>
void QueueForRenderer(F&& work)
{
  MTGS::QueueGSThreadCall([work = std::forward<F>(work)]() mutable {
    if (L().HasRenderer())
      work();
  });
}

bool Released(int32_t pressed)
{
  return pressed == 0;
}

void Screenshot(int32_t pressed)
{
  if (Released(pressed))
    QueueForRenderer([] { L().RequestScreenshot({}, 0); });
}

void ToggleVideoCapture(int32_t pressed)
{
  if (!Released(pressed))
    return;
  if (L().IsCaptureActive())
  {
    QueueForRenderer([] { L().StopVideoCapture(); });
  }
  else
  {
    QueueForRenderer([] {
      L().StartVideoCapture(fmt::format("{}.{}", L().MakeCaptureFileName(), g_emulator_config.GS.CaptureContainer));
    });
  }
  L().WaitGS();
}

void DumpSingleFrame(int32_t pressed)
{
  if (Released(pressed))
    QueueForRenderer([] { L().RequestScreenshot({}, 1); });
}

void DumpMultiFrame(int32_t pressed)
{
  if (pressed > 0)
    QueueForRenderer([] { L().RequestScreenshot({}, -1); });
  else
    QueueForRenderer([] { L().CancelScreenshot(); });
}

void ToggleSoftwareRendering(int32_t pressed)
{
  if (Released(pressed))
    L().FlipSoftwareRendering();
}

void IncreaseUpscale(int32_t pressed)
{
  if (Released(pressed))
    GSAdjustUpscale(1.0f);
}

void DecreaseUpscale(int32_t pressed)
{
  if (Released(pressed))
    GSAdjustUpscale(-1.0f);
}

// Items the configuration shows are hidden and shown again; positions go to none and back.
void ToggleOSD(int32_t pressed)
{
  if (!Released(pressed))
    return;
  VemuxConfig::GraphicsOptions& active = g_gs_active_options;
  const VemuxConfig::GraphicsOptions& configured = g_emulator_config.GS;
  active.OsdShowSettings ^= configured.OsdShowSettings;
  active.OsdshowPatches ^= configured.OsdshowPatches;
  active.OsdShowInputs ^= configured.OsdShowInputs;
  active.OsdShowVideoCapture ^= configured.OsdShowVideoCapture;
  active.OsdShowInputRec ^= configured.OsdShowInputRec;
  active.OsdShowTextureReplacements ^= configured.OsdShowTextureReplacements;
  active.OsdMessagesPos = active.OsdMessagesPos == OsdOverlayPos::None ? configured.OsdMessagesPos : OsdOverlayPos::None;
  active.OsdPerformancePos =
    active.OsdPerformancePos == OsdOverlayPos::None ? configured.OsdPerformancePos : OsdOverlayPos::None;
}

void CycleAspectRatio(int32_t pressed)
{
  if (!Released(pressed))
    return;
  const uint32_t next = (static_cast<uint32_t>(g_emulator_config.CurrentAspectRatio) + 1) % 5;
  g_emulator_config.CurrentAspectRatio = static_cast<AspectRatioType>(next);
  PostMessage("CycleAspectRatio", TranslateFormat("Hotkeys", "Aspect ratio set to '{}'.", kAspectRatioNames[next]),
              2.5f);
}

// Flips one graphics option of the configuration, says which way it went and applies it.
void ToggleGraphicsOption(const char* key, bool (*flip)(VemuxConfig::GraphicsOptions&), const char* enabled,
                          const char* disabled)
{
  const bool now_on = flip(g_emulator_config.GS);
  PostMessage(key, Translate(now_on ? enabled : disabled), 5.0f);
  L().ApplySettings();
}

void ToggleMipmapMode(int32_t pressed)
{
  if (!Released(pressed))
    return;
  ToggleGraphicsOption(
    "ToggleMipmapMode",
    [](VemuxConfig::GraphicsOptions& gs) {
      gs.hw_mipmap = !gs.hw_mipmap;
      return bool(gs.hw_mipmap);
    },
    "Hardware mipmapping is now enabled.", "Hardware mipmapping is now disabled.");
}

void CycleInterlaceMode(int32_t pressed)
{
  if (!Released(pressed))
    return;
  const uint32_t next = (static_cast<uint32_t>(g_emulator_config.GS.deinterlace_mode) + 1) % 10;
  const GSInterlaceMode mode = static_cast<GSInterlaceMode>(next);
  g_emulator_config.GS.deinterlace_mode = mode;
  PostMessage("CycleInterlaceMode", TranslateFormat("Hotkeys", "Deinterlace mode set to '{}'.", kDeinterlaceNames[next]),
              2.5f);
  QueueForRenderer([mode] { g_gs_active_options.deinterlace_mode = mode; });
}

void CycleTVShader(int32_t pressed)
{
  if (!Released(pressed))
    return;
  const uint8_t next = static_cast<uint8_t>((g_emulator_config.GS.TVShader + 1) % 8);
  g_emulator_config.GS.TVShader = next;
  PostMessage("CycleTVShader", TranslateFormat("Hotkeys", "TV shader set to '{}'.", kTVShaderNames[next]), 2.5f);
  QueueForRenderer([next] { g_gs_active_options.TVShader = next; });
}

void CycleBlendingAccuracy(int32_t pressed)
{
  if (!Released(pressed))
    return;
  const uint8_t next = static_cast<uint8_t>((g_emulator_config.GS.accurate_blending_unit + 1) % 6);
  g_emulator_config.GS.accurate_blending_unit = next;
  PostMessage("CycleBlendingAccuracy",
              TranslateFormat("Hotkeys", "Blending Accuracy set to {}.", kBlendingNames[next]), 2.5f);
  QueueForRenderer([next] { g_gs_active_options.accurate_blending_unit = next; });
}

// Both texture toggles post under one key: the later message replaces the earlier.
void ToggleTextureDumping(int32_t pressed)
{
  if (!Released(pressed))
    return;
  ToggleGraphicsOption(
    "ToggleTextureReplacements",
    [](VemuxConfig::GraphicsOptions& gs) {
      gs.DumpReplaceableTextures = !gs.DumpReplaceableTextures;
      return bool(gs.DumpReplaceableTextures);
    },
    "Texture dumping is now enabled.", "Texture dumping is now disabled.");
}

void ToggleTextureReplacements(int32_t pressed)
{
  if (!Released(pressed))
    return;
  ToggleGraphicsOption(
    "ToggleTextureReplacements",
    [](VemuxConfig::GraphicsOptions& gs) {
      gs.LoadTextureReplacements = !gs.LoadTextureReplacements;
      return bool(gs.LoadTextureReplacements);
    },
    "Texture replacements are now enabled.", "Texture replacements are now disabled.");
}

void ReloadTextureReplacements(int32_t pressed)
{
  if (!Released(pressed))
    return;
  if (!g_emulator_config.GS.LoadTextureReplacements)
  {
    PostMessage("ReloadTextureReplacements", Translate("Texture replacements are not enabled."), 5.0f);
    return;
  }
  PostMessage("ReloadTextureReplacements", Translate("Reloading texture replacements..."), 5.0f);
  QueueForRenderer([] {
    L().RescanReplacementDirectory();
    L().PurgeRendererCaches(true, false, true);
  });
}

} // namespace

const HotkeyEntry g_gs_hotkeys[] = {
  {"Screenshot", "Graphics", "Save Screenshot", Screenshot},
  {"ToggleVideoCapture", "Graphics", "Toggle Video Capture", ToggleVideoCapture},
  {"GSDumpSingleFrame", "Graphics", "Save Single Frame GS Dump", DumpSingleFrame},
  {"GSDumpMultiFrame", "Graphics", "Save Multi Frame GS Dump", DumpMultiFrame},
  {"ToggleSoftwareRendering", "Graphics", "Toggle Software Rendering", ToggleSoftwareRendering},
  {"IncreaseUpscaleMultiplier", "Graphics", "Increase Upscale Multiplier", IncreaseUpscale},
  {"DecreaseUpscaleMultiplier", "Graphics", "Decrease Upscale Multiplier", DecreaseUpscale},
  {"ToggleOSD", "Graphics", "Toggle On-Screen Display", ToggleOSD},
  {"CycleAspectRatio", "Graphics", "Cycle Aspect Ratio", CycleAspectRatio},
  {"ToggleMipmapMode", "Graphics", "Toggle Hardware Mipmapping", ToggleMipmapMode},
  {"CycleInterlaceMode", "Graphics", "Cycle Deinterlace Mode", CycleInterlaceMode},
  {"CycleTVShader", "Graphics", "Cycle TV Shader", CycleTVShader},
  {"CycleBlendingAccuracy", "Graphics", "Cycle Blending Accuracy", CycleBlendingAccuracy},
  {"ToggleTextureDumping", "Graphics", "Toggle Texture Dumping", ToggleTextureDumping},
  {"ToggleTextureReplacements", "Graphics", "Toggle Texture Replacements", ToggleTextureReplacements},
  {"ReloadTextureReplacements", "Graphics", "Reload Texture Replacements", ReloadTextureReplacements},
  {nullptr, nullptr, nullptr, nullptr},
};

void GSAdjustUpscale(float delta)
{
  GSHotkeyLinks& links = L();
  if (!links.HasRenderer())
    return;
  if (!GSRendererIsHardware() || g_gs_renderer_type == GSRendererType::Null)
  {
    GSMessages::QueueIconOSDMessage(
      "UpscaleMultiplierChanged", kUpscaleIcon,
      Host::LookupTranslationAsView("GS", "Upscaling can only be changed while using the Hardware Renderer."), 2.5f);
    return;
  }

  float value = g_emulator_config.GS.upscale_multiplier + delta;
  const float limit = g_active_gs_device ?
                        static_cast<float>(GSUpscaleLimitForTextureSize(g_active_gs_device->GetMaxTextureSize())) :
                        1.0f;
  const float cap = g_emulator_config.GS.ExtendedUpscalingMultipliers ? 25.0f : 12.0f;
  const float maximum = cap < limit ? cap : (limit >= 11.0f ? limit : 10.0f);
  std::string text;
  if (value <= 1.0f)
  {
    text = Host::LookupTranslationAsString("GS", "Upscale multiplier set to native resolution.");
    value = 1.0f;
  }
  else if (value >= maximum)
  {
    text = TranslateFormat("GS", "Upscale multiplier maximized to {}x.", maximum);
    value = maximum;
  }
  else
  {
    text = fmt::format(fmt::runtime(Host::LookupTranslationAsView("GS", "Upscale multiplier {} to {}x.")),
                       Host::LookupTranslationAsView("GS", delta > 0.0f ? "increased" : "decreased"), value);
  }

  uint32_t width = 0, height = 0;
  links.OutputResolution(&width, &height);
  const long scaled_width = std::lround(static_cast<float>(width) * value);
  const long scaled_height = std::lround(static_cast<float>(height) * value);
  GSMessages::QueueIconOSDMessage("UpscaleMultiplierChanged", kUpscaleIcon,
                                  fmt::format("{} ({} x {})", text, scaled_width, scaled_height), 2.5f);
  // The GS thread clamps the value to what the device can hold when it applies it.
  g_emulator_config.GS.upscale_multiplier = value;
  links.ApplySettings();
}

void HotkeyHoldTurbo(int32_t pressed)
{
  if (!VMManager::IsVMLive())
    return;
  if (pressed > 0 && !s_turbo_held)
  {
    s_turbo_saved_mode = VMManager::CurrentLimiterMode();
    s_turbo_held = true;
    VMManager::ChangeLimiterMode(s_turbo_saved_mode == LimiterMode::Turbo ? LimiterMode::Nominal : LimiterMode::Turbo);
  }
  else if (pressed >= 0 && s_turbo_held)
  {
    VMManager::ChangeLimiterMode(s_turbo_saved_mode);
    s_turbo_held = false;
  }
}

void HotkeyResetTurboHold()
{
  s_turbo_held = false;
}

GSHotkeyLinks::~GSHotkeyLinks() = default;

bool GSHotkeyLinks::HasRenderer()
{
  return false;
}

void GSHotkeyLinks::RequestScreenshot(std::string_view, int32_t) {}
void GSHotkeyLinks::CancelScreenshot() {}

std::string GSHotkeyLinks::MakeCaptureFileName()
{
  return {};
}

bool GSHotkeyLinks::StartVideoCapture(std::string)
{
  return false;
}

void GSHotkeyLinks::StopVideoCapture()
{
  GSCapture::StopCapture();
}

bool GSHotkeyLinks::IsCaptureActive()
{
  return GSCapture::IsCaptureActive();
}

void GSHotkeyLinks::PurgeRendererCaches(bool, bool, bool) {}
void GSHotkeyLinks::RescanReplacementDirectory() {}

bool GSHotkeyLinks::OutputResolution(uint32_t* width, uint32_t* height)
{
  *width = 0;
  *height = 0;
  return false;
}

bool GSHotkeyLinks::TextureCacheMemory(MemoryUsage*)
{
  return false;
}

void GSHotkeyLinks::ApplySettings()
{
  if (MTGS::IsGSThreadOpen())
    MTGS::ApplySettings();
}

void GSHotkeyLinks::FlipSoftwareRendering()
{
  if (MTGS::IsGSThreadOpen())
    MTGS::FlipSoftwareRendering();
}

void GSHotkeyLinks::WaitGS()
{
  MTGS::WaitGS(false, false, false);
}

// Without the EE's video timing the guest runs at the configured NTSC rate.
float GSHotkeyLinks::GuestVerticalRate()
{
  return g_emulator_config.GS.FramerateNTSC;
}

void GSHotkeys::SetLinks(GSHotkeyLinks* links)
{
  s_links.store(links ? links : &s_default_links, std::memory_order_release);
}

GSHotkeyLinks& GSHotkeys::Links()
{
  return *s_links.load(std::memory_order_acquire);
}

GSHotkeyLinks* GSHotkeys::InstalledLinks()
{
  GSHotkeyLinks* links = s_links.load(std::memory_order_acquire);
  return links == &s_default_links ? nullptr : links;
}
