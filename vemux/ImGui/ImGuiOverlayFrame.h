// What the overlay sources share: the frame's layout values, text drawing with its shadow, and
// the pure pieces of each overlay that tests check directly.
#pragma once

#include "common/SmallString.h"
#include "vemux/ImGui/ImGuiOverlays.h"

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ImGuiOverlays::Internal {

constexpr ImU32 kShadowColour = IM_COL32(0, 0, 0, 100);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// The values every overlay of one frame is laid out with.
struct OverlayFrame
{
  float scale;         // s
  float margin;        // M = ceil(OsdMargin x s)
  float spacing;       // S = ceil(5 s)
  float shadow_offset; // d = ceil(s)
  float width;         // W
  float height;        // H
  ImFont* font;        // the OSD font
  float font_size;     // fs = ceil(12 s)
  float line_height;   // lh = ceil(1.25 fs)
  ImDrawList* draw_list;
  float cursor; // running y of the top blocks and the performance lines
};

OverlayFrame BeginFrame();
// One line of text: its width, and the line height.
ImVec2 MeasureText(const OverlayFrame& frame, std::string_view text);
// The text at (x + d, y + d) in the shadow colour, then at (x, y) in its colour.
void DrawShadowedText(const OverlayFrame& frame, float x, float y, ImU32 colour, std::string_view text);
// A text at the top right, below the cursor, which it then advances.
void DrawTopRightText(OverlayFrame& frame, ImU32 colour, std::string_view text);
// The tick count overlays are timed with (the ImGui manager's).
uint64_t Ticks();

// Status indicators, video capture, input recording and texture replacements, top right.
void DrawStatusBlocks(OverlayFrame& frame);
// The performance lines, then the frame-time graph.
void DrawPerformanceBlock(OverlayFrame& frame);
void DrawFrameTimeGraph(OverlayFrame& frame);
void DrawSettingsSummary(const OverlayFrame& frame);
void DrawShaderCompileIndicator(const OverlayFrame& frame);
void DrawInputDisplay(const OverlayFrame& frame);

// Pure pieces, for tests.
// [start, end) ranges of the labels the bold pass draws again.
std::vector<std::pair<size_t, size_t>> BoldRanges(std::string_view text);
// "{:.1f}% ({:.2f}ms)", or "100% ({:.2f}ms)" from 99.95 %.
void AppendUsage(SmallStringBase& text, double load, double ms_per_frame);
void FormatProcessorLine(SmallStringBase& text, std::string_view name, uint32_t performance_cores,
                         uint32_t efficiency_cores, uint32_t logical_processors);
// The texts last built for the performance lines, in drawing order, and line A's colour.
std::vector<std::string> PerformanceLineTexts();
ImU32 RatesLineColour();
// Forgets the cached texts and restarts both refresh timers at zero.
void ResetPerformanceCache();

struct FrameTimeGraphScale
{
  float frame_time_min;
  float frame_time_max;
  float rate_min;
  float rate_max;
};
// The smoothed scales, kept between frames.
FrameTimeGraphScale& FrameTimeGraphState();

// The top-right texts of the pause or speed indicator (empty for none) and of the texture
// replacements line (empty for none).
std::string SpeedIndicatorText();
std::string TextureReplacementText();
std::string ShaderCompileText(uint32_t count, uint64_t total_ns);
// Whether the shader-compile indicator is showing, and the ImGui time its showing began.
bool& ShaderCompileShown();

std::string BuildSettingsSummary();
std::string FormatControllerLine(const OverlayController& controller);

} // namespace ImGuiOverlays::Internal
