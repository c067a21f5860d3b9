#include "vemux/ImGui/FullscreenUIAchievements.h"

#include "common/Logger.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using ImGuiFullscreen::Scaled;

namespace {

constexpr float kFadeInSeconds = 0.1f;
constexpr float kFadeOutSeconds = 0.5f;
constexpr float kRemoveOpacity = 0.01f;
constexpr const char* kStopwatchGlyph = "\xEF\x8B\xB2"; // U+F2F2

struct Placement
{
  ImVec2 anchor;
  ImVec2 direction;
};

Placement PlacementFor(uint32_t position, const ImVec2& display, float pad)
{
  switch (position)
  {
    case 0: return {ImVec2(pad, pad), ImVec2(0.0f, 1.0f)};
    case 1: return {ImVec2(display.x / 2.0f, pad), ImVec2(0.0f, 1.0f)};
    case 2: return {ImVec2(display.x - pad, pad), ImVec2(0.0f, 1.0f)};
    case 3: return {ImVec2(pad, display.y / 2.0f), ImVec2(1.0f, 0.0f)};
    case 4: return {ImVec2(display.x / 2.0f, display.y / 2.0f), ImVec2(0.0f, -1.0f)};
    case 5: return {ImVec2(display.x - pad, display.y / 2.0f), ImVec2(-1.0f, 0.0f)};
    case 6: return {ImVec2(pad, display.y - pad), ImVec2(0.0f, -1.0f)};
    case 7: return {ImVec2(display.x / 2.0f, display.y - pad), ImVec2(0.0f, -1.0f)};
    default: return {ImVec2(display.x - pad, display.y - pad), ImVec2(0.0f, -1.0f)};
  }
}

// The top-left corner of a box of `size` that touches the anchor from inside the screen.
ImVec2 Align(uint32_t position, const ImVec2& anchor, const ImVec2& size)
{
  const uint32_t column = position <= 8 ? position % 3 : 2;
  const uint32_t row = position <= 8 ? position / 3 : 2;
  return ImVec2(anchor.x - size.x * 0.5f * static_cast<float>(column),
                anchor.y - size.y * 0.5f * static_cast<float>(row));
}

float Opacity(const PerfTimer& timer, bool active)
{
  return Achievements::Internal::IndicatorOpacity(timer.ElapsedSeconds(), active);
}

ImU32 White(float opacity)
{
  return IM_COL32(255, 255, 255, static_cast<int>(opacity * 255.0f));
}

void DrawBox(ImDrawList* list, const ImVec2& min, const ImVec2& max, float opacity, float rounding)
{
  list->AddRectFilled(min, max, ImGui::GetColorU32(ImVec4(0.13f, 0.13f, 0.13f, 0.5f * opacity)), rounding);
  list->AddRect(min, max, ImGui::GetColorU32(ImVec4(0.8f, 0.8f, 0.8f, opacity)), rounding, 0, 1.0f);
}

ImVec2 Step(const ImVec2& anchor, const ImVec2& direction, const ImVec2& amount)
{
  return ImVec2(anchor.x + direction.x * amount.x, anchor.y + direction.y * amount.y);
}

void DrawChallenges(ImDrawList* list, uint32_t position, Placement& place, float pad, float badge)
{
  ImVec2 corner = Align(position, place.anchor, ImVec2(badge, badge));
  float step = badge + pad;
  if (position == 3 || position == 5)
    step *= place.direction.x;
  else if (position == 2 || position >= 8)
    step = -step;
  for (size_t i = 0; i < g_achievements_active_challenges.size();)
  {
    Achievements::ActiveChallengeIndicator& indicator = g_achievements_active_challenges[i];
    const float opacity = Opacity(indicator.time, indicator.active);
    if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(indicator.badge_path))
    {
      list->AddImage(ImGuiFullscreen::TextureRef(texture), corner, ImVec2(corner.x + badge, corner.y + badge),
                     ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), White(opacity));
      corner.x += step;
    }
    if (!indicator.active && opacity <= kRemoveOpacity)
    {
      LogVerbose("Achievements: Remove challenge indicator");
      g_achievements_active_challenges.erase(g_achievements_active_challenges.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    i++;
  }
  place.anchor = Step(place.anchor, place.direction, ImVec2(badge + pad, badge + pad));
}

void DrawProgressIndicator(ImDrawList* list, uint32_t position, Placement& place, float pad, float badge,
                           float rounding)
{
  Achievements::ProgressIndicator& indicator = *g_achievements_progress_indicator;
  const float opacity = Opacity(indicator.time, indicator.active);
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  const char* text = indicator.achievement ? indicator.achievement->measured_progress : "";
  const ImVec2 text_size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text);
  const ImVec2 size(text_size.x + badge + 3.0f * pad, badge + 2.0f * pad);
  const ImVec2 min = Align(position, place.anchor, size);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  DrawBox(list, min, max, opacity, rounding);
  if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(indicator.badge_path))
  {
    list->AddImage(ImGuiFullscreen::TextureRef(texture), ImVec2(min.x + pad, min.y + pad),
                   ImVec2(min.x + pad + badge, min.y + pad + badge), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                   White(opacity));
  }
  const ImVec4 clip(min.x, min.y, max.x, max.y);
  list->AddText(font.font, font.size, ImVec2(min.x + badge + 2.0f * pad, min.y + (size.y - text_size.y) / 2.0f),
                White(opacity), text, nullptr, 0.0f, &clip);
  if (!indicator.active && opacity <= kRemoveOpacity)
  {
    LogVerbose("Achievements: Remove progress indicator");
    g_achievements_progress_indicator.reset();
  }
  place.anchor = Step(place.anchor, place.direction, ImVec2(size.x + pad, size.y + pad));
}

void DrawTrackers(ImDrawList* list, uint32_t position, Placement& place, float pad, float rounding)
{
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  const size_t glyph_length = std::strlen(kStopwatchGlyph);
  for (size_t i = 0; i < g_achievements_leaderboard_trackers.size();)
  {
    Achievements::LeaderboardTrackerIndicator& tracker = g_achievements_leaderboard_trackers[i];
    const float opacity = Opacity(tracker.time, tracker.active);
    // The box is as wide as the glyph and one "0" per byte, so it keeps its width while the value
    // changes and the length does not.
    std::string reference(kStopwatchGlyph);
    reference.append(tracker.text.size(), '0');
    const ImVec2 reference_size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, reference.c_str());
    const ImVec2 size(reference_size.x + 2.0f * pad, reference_size.y + 2.0f * pad);
    const ImVec2 min = Align(position, place.anchor, size);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    DrawBox(list, min, max, opacity, rounding);
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    const float text_width = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, tracker.text.c_str()).x;
    list->AddText(font.font, font.size, ImVec2(max.x - pad - text_width, min.y + pad), White(opacity),
                  tracker.text.c_str(), nullptr, 0.0f, &clip);
    list->AddText(font.font, font.size, ImVec2(min.x + pad, min.y + pad), White(opacity), kStopwatchGlyph,
                  kStopwatchGlyph + glyph_length, 0.0f, &clip);
    place.anchor = Step(place.anchor, place.direction, ImVec2(size.x + pad, size.y + pad));
    if (!tracker.active && opacity <= kRemoveOpacity)
    {
      LogVerbose("Achievements: Remove tracker indicator");
      g_achievements_leaderboard_trackers.erase(g_achievements_leaderboard_trackers.begin() +
                                                static_cast<ptrdiff_t>(i));
      continue;
    }
    i++;
  }
}

} // namespace

namespace Achievements {

void DrawGameOverlays()
{
  if (g_achievements_game_id == 0)
    return;
  // The CPU thread rewrites the configuration under the settings lock when settings are applied.
  bool overlays, leaderboard_overlays;
  uint32_t position;
  {
    const auto settings_lock = Host::AcquireSettingsLock();
    const auto& options = g_emulator_config.Achievements;
    overlays = options.Overlays;
    leaderboard_overlays = options.LBOverlays;
    position = options.OverlayPosition;
  }
  if (!overlays && !leaderboard_overlays)
    return;
  const std::unique_lock lock(g_achievements_mutex);

  const float pad = Scaled(10.0f);
  const float badge = Scaled(50.0f);
  const float rounding = Scaled(1.0f);
  Placement place = PlacementFor(position, ImGui::GetIO().DisplaySize, pad);
  ImDrawList* list = ImGui::GetBackgroundDrawList();

  if (overlays && !g_achievements_active_challenges.empty())
    DrawChallenges(list, position, place, pad, badge);
  if (overlays && g_achievements_progress_indicator)
    DrawProgressIndicator(list, position, place, pad, badge, rounding);
  if (leaderboard_overlays && !g_achievements_leaderboard_trackers.empty())
    DrawTrackers(list, position, place, pad, rounding);
}

void DrawPauseMenuOverlays()
{
  if (g_achievements_game_id == 0)
    return;
  const std::unique_lock lock(g_achievements_mutex);
  if (g_achievements_active_challenges.empty())
    return;

  const ImGuiFullscreen::FontRole& summary = ImGuiFullscreen::SummaryFont;
  const float pad = Scaled(10.0f);
  const float row = Scaled(26.0f);
  const float list_width = Scaled(300.0f);
  const float s = std::ceil(summary.size);
  const float t = std::ceil(ImGuiFullscreen::TitleFont.size);
  const float n = static_cast<float>(g_achievements_active_challenges.size());
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = list_width + row + 3.0f * pad;
  const float left = display.x - width - pad;
  const float top = 2.0f * s + Scaled(18.0f) + t + pad;
  const float height = (pad + s + pad) + n * (row + pad);

  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + height), IM_COL32(33, 33, 33, 200),
                      Scaled(10.0f));
  const std::string heading = Tr("Active Challenge Achievements");
  list->AddText(summary.font, summary.size, ImVec2(left + pad, top + pad), IM_COL32_WHITE, heading.c_str());

  ImVec2 position(left + pad, top + pad + s + pad);
  std::string shortened;
  for (const ActiveChallengeIndicator& indicator : g_achievements_active_challenges)
  {
    ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(indicator.badge_path);
    if (!texture)
      continue;
    list->AddImage(ImGuiFullscreen::TextureRef(texture), position, ImVec2(position.x + row, position.y + row));

    const char* title = indicator.achievement && indicator.achievement->title ? indicator.achievement->title : "";
    const char* end = title + std::strlen(title);
    const char* fits = end;
    const ImVec2 size = summary.font->CalcTextSizeA(summary.size, list_width - pad, 0.0f, title, end, &fits);
    const char* text = title;
    if (fits != end)
    {
      shortened = Internal::ShortenedTitle(title, list_width - pad);
      text = shortened.c_str();
    }
    const float text_x = position.x + row + pad;
    const ImVec4 clip(text_x, position.y, text_x + list_width, position.y + row);
    list->AddText(summary.font, summary.size, ImVec2(text_x, position.y + (row - size.y) / 2.0f), IM_COL32_WHITE,
                  text, nullptr, 0.0f, &clip);
    position.y += row + pad;
  }
}

float Internal::IndicatorOpacity(double seconds, bool active)
{
  const float t = static_cast<float>(seconds);
  if (active)
    return std::min(t / kFadeInSeconds, 1.0f);
  return std::max(1.0f - t / kFadeOutSeconds, 0.0f);
}

std::string Internal::ShortenedTitle(const char* title, float max_width)
{
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  const char* end = title + std::strlen(title);
  const char* fits = end;
  font.font->CalcTextSizeA(font.size, max_width, 0.0f, title, end, &fits);
  std::string text(title, fits);
  if (fits != end)
    text += "...";
  return text;
}

} // namespace Achievements
