#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ImGuiOverlays::Internal {
namespace {

constexpr uint32_t kHistory = 150;
// The scales follow the newest 60 entries.
constexpr uint32_t kScaleWindow = 60;

FrameTimeGraphScale s_scale{0.0f, 20.0f, 0.0f, 100.0f};

float Floor(float x)
{
  return x - std::fmod(x, 1.0f);
}

// Minimum and maximum of the positive entries among the newest 60; false when none is positive.
bool NewestRange(const float* values, uint32_t position, float* minimum, float* maximum)
{
  *minimum = 1000000000.0f;
  *maximum = 0.0f;
  for (uint32_t k = 0; k < kScaleWindow; k++)
  {
    const float v = values[(position + (kHistory - kScaleWindow) + k) % kHistory];
    if (v > 0.0f)
    {
      *minimum = std::min(*minimum, v);
      *maximum = std::max(*maximum, v);
    }
  }
  return *minimum <= *maximum;
}

void DrawLabel(const OverlayFrame& frame, ImDrawList* list, float x, float y, ImU32 colour, const std::string& text)
{
  list->AddText(frame.font, frame.font_size, ImVec2(x + frame.shadow_offset, y + frame.shadow_offset), kShadowColour,
                text.c_str());
  list->AddText(frame.font, frame.font_size, ImVec2(x, y), colour, text.c_str());
}

constexpr ImU32 kFrameTimeColour = IM_COL32(100, 200, 255, 230);
constexpr ImU32 kRateColour = IM_COL32(100, 255, 100, 230);

} // namespace

FrameTimeGraphScale& FrameTimeGraphState()
{
  return s_scale;
}

void DrawFrameTimeGraph(OverlayFrame& frame)
{
  if (!g_gs_active_options.OsdShowFrameTimes)
    return;
  uint32_t position = 0;
  const float* history = Links().FrameTimeHistory(&position);
  position %= kHistory;
  const float s = frame.scale;
  const float fs = frame.font_size;

  // Scale targets: a narrow spread gets whole-number room around it.
  float minimum, maximum;
  float ft_target_min = 0.0f, ft_target_max = 20.0f;
  if (NewestRange(history, position, &minimum, &maximum))
  {
    if (maximum - minimum < 4.0f)
    {
      ft_target_min = std::max(0.0f, Floor(minimum) - 2.0f);
      ft_target_max = std::max(ft_target_min + 1.0f, Floor(maximum) + 3.0f);
    }
    else
    {
      ft_target_min = minimum;
      ft_target_max = maximum;
    }
  }

  // A missing sample holds the value before it, so gaps do not show as drops.
  float filled[kHistory];
  float held = 0.0f;
  for (uint32_t k = 1; k <= kHistory; k++)
  {
    const float v = history[(position + kHistory - k) % kHistory];
    if (v > 0.0f)
    {
      held = v;
      break;
    }
  }
  for (uint32_t k = 0; k < kHistory; k++)
  {
    const uint32_t i = (position + k) % kHistory;
    const float v = history[i];
    filled[i] = v > 0.0f ? v : (k == 0 ? held : filled[(i + kHistory - 1) % kHistory]);
  }
  float rates[kHistory];
  for (uint32_t i = 0; i < kHistory; i++)
    rates[i] = filled[i] >= 0.01f ? std::min(1000.0f / filled[i], 10000.0f) : 0.0f;

  float rate_target_min = 0.0f, rate_target_max = 100.0f;
  if (NewestRange(rates, position, &minimum, &maximum))
  {
    if (maximum - minimum < 10.0f)
    {
      rate_target_min = std::max(0.0f, Floor(minimum / 50.0f) * 50.0f - 5.0f);
      rate_target_max = std::max(rate_target_min + 10.0f, std::ceil(maximum / 50.0f) * 50.0f + 5.0f);
    }
    else
    {
      rate_target_min = minimum;
      rate_target_max = maximum;
    }
  }

  s_scale.frame_time_min += (ft_target_min - s_scale.frame_time_min) * 0.25f;
  s_scale.frame_time_max += (ft_target_max - s_scale.frame_time_max) * 0.25f;
  s_scale.rate_min += (rate_target_min - s_scale.rate_min) * 0.25f;
  s_scale.rate_max += (rate_target_max - s_scale.rate_max) * 0.25f;
  const float ft_min = s_scale.frame_time_min;
  const float ft_max = std::max(s_scale.frame_time_max, ft_min + 1.0f);
  const float rate_min = s_scale.rate_min;
  const float rate_max = std::max(s_scale.rate_max, rate_min + 10.0f);

  const float left = MeasureText(frame, fmt::format("{:.1f}", ft_max)).x + 4.0f * s;
  const float right = MeasureText(frame, fmt::format("{:.0f}", rate_max)).x + 4.0f * s;
  const float plot_width = 200.0f * s;
  const float plot_height = 60.0f * s;
  const ImVec2 window_size(left + right + 208.0f * s, plot_height + 2.0f * fs + 14.0f * s);
  const float x =
    ImGuiOverlays::AnchorX(g_gs_active_options.OsdPerformancePos, frame.margin, window_size.x, frame.width);
  ImGui::SetNextWindowSize(window_size);
  ImGui::SetNextWindowPos(ImVec2(x, frame.cursor), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.45f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushFont(frame.font, fs);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs |
                                 ImGuiWindowFlags_NoNavFocus;
  if (ImGui::Begin("##frame_times", nullptr, flags))
  {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 wp = ImGui::GetWindowPos();
    const ImVec2 p0(wp.x + 4.0f * s + left, wp.y + 4.0f * s);
    const ImVec2 p1(p0.x + plot_width, p0.y + plot_height);
    list->AddRectFilled(p0, p1, IM_COL32(0, 0, 0, 60));

    const int lines = std::clamp(static_cast<int>(plot_height / (1.1f * fs)), 1, 8);
    for (int i = 0; i <= lines; i++)
    {
      const float t = static_cast<float>(i) / static_cast<float>(lines);
      const float y = p1.y - t * plot_height;
      list->AddLine(ImVec2(p0.x, y), ImVec2(p1.x, y), IM_COL32(255, 255, 255, 40), 1.0f);
      const std::string ft_label = fmt::format("{:.1f}", ft_min + t * (ft_max - ft_min));
      const float ft_width = MeasureText(frame, ft_label).x;
      DrawLabel(frame, list, p0.x - 2.0f * s - ft_width, y - 0.5f * fs, IM_COL32(100, 200, 255, 230), ft_label);
      DrawLabel(frame, list, p1.x + 2.0f * s, y - 0.5f * fs, kRateColour,
                fmt::format("{:.0f}", rate_min + t * (rate_max - rate_min)));
    }

    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::SetCursorScreenPos(p0);
    ImGui::PushStyleColor(ImGuiCol_PlotLines, kFrameTimeColour);
    ImGui::PlotLines("##frame_time_plot", filled, static_cast<int>(kHistory), static_cast<int>(position), nullptr,
                     ft_min, ft_max, ImVec2(plot_width, plot_height));
    ImGui::PopStyleColor();
    ImGui::SetCursorScreenPos(p0);
    ImGui::PushStyleColor(ImGuiCol_PlotLines, kRateColour);
    ImGui::PlotLines("##vps_plot", rates, static_cast<int>(kHistory), static_cast<int>(position), nullptr, rate_min,
                     rate_max, ImVec2(plot_width, plot_height));
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);

    OverlayPerformanceStats stats;
    Links().ReadPerformanceStats(&stats);
    const std::string texts[2] = {fmt::format("Frame: {:.2f} ms", stats.average_frame_time),
                                  fmt::format("V-Blank: {:.2f}", stats.vsyncs_per_second)};
    const ImU32 markers[2] = {kFrameTimeColour, kRateColour};
    const float marker = 0.65f * fs;
    const float item_width =
      std::max(MeasureText(frame, texts[0]).x, MeasureText(frame, texts[1]).x) + 4.0f * s + marker;
    const float legend_left = wp.x + (window_size.x - item_width) / 2.0f;
    float row_y = p1.y + 2.0f * s;
    for (int row = 0; row < 2; row++)
    {
      list->AddRectFilled(ImVec2(legend_left, row_y + (fs - marker) / 2.0f),
                          ImVec2(legend_left + marker, row_y + (fs + marker) / 2.0f), markers[row]);
      DrawLabel(frame, list, legend_left + marker + 4.0f * s, row_y, kWhite, texts[row]);
      row_y += fs + 2.0f * s;
    }
  }
  ImGui::End();
  ImGui::PopFont();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

} // namespace ImGuiOverlays::Internal
