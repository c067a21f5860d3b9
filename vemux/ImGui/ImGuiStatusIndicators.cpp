#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ImGuiOverlays::Internal {
namespace {

constexpr const char* kPauseGlyph = "\xef\x81\x8c";     // U+F04C
constexpr const char* kSlomoGlyph = "\xe2\x8d\xba";     // U+237A
constexpr const char* kTurboGlyph = "\xef\x81\x90";     // U+F050
constexpr const char* kFastGlyph = "\xef\x81\x8e";      // U+F04E
constexpr const char* kRecordGlyph = "\xe2\x8d\x89";    // U+2349
constexpr const char* kReplayGlyph = "\xef\x81\x8b";    // U+F04B
constexpr const char* kReplacedGlyph = "\xef\x8c\x82";  // U+F302
constexpr const char* kDumpedGlyph = "\xef\x80\x99";    // U+F019
constexpr ImU32 kRed = IM_COL32(255, 0, 0, 255);
constexpr float kTwoPi = 6.28318531f;

// The shader-compile indicator fades in over its first 0.12 s and out over the 1.5 s after the
// last compile.
constexpr double kCompileFadeSeconds = 1.5;
constexpr double kCompileFadeInSeconds = 0.12;
bool s_compile_shown = false;
double s_compile_shown_since = 0.0;

std::string TranslateWithGlyph(const char* text, const char* glyph)
{
  return fmt::format(fmt::runtime(Host::LookupTranslationAsView("ImGuiOverlays", text)), glyph);
}

int RoundedAlpha(float scale, float alpha)
{
  return static_cast<int>(std::lround(scale * alpha));
}

void DrawVideoCapture(OverlayFrame& frame)
{
  const std::string text = fmt::format(" {}", Links().CaptureElapsedText());
  const ImVec2 glyph_size = MeasureText(frame, kRecordGlyph);
  const ImVec2 text_size = MeasureText(frame, text);
  const float text_x = frame.width - frame.margin - text_size.x;
  const float glyph_x = text_x - glyph_size.x;
  const float d = frame.shadow_offset;
  ImDrawList* list = frame.draw_list;
  list->AddText(frame.font, frame.font_size, ImVec2(glyph_x + d, frame.cursor + d), kShadowColour, kRecordGlyph);
  list->AddText(frame.font, frame.font_size, ImVec2(text_x + d, frame.cursor + d), kShadowColour, text.c_str());
  list->AddText(frame.font, frame.font_size, ImVec2(glyph_x, frame.cursor), kRed, kRecordGlyph);
  list->AddText(frame.font, frame.font_size, ImVec2(text_x, frame.cursor), kWhite, text.c_str());
  frame.cursor += std::max(glyph_size.y, text_size.y) + frame.spacing;
}

void DrawInputRecording(OverlayFrame& frame)
{
  bool recording = false;
  std::string texts[3];
  if (!Links().InputRecordingStatus(&recording, texts))
    return;
  if (recording)
    DrawTopRightText(frame, kRed, TranslateWithGlyph("{} Recording Input", kRecordGlyph));
  else
    DrawTopRightText(frame, IM_COL32(97, 240, 84, 255), TranslateWithGlyph("{} Replaying", kReplayGlyph));
  for (const std::string& text : texts)
    DrawTopRightText(frame, IM_COL32(117, 255, 241, 255), text);
}

} // namespace

std::string SpeedIndicatorText()
{
  ImGuiOverlayLinks& links = Links();
  if (links.VMState() == 3)
    return TranslateWithGlyph("{} Paused", kPauseGlyph);
  const VemuxConfig::SpeedLimitOptions& framerate = g_emulator_config.Framerate;
  const float target = links.TargetSpeed();
  if (target == framerate.NominalScalar || links.IsSyncedToHostRefresh())
    return {};
  if (target == framerate.SlomoScalar)
    return kSlomoGlyph;
  if (target == framerate.TurboScalar)
    return kTurboGlyph;
  return kFastGlyph;
}

std::string TextureReplacementText()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  std::string text;
  if (o.LoadTextureReplacements)
    text = fmt::format("{} Replaced: {}", kReplacedGlyph, Links().ReplacedTextureCount());
  if (o.DumpReplaceableTextures)
    text += fmt::format("{}{} Dumped: {}", text.empty() ? "" : " | ", kDumpedGlyph, Links().DumpedTextureCount());
  return text;
}

std::string ShaderCompileText(uint32_t count, uint64_t total_ns)
{
  uint64_t milliseconds = total_ns / 1000000u;
  if (milliseconds == 0 && count != 0)
    milliseconds = 1;
  const char* format = count == 1 ? "Compiled {0} shader in {1}ms" : "Compiled {0} shaders in {1}ms";
  return fmt::format(fmt::runtime(Host::LookupTranslationAsView("ImGuiOverlays", format)), count, milliseconds);
}

bool& ShaderCompileShown()
{
  return s_compile_shown;
}

void DrawStatusBlocks(OverlayFrame& frame)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  ImGuiOverlayLinks& links = Links();
  if (links.AnyFullscreenWindowOpen())
    return;
  frame.cursor = frame.margin;
  if (o.OsdShowIndicators)
  {
    const std::string text = SpeedIndicatorText();
    if (!text.empty())
      DrawTopRightText(frame, kWhite, text);
  }
  if (o.OsdShowVideoCapture && links.IsCaptureActive())
    DrawVideoCapture(frame);
  if (o.OsdShowInputRec)
    DrawInputRecording(frame);
  if (o.OsdShowTextureReplacements && (o.LoadTextureReplacements || o.DumpReplaceableTextures))
    DrawTopRightText(frame, kWhite, TextureReplacementText());
}

void DrawShaderCompileIndicator(const OverlayFrame& frame)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  uint32_t count = 0;
  uint64_t total_ns = 0, last_ticks = 0;
  Links().ShaderCompileActivity(&count, &total_ns, &last_ticks);
  if (!o.OsdShowGPU || count == 0 || last_ticks == 0)
  {
    s_compile_shown = false;
    return;
  }
  static const uint64_t fade_ticks = PerfTimer::NanosecondsToTicks(kCompileFadeSeconds * 1e9);
  const uint64_t now_ticks = Ticks();
  if (now_ticks >= last_ticks && now_ticks - last_ticks >= fade_ticks)
  {
    s_compile_shown = false;
    return;
  }
  const double now = ImGui::GetTime();
  if (!s_compile_shown)
  {
    s_compile_shown = true;
    s_compile_shown_since = now;
  }
  const float fade_out =
    now_ticks > last_ticks ?
      static_cast<float>(1.0 - PerfTimer::TicksToSeconds(now_ticks - last_ticks) / kCompileFadeSeconds) :
      1.0f;
  const float fade_in = static_cast<float>(std::min((now - s_compile_shown_since) / kCompileFadeInSeconds, 1.0));
  const float alpha = std::clamp(fade_out * fade_in, 0.0f, 1.0f);

  const float s = frame.scale;
  const float fs = frame.font_size;
  const std::string text = ShaderCompileText(count, total_ns);
  const float radius = std::ceil(10.0f * s);
  const float cx = frame.width - frame.margin - radius;
  const float cy = frame.height - frame.margin - (o.OsdShowSettings ? fs : 0.0f) - frame.spacing - radius;
  const float x = cx - radius - std::ceil(6.0f * s) - MeasureText(frame, text).x;
  const float y = cy - 0.5f * fs;
  ImDrawList* list = frame.draw_list;
  const ImU32 white = IM_COL32(255, 255, 255, RoundedAlpha(255.0f, alpha));
  const float d = frame.shadow_offset;
  list->AddText(frame.font, fs, ImVec2(x + d, y + d), IM_COL32(0, 0, 0, RoundedAlpha(100.0f, alpha)), text.c_str());
  list->AddText(frame.font, fs, ImVec2(x, y), white, text.c_str());
  if (o.OsdBoldText)
    list->AddText(frame.font, fs, ImVec2(x + 0.6f, y), white, text.c_str());

  const float thickness = std::ceil(2.5f * s);
  list->PathArcTo(ImVec2(cx, cy), radius, 0.0f, kTwoPi, 32);
  list->PathStroke(IM_COL32(255, 255, 255, RoundedAlpha(45.0f, alpha)), 0, std::max(0.65f * thickness, 1.0f));
  const float start = static_cast<float>(10.0 * now);
  list->PathArcTo(ImVec2(cx, cy), radius, start, start + 3.5185838f, 24);
  list->PathStroke(white, 0, thickness);
}

} // namespace ImGuiOverlays::Internal
