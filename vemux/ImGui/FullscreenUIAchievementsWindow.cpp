#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUIAchievementsState.h"

#include "common/Logger.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>

using ImGuiFullscreen::Scaled;

uint32_t g_achievements_window_generation = 0;
Achievements::SubsetList* g_achievements_subset_list = nullptr;
rc_client_achievement_list_t* g_achievements_achievement_list = nullptr;
const rc_client_subset_t* g_achievements_selected_subset = nullptr;
std::vector<std::pair<const rc_client_achievement_t*, std::string>> g_achievements_badge_path_cache;
std::map<Achievements::BucketKey, bool> g_achievements_collapsed_buckets;
bool g_achievements_subset_sidebar_focused = false;
bool g_achievements_subset_sidebar_focus_request = false;

namespace {

using Achievements::kHeadingBackground;
using Achievements::kListBackground;

struct AchievementBucket
{
  uint8_t type;
  const char* text;
};
constexpr AchievementBucket kBucketOrder[] = {
    {RC_CLIENT_ACHIEVEMENT_BUCKET_ACTIVE_CHALLENGE, "Active Challenges"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED, "Recently Unlocked"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED, "Unlocked"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_ALMOST_THERE, "Almost There"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED, "Locked"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL, "Unofficial"},
    {RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED, "Unsupported"},
};

struct TypePill
{
  const char* glyph;
  const char* label;
  ImVec4 colour;
};
constexpr TypePill kTypePills[] = {
    {"\xE2\x8E\xB3", "Missable", ImVec4(0.78f, 0.55f, 0.30f, 1.0f)},
    {"\xE2\x8E\xB2", "Progression", ImVec4(0.62f, 0.48f, 0.80f, 1.0f)},
    {"\xE2\x8E\xB4", "Win Condition", ImVec4(0.36f, 0.62f, 0.36f, 1.0f)},
};

ImU32 Colour(const ImVec4& colour)
{
  return ImGui::GetColorU32(colour);
}

ImU32 Theme(uint32_t index)
{
  return ImGui::GetColorU32(ImGuiFullscreen::ThemeColours[index]);
}

ImVec2 TextSize(const ImGuiFullscreen::FontRole& font, const char* text, float wrap = 0.0f)
{
  return font.font->CalcTextSizeA(font.size, FLT_MAX, wrap, text);
}

void DestroySubsetList()
{
  delete g_achievements_subset_list;
  g_achievements_subset_list = nullptr;
  g_achievements_selected_subset = nullptr;
}

// The summary of the selected subset, counted from the list, as the kit keeps only the game's.
Achievements::GameSummary SubsetSummary(uint32_t subset_id)
{
  Achievements::GameSummary summary;
  for (uint32_t i = 0; i < g_achievements_achievement_list->num_buckets; i++)
  {
    const rc_client_achievement_bucket_t& bucket = g_achievements_achievement_list->buckets[i];
    if (bucket.subset_id != subset_id)
      continue;
    for (uint32_t j = 0; j < bucket.num_achievements; j++)
    {
      const rc_client_achievement_t* a = bucket.achievements[j];
      if (!(a->category & RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE))
        continue;
      summary.num_core_achievements++;
      summary.points_core += a->points;
      if (a->state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED)
      {
        summary.num_unlocked_achievements++;
        summary.points_unlocked += a->points;
      }
    }
  }
  return summary;
}

void DrawProgressBar(const ImVec2& min, const ImVec2& max, float fraction, const char* text)
{
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min, max, Theme(ImGuiFullscreen::PrimaryDark));
  list->AddRectFilled(min, ImVec2(min.x + (max.x - min.x) * fraction, max.y), Theme(ImGuiFullscreen::Secondary));
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  const ImVec2 size = TextSize(font, text);
  list->AddText(font.font, font.size,
                ImVec2(min.x + (max.x - min.x - size.x) / 2.0f, min.y + (max.y - min.y - size.y) / 2.0f),
                Theme(ImGuiFullscreen::PrimaryText), text);
}

void DrawAchievementsHeading(bool* leave)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float pad = Scaled(10.0f);
  const float heading = Scaled(110.0f);
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), ImVec2(display.x, heading), "achievements_heading",
                                  kHeadingBackground, 0.0f, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoNav))
  {
    bool visible, hovered;
    ImVec2 min, max;
    ImGuiFullscreen::ItemFrameWithBounds("achievements_heading", false, 110.0f, &visible, &hovered, &min, &max);
    if (visible)
    {
      Achievements::DrawGameIcon(min, pad);
      if (ImGuiFullscreen::AnchoredButton("\xEF\x8B\x93", ImVec2(10.0f, 10.0f), ImVec2(-1.0f, -1.0f),
                                          ImVec2(-1.0f, 1.0f), true, ImGuiFullscreen::TitleFont) ||
          ImGuiFullscreen::CancelRequested())
        *leave = true;

      const float icon = Scaled(85.0f);
      const float left = min.x + pad + icon + pad;
      const float right = max.x - pad;
      const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
      const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;

      std::string title = g_achievements_selected_subset ? g_achievements_selected_subset->title
                                                         : g_achievements_game_title;
      if (g_achievements_hardcore_active)
        title += Achievements::Tr(" (Hardcore Mode)");
      float y = min.y + pad;
      ImGui::PushFont(title_font.font, title_font.size);
      const ImRect title_box(ImVec2(left, y), ImVec2(right, y + title_font.size));
      ImGuiFullscreen::RenderAlignedShadowText(title_box.Min, title_box.Max, title.c_str(), nullptr, nullptr,
                                               ImVec2(0.0f, 0.0f), &title_box);
      ImGui::PopFont();
      y += title_font.size + pad;

      Achievements::RefreshGameSummary();
      const Achievements::GameSummary summary = g_achievements_selected_subset
                                                    ? SubsetSummary(g_achievements_selected_subset->id)
                                                    : g_achievements_game_summary;
      const std::string text = Achievements::Internal::SummaryText(summary);
      const ImVec4 clip(left, y, right, y + summary_font.size);
      ImGui::GetWindowDrawList()->AddText(summary_font.font, summary_font.size, ImVec2(left, y),
                                          ImGui::GetColorU32(ImGuiCol_Text), text.c_str(), nullptr, 0.0f, &clip);
      y += summary_font.size + pad;

      if (summary.num_core_achievements > 0)
      {
        const float fraction = static_cast<float>(summary.num_unlocked_achievements) /
                               static_cast<float>(summary.num_core_achievements);
        const std::string percent =
            Achievements::Internal::PercentText(summary.num_unlocked_achievements, summary.num_core_achievements);
        DrawProgressBar(ImVec2(left, y), ImVec2(right, y + Scaled(20.0f)), fraction, percent.c_str());
      }
    }
  }
  ImGuiFullscreen::EndPanel();
}

void DrawAchievementRow(const rc_client_achievement_t* achievement)
{
  const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
  const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
  const float scale = ImGuiFullscreen::UnitScale;
  const bool unlocked = achievement->state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED;
  const bool has_progress = !unlocked && achievement->measured_progress[0] != '\0';
  const char* description = achievement->description ? achievement->description : "";

  const std::string xxx_points = Achievements::Tr("XXX points");
  const float cw = TextSize(summary_font, xxx_points.c_str()).x;
  const float wrap = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().FramePadding.x -
                     Scaled(80.0f) - cw;
  const float l = std::ceil(summary_font.size);
  const float extra = std::max(TextSize(summary_font, description, std::max(wrap, 1.0f)).y - l, 0.0f);
  const float extra_units = std::ceil(extra / scale);
  float height = 50.0f + extra_units;
  if (unlocked)
    height += 14.0f + Scaled(4.0f);
  else if (has_progress)
    height += 25.0f;

  bool visible, hovered;
  ImVec2 min, max;
  const std::string id = fmt::format("chv_{}", achievement->id);
  ImGuiFullscreen::ItemFrameWithBounds(id.c_str(), true, height, &visible, &hovered, &min, &max, 0, 0.8f);
  if (!visible)
    return;

  ImDrawList* list = ImGui::GetWindowDrawList();
  const float b = Scaled(50.0f);
  const std::string& badge = Achievements::CachedBadgePath(achievement);
  if (!badge.empty())
  {
    if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(badge))
      list->AddImage(ImGuiFullscreen::TextureRef(texture), min, ImVec2(min.x + b, min.y + b));
  }

  const float title_left = min.x + b + Scaled(15.0f);
  const float tb = min.y + std::ceil(title_font.size);
  const float band_bottom = tb + Scaled(4.0f);

  const std::string points = fmt::format(
    fmt::runtime(Achievements::Tr(achievement->points == 1 ? "{} point" : "{} points")), achievement->points);
  const float points_width = TextSize(summary_font, points.c_str()).x;
  const float px = max.x - cw + (cw - points_width) / 2.0f;

  const char* title = achievement->title ? achievement->title : "";
  const float title_width = TextSize(title_font, title).x;
  const TypePill* pill = achievement->type >= 1 && achievement->type <= 3 ? &kTypePills[achievement->type - 1]
                                                                          : nullptr;
  float pill_left = 0.0f, pill_width = 0.0f, pill_height = 0.0f;
  std::string pill_label;
  float title_right = px;
  if (pill)
  {
    pill_label = Achievements::Tr(pill->label);
    pill_width = 2.0f * Scaled(6.0f) + Scaled(4.0f) + TextSize(summary_font, pill->glyph).x +
                 TextSize(summary_font, pill_label.c_str()).x;
    pill_height = summary_font.size + Scaled(6.0f);
    pill_left = std::min(title_left + title_width + Scaled(6.0f), px - Scaled(6.0f) - pill_width);
    title_right = pill_left - Scaled(6.0f);
  }

  ImGui::PushFont(title_font.font, title_font.size);
  const ImRect title_box(ImVec2(title_left, min.y), ImVec2(title_right, band_bottom));
  ImGuiFullscreen::RenderAlignedShadowText(title_box.Min, title_box.Max, title, nullptr, nullptr, ImVec2(0.0f, 0.0f),
                                           &title_box);
  const char* lock = unlocked ? "\xEF\x8F\x81" : "\xEF\x80\xA3";
  const ImRect lock_box(ImVec2(max.x - cw, min.y), ImVec2(max.x, band_bottom));
  ImGuiFullscreen::RenderAlignedShadowText(lock_box.Min, lock_box.Max, lock, nullptr, nullptr, ImVec2(0.5f, 0.0f),
                                           &lock_box);
  ImGui::PopFont();

  if (pill)
  {
    const float top = min.y + (band_bottom - min.y - pill_height) / 2.0f;
    list->AddRectFilled(ImVec2(pill_left, top), ImVec2(pill_left + pill_width, top + pill_height),
                        Colour(pill->colour), Scaled(3.0f));
    const float text_y = top + (pill_height - summary_font.size) / 2.0f;
    const float glyph_x = pill_left + Scaled(6.0f);
    list->AddText(summary_font.font, summary_font.size, ImVec2(glyph_x, text_y), IM_COL32_WHITE, pill->glyph);
    list->AddText(summary_font.font, summary_font.size,
                  ImVec2(glyph_x + TextSize(summary_font, pill->glyph).x + Scaled(4.0f), text_y), IM_COL32_WHITE,
                  pill_label.c_str());
  }

  const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
  const float description_top = tb + Scaled(4.0f);
  list->AddText(summary_font.font, summary_font.size, ImVec2(title_left, description_top), text_colour, description,
                nullptr, std::max(wrap, 1.0f));
  list->AddText(summary_font.font, summary_font.size, ImVec2(px, description_top), text_colour, points.c_str());
  const float d = description_top + l + extra;

  if (unlocked)
  {
    const std::string when = fmt::format(fmt::runtime(Achievements::Tr("Unlocked: {}")),
                                         FullscreenUI::LocalTimeText(achievement->unlock_time));
    list->AddText(summary_font.font, summary_font.size, ImVec2(title_left, d + Scaled(4.0f)), text_colour,
                  when.c_str());
  }
  else if (has_progress)
  {
    const float top = d + Scaled(5.0f);
    DrawProgressBar(ImVec2(title_left, top), ImVec2(max.x, top + Scaled(20.0f)),
                    std::clamp(achievement->measured_percent / 100.0f, 0.0f, 1.0f), achievement->measured_progress);
  }
}

void DrawAchievementList(float sidebar_width)
{
  const ImVec2 size = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(12.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kListBackground);
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary]);
  ImGui::PushStyleColor(ImGuiCol_Separator, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Secondary]);
  if (ImGui::BeginChild("achievements_content", ImVec2(size.x - sidebar_width, size.y),
                        ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened))
  {
    if (g_achievements_subset_list && !g_achievements_subset_sidebar_focused &&
        (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, false) || ImGui::IsKeyPressed(ImGuiKey_LeftArrow, false)))
    {
      g_achievements_subset_sidebar_focused = true;
      g_achievements_subset_sidebar_focus_request = true;
    }

    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    for (const AchievementBucket& heading : kBucketOrder)
    {
      for (uint32_t i = 0; i < g_achievements_achievement_list->num_buckets; i++)
      {
        const rc_client_achievement_bucket_t& bucket = g_achievements_achievement_list->buckets[i];
        if (bucket.bucket_type != heading.type)
          continue;
        if (g_achievements_selected_subset && bucket.subset_id != 0 &&
            bucket.subset_id != g_achievements_selected_subset->id)
          continue;
        bool& folded = g_achievements_collapsed_buckets[{bucket.subset_id, bucket.bucket_type}];
        const std::string label =
          fmt::format("{}##bucket_{}_{}", Achievements::Tr(heading.text), bucket.subset_id, bucket.bucket_type);
        if (ImGuiFullscreen::SectionHeadingButton(label.c_str(), folded ? "\xEF\x81\xB8" : "\xEF\x81\xB7", true))
          folded = !folded;
        if (folded || bucket.num_achievements == 0)
          continue;
        for (uint32_t j = 0; j < bucket.num_achievements; j++)
          DrawAchievementRow(bucket.achievements[j]);
      }
    }
    ImGuiFullscreen::EndButtonList();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar();
}

} // namespace

namespace Achievements {

void DrawGameIcon(const ImVec2& min, float pad)
{
  const float icon = Scaled(85.0f);
  if (g_achievements_game_icon_path.empty())
    return;
  if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(g_achievements_game_icon_path))
  {
    ImGui::GetWindowDrawList()->AddImage(ImGuiFullscreen::TextureRef(texture), ImVec2(min.x + pad, min.y + pad),
                                         ImVec2(min.x + pad + icon, min.y + pad + icon));
  }
}

SubsetList* CreateSubsetList()
{
  rc_client_t* client = g_achievements_client;
  if (!client)
    return nullptr;
  auto list = std::make_unique<SubsetList>();
  auto add = [&](uint32_t id) {
    const rc_client_subset_t* subset = rc_client_get_subset_info(client, id ? id : g_achievements_game_id);
    if (subset && std::find(list->begin(), list->end(), subset) == list->end())
      list->push_back(subset);
  };
  if (rc_client_achievement_list_t* achievements =
          rc_client_create_achievement_list(client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE_AND_UNOFFICIAL,
                                            RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS))
  {
    for (uint32_t i = 0; i < achievements->num_buckets; i++)
      add(achievements->buckets[i].subset_id);
    rc_client_destroy_achievement_list(achievements);
  }
  if (rc_client_leaderboard_list_t* leaderboards =
          rc_client_create_leaderboard_list(client, RC_CLIENT_LEADERBOARD_LIST_GROUPING_TRACKING))
  {
    for (uint32_t i = 0; i < leaderboards->num_buckets; i++)
      add(leaderboards->buckets[i].subset_id);
    rc_client_destroy_leaderboard_list(leaderboards);
  }
  return list->empty() ? nullptr : list.release();
}

void ReplaceSubsetList()
{
  DestroySubsetList();
  g_achievements_subset_list = CreateSubsetList();
  if (!g_achievements_subset_list)
    LogWarning("Achievements: rc_client_create_subset_list() returned null");
}

const std::string& CachedBadgePath(const rc_client_achievement_t* achievement)
{
  for (const auto& [cached, path] : g_achievements_badge_path_cache)
  {
    if (cached == achievement)
      return path;
  }
  g_achievements_badge_path_cache.emplace_back(achievement, GetAchievementBadgePath(achievement, achievement->state));
  return g_achievements_badge_path_cache.back().second;
}

bool WindowListsValid()
{
  if (g_achievements_window_generation == g_achievements_game_generation)
    return true;
  ClearUIState();
  g_achievements_window_generation = g_achievements_game_generation;
  return false;
}

bool PrepareAchievementsWindow()
{
  const std::unique_lock lock(g_achievements_mutex);
  WindowListsValid();
  g_achievements_badge_path_cache.clear();
  ReplaceSubsetList();
  g_achievements_collapsed_buckets.clear();
  if (g_achievements_achievement_list)
    rc_client_destroy_achievement_list(g_achievements_achievement_list);
  g_achievements_achievement_list =
      g_achievements_client ? rc_client_create_achievement_list(g_achievements_client,
                                                                RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE_AND_UNOFFICIAL,
                                                                RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS)
                            : nullptr;
  if (!g_achievements_achievement_list)
    LogError("Achievements: rc_client_create_achievement_list() returned null");
  return g_achievements_achievement_list != nullptr;
}

void DrawAchievementsWindow()
{
  if (!g_achievements_achievement_list)
    return;
  const std::unique_lock lock(g_achievements_mutex);
  IdleUpdate();
  // The idle processing may have unloaded the game the lists point into.
  if (!WindowListsValid() || !g_achievements_achievement_list)
    return;

  const bool subsets = g_achievements_subset_list && g_achievements_subset_list->size() > 1;
  if (!subsets)
    g_achievements_subset_sidebar_focused = false;

  bool leave = false;
  DrawAchievementsHeading(&leave);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float top = Scaled(110.0f);
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, top), ImVec2(display.x, display.y - top - Scaled(34.0f)),
                                  "achievements", kListBackground, 0.0f, ImVec2(0.0f, 0.0f), 0))
  {
    float sidebar_width = 0.0f;
    if (subsets)
    {
      if (!g_achievements_selected_subset)
      {
        g_achievements_selected_subset = g_achievements_subset_list->front();
        LogInfo("Achievements: Opening subset '%s' (%u)", g_achievements_selected_subset->title,
                g_achievements_selected_subset->id);
      }
      if (g_achievements_subset_sidebar_focus_request)
        ImGui::SetNextWindowFocus();
      sidebar_width = Scaled(200.0f);
      if (DrawSubsetSidebar(sidebar_width, &g_achievements_subset_sidebar_focused,
                            &g_achievements_subset_sidebar_focus_request, false))
        ImGui::SetNextWindowFocus();
    }
    DrawAchievementList(sidebar_width);
  }
  ImGuiFullscreen::EndPanel();

  if (subsets)
    SetSubsetHintBar(g_achievements_subset_sidebar_focused);
  else
    FullscreenUI::SetListHintPrompts(true);

  if (leave)
  {
    g_achievements_subset_sidebar_focused = false;
    FullscreenUI::LeaveSubWindow();
  }
}

bool DrawSubsetSidebar(float width, bool* focused, bool* focus_request, bool leaderboards_only)
{
  if (!g_achievements_subset_list)
    return false;
  bool opened = false;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.1f, 0.1f, 0.1f, 0.8f));
  if (ImGui::BeginChild("subset_sidebar", ImVec2(width, ImGui::GetContentRegionAvail().y), ImGuiChildFlags_NavFlattened))
  {
    *focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
    bool first = true;
    for (const rc_client_subset_t* subset : *g_achievements_subset_list)
    {
      if (leaderboards_only && LeaderboardCount(subset->id) == 0)
        continue;
      const std::string id = fmt::format("sidebar_subset_{}", subset->id);
      const bool selected = subset == g_achievements_selected_subset;
      if (*focus_request && (selected || (!g_achievements_selected_subset && first)))
        ImGui::SetItemDefaultFocus();
      first = false;
      bool visible, hovered;
      ImVec2 min, max;
      const bool pressed =
          ImGuiFullscreen::ItemFrameWithBounds(id.c_str(), true, 26.0f, &visible, &hovered, &min, &max, 0, 1.0f);
      if (visible)
      {
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (selected)
          list->AddRectFilled(min, ImVec2(min.x + Scaled(4.0f), max.y), IM_COL32(52, 152, 219, 255));
        const float badge = Scaled(28.0f);
        const float badge_x = min.x + Scaled(10.0f);
        const float badge_y = min.y + (max.y - min.y - badge) / 2.0f;
        const std::string path = GetSubsetBadgePath(subset);
        if (!path.empty())
        {
          if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(path))
            list->AddImage(ImGuiFullscreen::TextureRef(texture), ImVec2(badge_x, badge_y),
                           ImVec2(badge_x + badge, badge_y + badge));
        }
        const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
        ImGui::PushFont(font.font, font.size);
        const ImRect box(ImVec2(badge_x + badge + Scaled(8.0f), min.y), ImVec2(max.x - Scaled(10.0f), max.y));
        ImGuiFullscreen::RenderAlignedShadowText(box.Min, box.Max, subset->title ? subset->title : "", nullptr,
                                                 nullptr, ImVec2(0.0f, 0.5f), &box);
        ImGui::PopFont();
      }
      if (pressed)
      {
        LogInfo("Achievements: Opening subset '%s' (%u)", subset->title, subset->id);
        g_achievements_selected_subset = subset;
        opened = true;
        break;
      }
    }
    ImGuiFullscreen::EndButtonList();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::SameLine(0.0f, 0.0f);
  *focus_request = false;
  return opened;
}

void SetSubsetHintBar(bool sidebar_focused)
{
  const auto tr = [](std::string_view text) { return Host::LookupTranslationAsCString("Achievements", text); };
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const bool swapped = ImGui::GetIO().ConfigNavSwapGamepadButtons;
    const char* confirm = swapped ? glyphs.back : glyphs.accept;
    const char* cancel = swapped ? glyphs.accept : glyphs.back;
    if (sidebar_focused)
      ImGuiFullscreen::SetHintBarPrompts(
          {{glyphs.change_selection, tr("Navigate Subsets")}, {confirm, tr("Select")}, {cancel, tr("Back")}});
    else
      ImGuiFullscreen::SetHintBarPrompts(
          {{glyphs.change_selection, tr("Change Selection")}, {glyphs.navigate, tr("Subsets")}, {cancel, tr("Back")}});
    return;
  }
  if (sidebar_focused)
    ImGuiFullscreen::SetHintBarPrompts({{"\xE2\x8F\xB5\xE2\x8F\xB7", tr("Navigate Subsets")},
                                        {"\xE2\x90\xAE", tr("Select")},
                                        {"\xE2\x90\xAF", tr("Back")}});
  else
    ImGuiFullscreen::SetHintBarPrompts({{"\xE2\x8F\xB5\xE2\x8F\xB7", tr("Change Selection")},
                                        {"\xE2\x8F\xB4", tr("Subsets")},
                                        {"\xE2\x90\xAF", tr("Back")}});
}

void ClearUIState()
{
  if (FullscreenUI::IsAchievementsWindowOpen() || FullscreenUI::IsLeaderboardsWindowOpen())
    FullscreenUI::ClosePauseMenu();
  ReleaseWindowLists();
}

void ReleaseWindowLists()
{
  // The kit's lists and requests are changed under the lock the CPU thread's frames take.
  const std::unique_lock lock(g_achievements_mutex);
  g_achievements_badge_path_cache.clear();
  CloseLeaderboard();
  if (g_achievements_leaderboard_list)
  {
    rc_client_destroy_leaderboard_list(g_achievements_leaderboard_list);
    g_achievements_leaderboard_list = nullptr;
  }
  if (g_achievements_achievement_list)
  {
    rc_client_destroy_achievement_list(g_achievements_achievement_list);
    g_achievements_achievement_list = nullptr;
  }
  DestroySubsetList();
  g_achievements_collapsed_buckets.clear();
  g_achievements_collapsed_leaderboard_buckets.clear();
}

std::string Internal::SummaryText(const GameSummary& summary)
{
  if (summary.num_core_achievements == 0)
    return Achievements::Tr("This game has no achievements.");
  if (summary.num_unlocked_achievements == summary.num_core_achievements)
    return fmt::format(fmt::runtime(Achievements::Tr("You have unlocked all achievements and earned {} points!")),
                       summary.points_unlocked);
  return fmt::format(
    fmt::runtime(Achievements::Tr("You have unlocked {0} of {1} achievements, earning {2} of {3} possible points.")),
    summary.num_unlocked_achievements, summary.num_core_achievements, summary.points_unlocked, summary.points_core);
}

std::string Internal::PercentText(uint32_t unlocked, uint32_t total)
{
  const double fraction = total ? static_cast<double>(unlocked) / static_cast<double>(total) : 0.0;
  return fmt::format("{}%", static_cast<long>(std::lround(fraction * 100.0)));
}

void RegisterClearUIStateHook()
{
  SetClearUIStateHook(ClearUIState);
}

} // namespace Achievements
