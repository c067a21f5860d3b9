#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUIAchievementsState.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Achievements/RAIntegrationHooks.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

using ImGuiFullscreen::Scaled;

rc_client_leaderboard_list_t* g_achievements_leaderboard_list = nullptr;
std::map<Achievements::BucketKey, bool> g_achievements_collapsed_leaderboard_buckets;
const rc_client_leaderboard_t* g_achievements_open_leaderboard = nullptr;
rc_client_leaderboard_entry_list_t* g_achievements_nearby_entries = nullptr;
std::vector<rc_client_leaderboard_entry_list_t*> g_achievements_best_entry_pages;
std::vector<std::pair<const rc_client_leaderboard_entry_t*, std::string>> g_achievements_entry_avatar_cache;
rc_client_async_handle_t* g_achievements_leaderboard_request = nullptr;
bool g_achievements_show_best = false;
bool g_achievements_best_complete = false;
bool g_achievements_leaderboard_opened = false;
bool g_achievements_leaderboard_refocus = false;
uint32_t g_achievements_last_leaderboard_id = 0;
bool g_achievements_restore_list_scroll = false;
float g_achievements_list_scroll = 0.0f;
bool g_achievements_leaderboard_sidebar_focused = false;
bool g_achievements_leaderboard_sidebar_focus_request = false;

namespace {

using Achievements::kHeadingBackground;
using Achievements::kListBackground;
constexpr ImVec4 kOwnEntryColour(1.0f, 0.95f, 0.0f, 1.0f);
constexpr uint32_t kPageSize = 20;
constexpr uint32_t kNearbyCount = 10;

const char* LeaderboardBucketHeading(uint8_t type)
{
  static constexpr const char* kHeadings[] = {"Unknown", "Inactive", "Active", "Unsupported", "All"};
  return type < std::size(kHeadings) ? kHeadings[type] : kHeadings[0];
}

const char* FormatHeading(uint8_t format)
{
  return format == 0 ? "Time" : format == 1 ? "Score" : "Value";
}

uint32_t FetchedBestEntries()
{
  uint32_t count = 0;
  for (const rc_client_leaderboard_entry_list_t* page : g_achievements_best_entry_pages)
    count += page->num_entries;
  return count;
}

struct Columns
{
  float rw, nw, sw, g;
};

Columns MeasureColumns()
{
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
  const auto width = [&](const char* text) { return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text).x; };
  const std::string rank = Achievements::Tr("Rank");
  return Columns{std::max(width(rank.c_str()), width("99999")), width("WWWWWWWWWWWWWWWWWWWWWW"), width("WWWWWWWWWWW"),
                 2.0f * Scaled(10.0f)};
}

// Text left-aligned in [left, right] of the band, in the current font.
void ColumnText(float left, float right, float top, float bottom, const char* text, float align_x = 0.0f)
{
  const ImRect box(ImVec2(left, top), ImVec2(right, bottom));
  ImGuiFullscreen::RenderAlignedShadowText(box.Min, box.Max, text, nullptr, nullptr, ImVec2(align_x, 0.0f), &box);
}

void FailedDownload(const char* error_message)
{
  std::string title = Achievements::Tr("Leaderboard Download Failed");
  std::string text = error_message ? error_message : "";
  std::string icon = g_achievements_game_icon_path;
  // Completions come from the CPU thread's frames too; the notices belong to the GS thread.
  Achievements::QueueWithFullscreenUI([title = std::move(title), text = std::move(text), icon = std::move(icon)]() {
    ImGuiFullscreen::PostNotification("leaderboard_dl_fail", 5.0f, title, text, icon);
  });
  Achievements::CloseLeaderboard();
}

void OpenLeaderboard(const rc_client_leaderboard_t* leaderboard)
{
  g_achievements_list_scroll = ImGui::GetScrollY();
  LogInfo("Achievements: Opening leaderboard '%s' (%u)", leaderboard->title, leaderboard->id);
  Achievements::CloseLeaderboard();
  g_achievements_last_leaderboard_id = leaderboard->id;
  g_achievements_leaderboard_opened = true;
  g_achievements_leaderboard_refocus = false;
  g_achievements_open_leaderboard = leaderboard;
  g_achievements_show_best = false;
  g_achievements_leaderboard_request = rc_client_begin_fetch_leaderboard_entries_around_user(
      g_achievements_client, leaderboard->id, kNearbyCount, Achievements::LeaderboardNearbyEntriesCallback, nullptr);
}

uint32_t LeaderboardTotal()
{
  uint32_t total = 0;
  for (uint32_t i = 0; i < g_achievements_leaderboard_list->num_buckets; i++)
    total += g_achievements_leaderboard_list->buckets[i].num_leaderboards;
  return total;
}

// The heading panel; sets *close_leaderboard when the open leaderboard is to close at frame end.
void DrawLeaderboardHeading(const Columns& c, bool* close_leaderboard)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float pad = Scaled(10.0f);
  const float half = pad / 2.0f;
  const bool open = g_achievements_open_leaderboard != nullptr;
  float heading = Scaled(110.0f);
  if (open)
    heading += Scaled(50.0f) + half + pad + Scaled(26.0f) + pad;

  if (!ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), ImVec2(display.x, heading), "leaderboards_heading",
                                   kHeadingBackground, 0.0f, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoNav))
  {
    ImGuiFullscreen::EndPanel();
    return;
  }
  bool visible, hovered;
  ImVec2 min, max;
  ImGuiFullscreen::ItemFrameWithBounds("leaderboards_heading", false, 110.0f, &visible, &hovered, &min, &max);
  if (visible)
  {
    Achievements::DrawGameIcon(min, pad);
    const char* button = open ? "\xEF\x86\x91" : "\xEF\x8B\x93";
    const bool back = ImGuiFullscreen::AnchoredButton(button, ImVec2(10.0f, 10.0f), ImVec2(-1.0f, -1.0f),
                                                      ImVec2(-1.0f, 1.0f), true, ImGuiFullscreen::TitleFont) ||
                      ImGuiFullscreen::CancelRequested();
    if (back && !open)
    {
      g_achievements_leaderboard_sidebar_focused = false;
      FullscreenUI::LeaveSubWindow();
    }
    else if (back)
    {
      *close_leaderboard = true;
      if (g_achievements_leaderboard_opened)
      {
        g_achievements_leaderboard_refocus = true;
        g_achievements_restore_list_scroll = true;
      }
    }

    const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
    const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
    const float left = min.x + pad + Scaled(85.0f) + pad;
    const float right = max.x - pad;
    float y = min.y + pad;
    ImGui::PushFont(title_font.font, title_font.size);
    ColumnText(left, right, y, y + title_font.size, g_achievements_game_title.c_str());
    y += title_font.size + pad;
    ImGui::PopFont();

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    if (open)
    {
      ImGui::PushFont(title_font.font, title_font.size);
      ColumnText(left, right, y, y + title_font.size, g_achievements_open_leaderboard->title);
      ImGui::PopFont();
      y += title_font.size + half;
      const char* description = g_achievements_open_leaderboard->description;
      list->AddText(summary_font.font, summary_font.size, ImVec2(left, y), text_colour, description ? description : "");
      y += summary_font.size + half;
    }
    else
    {
      const std::string count =
        fmt::format(fmt::runtime(Achievements::Tr("This game has {} leaderboards.")), LeaderboardTotal());
      list->AddText(summary_font.font, summary_font.size, ImVec2(left, y), text_colour, count.c_str());
      y += summary_font.size + half;
      const bool hardcore = Achievements::UsingExternalIntegration() ? Achievements::RAIntegrationHooks::HardcoreModeActive() != 0
                                                                      : g_achievements_hardcore_active.load();
      if (!hardcore)
      {
        const std::string note =
          Achievements::Tr("Submitting scores is disabled because hardcore mode is off. Leaderboards are read-only.");
        list->AddText(summary_font.font, summary_font.size, ImVec2(left, y), text_colour, note.c_str());
      }
    }

    if (open)
    {
      if (ImGui::IsKeyPressed(ImGuiKey_GamepadL1, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadR1, false) ||
          ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadDpadRight, false) ||
          ImGui::IsKeyPressed(ImGuiKey_LeftArrow, false) || ImGui::IsKeyPressed(ImGuiKey_RightArrow, false))
        g_achievements_show_best = !g_achievements_show_best;

      const float tabs_top = min.y + Scaled(110.0f);
      ImGui::SetCursorScreenPos(ImVec2(min.x, tabs_top));
      const ImVec4 heading_colour = kHeadingBackground;
      const float tab_width = (max.x - min.x) / 2.0f * ImGuiFullscreen::InverseUnitScale;
      ImGuiFullscreen::BeginTopBar(15.0f, 10.0f);
      const std::string nearby = Achievements::Tr("Show Nearby"), best = Achievements::Tr("Show Best");
      if (ImGuiFullscreen::TopBarTabButton(nearby.c_str(), !g_achievements_show_best, true, tab_width, 50.0f,
                                           heading_colour, title_font))
        g_achievements_show_best = false;
      ImGui::SameLine();
      if (ImGuiFullscreen::TopBarTabButton(best.c_str(), g_achievements_show_best, true, tab_width, 50.0f,
                                           heading_colour, title_font))
        g_achievements_show_best = true;
      ImGuiFullscreen::EndTopBar();

      const float band_top = tabs_top + Scaled(50.0f) + pad;
      list->AddRectFilled(ImVec2(min.x, band_top), ImVec2(max.x, band_top + Scaled(26.0f) + 2.0f * pad),
                          ImGui::GetColorU32(heading_colour));
      ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x, band_top));
      ImVec2 lmin, lmax;
      ImGuiFullscreen::ItemFrameWithBounds("legend", false, 26.0f, &visible, &hovered, &lmin, &lmax);
      if (visible)
      {
        const float bottom = lmin.y + title_font.size + Scaled(4.0f);
        const float h = lmax.y - lmin.y;
        const float x0 = lmin.x + Scaled(15.0f) + pad;
        const float x1 = x0 + c.rw + c.g + h + c.g;
        const float x2 = x1 + c.nw + c.g;
        const float x3 = x2 + c.sw + c.g;
        ImGui::PushFont(title_font.font, title_font.size);
        const std::string rank = Achievements::Tr("Rank"), name = Achievements::Tr("Name"),
                          format = Achievements::Tr(FormatHeading(g_achievements_open_leaderboard->format)),
                          date = Achievements::Tr("Date Submitted");
        ColumnText(x0, x0 + c.rw, lmin.y, bottom, rank.c_str(), 0.5f);
        ColumnText(x1, x1 + c.nw, lmin.y, bottom, name.c_str(), 0.5f);
        ColumnText(x2, x2 + c.sw, lmin.y, bottom, format.c_str(), 0.5f);
        ColumnText(x3, std::max(x3, lmax.x), lmin.y, bottom, date.c_str(), 0.5f);
        ImGui::PopFont();
        const float line_y = lmin.y + title_font.size + Scaled(5.0f);
        list->AddLine(ImVec2(lmin.x, line_y), ImVec2(lmax.x, line_y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                      Scaled(1.0f));
      }
    }
  }
  ImGuiFullscreen::EndPanel();
}

void DrawEntries(const Columns& c)
{
  if (g_achievements_show_best)
  {
    for (const rc_client_leaderboard_entry_list_t* page : g_achievements_best_entry_pages)
    {
      for (uint32_t i = 0; i < page->num_entries; i++)
        Achievements::DrawLeaderboardEntry(page->entries[i], static_cast<int32_t>(i) == page->user_index, c.rw, c.nw,
                                           c.sw, c.g);
    }
    // Once the pages hold the whole board, or a page came back empty, nothing more is asked for.
    if (g_achievements_best_complete)
      return;
    bool visible, hovered;
    ImVec2 min, max;
    const std::string loading = Achievements::Tr("Loading...");
    ImGuiFullscreen::ItemFrameWithBounds(loading.c_str(), false, 26.0f, &visible, &hovered, &min, &max, 0, 0.7f);
    if (!visible)
      return;
    const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
    ImGui::PushFont(font.font, font.size);
    ColumnText(min.x, max.x, min.y, max.y, loading.c_str());
    ImGui::PopFont();
    if (!g_achievements_leaderboard_request)
    {
      const uint32_t first = 1 + FetchedBestEntries();
      LogInfo("Achievements: Fetching entries %u to %u", first, first + kPageSize);
      g_achievements_leaderboard_request = rc_client_begin_fetch_leaderboard_entries(
          g_achievements_client, g_achievements_open_leaderboard->id, first, kPageSize,
          Achievements::LeaderboardEntryPageCallback, nullptr);
    }
    return;
  }

  if (g_achievements_nearby_entries)
  {
    for (uint32_t i = 0; i < g_achievements_nearby_entries->num_entries; i++)
      Achievements::DrawLeaderboardEntry(g_achievements_nearby_entries->entries[i],
                                         static_cast<int32_t>(i) == g_achievements_nearby_entries->user_index, c.rw,
                                         c.nw, c.sw, c.g);
    return;
  }
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
  const std::string waiting = Achievements::Tr("Downloading leaderboard data, please wait...");
  const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, waiting.c_str());
  const ImVec2 position = ImGui::GetWindowPos();
  const ImVec2 window = ImGui::GetWindowSize();
  ImGui::GetWindowDrawList()->AddText(
      font.font, font.size,
      ImVec2(position.x + (window.x - size.x) / 2.0f, position.y + (window.y - size.y) / 2.0f),
      ImGui::GetColorU32(ImGuiCol_Text), waiting.c_str());
}

void SetLeaderboardHints()
{
  const auto tr = [](std::string_view text) { return Host::LookupTranslationAsCString("Achievements", text); };
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs;
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const char* cancel = ImGui::GetIO().ConfigNavSwapGamepadButtons ? glyphs.accept : glyphs.back;
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.navigate, tr("Switch Rankings")},
                                        {glyphs.change_selection, tr("Change Selection")},
                                        {cancel, tr("Back")}});
    return;
  }
  ImGuiFullscreen::SetHintBarPrompts({{"\xE2\x8F\xB4\xE2\x8F\xB6", tr("Switch Rankings")},
                                      {"\xE2\x8F\xB5\xE2\x8F\xB7", tr("Change Selection")},
                                      {"\xE2\x90\xAF", tr("Back")}});
}

void DrawLeaderboardList(float sidebar_width)
{
  const ImVec2 size = ImGui::GetContentRegionAvail();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(12.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kListBackground);
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary]);
  ImGui::PushStyleColor(ImGuiCol_Separator, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Secondary]);
  if (ImGui::BeginChild("leaderboards_content", ImVec2(size.x - sidebar_width, size.y),
                        ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened))
  {
    if (sidebar_width > 0.0f && !g_achievements_leaderboard_sidebar_focused &&
        (ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, false) || ImGui::IsKeyPressed(ImGuiKey_LeftArrow, false)))
    {
      g_achievements_leaderboard_sidebar_focused = true;
      g_achievements_leaderboard_sidebar_focus_request = true;
    }
    if (g_achievements_restore_list_scroll)
    {
      ImGui::SetScrollY(g_achievements_list_scroll);
      g_achievements_restore_list_scroll = false;
    }
    const bool refocus_at_start = g_achievements_leaderboard_refocus;

    const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
    const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    const rc_client_leaderboard_t* pressed = nullptr;
    for (uint32_t i = 0; i < g_achievements_leaderboard_list->num_buckets && !pressed; i++)
    {
      const rc_client_leaderboard_bucket_t& bucket = g_achievements_leaderboard_list->buckets[i];
      if (g_achievements_selected_subset && bucket.subset_id != 0 &&
          bucket.subset_id != g_achievements_selected_subset->id)
        continue;
      if (g_achievements_leaderboard_list->num_buckets > 1)
      {
        bool& folded = g_achievements_collapsed_leaderboard_buckets[{bucket.subset_id, bucket.bucket_type}];
        std::string heading = Achievements::Tr(LeaderboardBucketHeading(bucket.bucket_type));
        if (g_achievements_subset_list && !g_achievements_selected_subset && bucket.subset_id != 0)
        {
          for (const rc_client_subset_t* subset : *g_achievements_subset_list)
            if (subset->id == bucket.subset_id)
              heading = fmt::format("{} - {}", subset->title, heading);
        }
        heading += fmt::format("##lbucket_{}_{}", bucket.subset_id, bucket.bucket_type);
        if (ImGuiFullscreen::SectionHeadingButton(heading.c_str(), folded ? "\xEF\x81\xB8" : "\xEF\x81\xB7", true))
          folded = !folded;
        if (folded)
          continue;
      }
      for (uint32_t j = 0; j < bucket.num_leaderboards; j++)
      {
        const rc_client_leaderboard_t* leaderboard = bucket.leaderboards[j];
        const std::string id = fmt::format("{}", leaderboard->id);
        bool visible, hovered;
        ImVec2 min, max;
        const bool clicked =
            ImGuiFullscreen::ItemFrameWithBounds(id.c_str(), true, 50.0f, &visible, &hovered, &min, &max, 0, 0.8f);
        if (visible)
        {
          if (g_achievements_leaderboard_refocus && g_achievements_leaderboard_opened &&
              leaderboard->id == g_achievements_last_leaderboard_id)
          {
            ImGui::SetItemDefaultFocus();
            ImGui::SetScrollHereY(0.5f);
            g_achievements_leaderboard_refocus = false;
          }
          const float left = min.x + Scaled(15.0f);
          const float bottom = min.y + title_font.size + Scaled(4.0f);
          ImGui::PushFont(title_font.font, title_font.size);
          ColumnText(left, max.x, min.y, bottom, leaderboard->title ? leaderboard->title : "");
          ImGui::PopFont();
          if (leaderboard->description && leaderboard->description[0])
          {
            ImGui::PushFont(summary_font.font, summary_font.size);
            const ImRect box(ImVec2(left, bottom), max);
            ImGuiFullscreen::RenderAlignedShadowText(box.Min, box.Max, leaderboard->description, nullptr, nullptr,
                                                     ImVec2(0.0f, 0.0f), &box);
            ImGui::PopFont();
          }
        }
        if (clicked)
        {
          pressed = leaderboard;
          break;
        }
      }
    }
    ImGuiFullscreen::EndButtonList();
    if (pressed)
      OpenLeaderboard(pressed);
    if (refocus_at_start)
      g_achievements_leaderboard_refocus = false;
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar();

  if (sidebar_width > 0.0f)
    Achievements::SetSubsetHintBar(g_achievements_leaderboard_sidebar_focused);
  else
    FullscreenUI::SetListHintPrompts(true);
}

} // namespace

namespace Achievements {

uint32_t LeaderboardCount(uint32_t subset_id)
{
  uint32_t count = 0;
  if (!g_achievements_leaderboard_list)
    return 0;
  for (uint32_t i = 0; i < g_achievements_leaderboard_list->num_buckets; i++)
  {
    const rc_client_leaderboard_bucket_t& bucket = g_achievements_leaderboard_list->buckets[i];
    if (bucket.subset_id == subset_id || (bucket.subset_id == 0 && subset_id == g_achievements_game_id))
      count += bucket.num_leaderboards;
  }
  return count;
}

bool PrepareLeaderboardsWindow()
{
  const std::unique_lock lock(g_achievements_mutex);
  WindowListsValid();
  g_achievements_badge_path_cache.clear();
  CloseLeaderboard();
  ReplaceSubsetList();
  g_achievements_collapsed_leaderboard_buckets.clear();
  if (g_achievements_leaderboard_list)
    rc_client_destroy_leaderboard_list(g_achievements_leaderboard_list);
  g_achievements_leaderboard_list =
      g_achievements_client
          ? rc_client_create_leaderboard_list(g_achievements_client, RC_CLIENT_LEADERBOARD_LIST_GROUPING_TRACKING)
          : nullptr;
  if (!g_achievements_leaderboard_list)
  {
    LogError("Achievements: rc_client_create_leaderboard_list() returned null");
    return false;
  }
  g_achievements_leaderboard_opened = false;
  g_achievements_leaderboard_refocus = false;
  g_achievements_restore_list_scroll = false;
  g_achievements_last_leaderboard_id = 0;
  g_achievements_list_scroll = 0.0f;
  if (g_achievements_subset_list)
  {
    for (const rc_client_subset_t* subset : *g_achievements_subset_list)
    {
      if (LeaderboardCount(subset->id) == 0)
        continue;
      g_achievements_selected_subset = subset;
      LogInfo("Achievements: Opening subset '%s' (%u)", subset->title, subset->id);
      break;
    }
  }
  return true;
}

void CloseLeaderboard()
{
  const std::unique_lock lock(g_achievements_mutex);
  g_achievements_entry_avatar_cache.clear();
  while (!g_achievements_best_entry_pages.empty())
  {
    rc_client_destroy_leaderboard_entry_list(g_achievements_best_entry_pages.back());
    g_achievements_best_entry_pages.pop_back();
  }
  g_achievements_best_complete = false;
  if (g_achievements_nearby_entries)
  {
    rc_client_destroy_leaderboard_entry_list(g_achievements_nearby_entries);
    g_achievements_nearby_entries = nullptr;
  }
  if (g_achievements_leaderboard_request)
  {
    if (rc_client_t* client = g_achievements_client)
      rc_client_abort_async(client, g_achievements_leaderboard_request);
    g_achievements_leaderboard_request = nullptr;
  }
  g_achievements_open_leaderboard = nullptr;
}

void LeaderboardNearbyEntriesCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                      rc_client_t*, void*)
{
  const std::unique_lock lock(g_achievements_mutex);
  g_achievements_leaderboard_request = nullptr;
  if (result != RC_OK)
  {
    FailedDownload(error_message);
    return;
  }
  if (g_achievements_nearby_entries)
    rc_client_destroy_leaderboard_entry_list(g_achievements_nearby_entries);
  g_achievements_nearby_entries = list;
}

void LeaderboardEntryPageCallback(int result, const char* error_message, rc_client_leaderboard_entry_list_t* list,
                                  rc_client_t*, void*)
{
  const std::unique_lock lock(g_achievements_mutex);
  g_achievements_leaderboard_request = nullptr;
  if (result != RC_OK)
  {
    FailedDownload(error_message);
    return;
  }
  g_achievements_best_entry_pages.push_back(list);
  if (list->num_entries == 0 || FetchedBestEntries() >= list->total_entries)
    g_achievements_best_complete = true;
}

void DrawLeaderboardEntry(const rc_client_leaderboard_entry_t& entry, bool is_self, float rw, float nw, float sw,
                          float g)
{
  const char* user = entry.user ? entry.user : "";
  bool visible, hovered;
  ImVec2 min, max;
  ImGuiFullscreen::ItemFrameWithBounds(user, true, 26.0f, &visible, &hovered, &min, &max, 0, 0.8f);
  if (!visible)
    return;
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
  const float h = max.y - min.y;
  const float bottom = min.y + font.size + Scaled(4.0f);
  ImGui::PushFont(font.font, font.size);
  if (is_self)
    ImGui::PushStyleColor(ImGuiCol_Text, kOwnEntryColour);

  const float x0 = min.x + Scaled(15.0f);
  const std::string rank = fmt::format("{}", entry.rank);
  ColumnText(x0, x0 + rw, min.y, bottom, rank.c_str());

  const std::string* avatar = nullptr;
  for (const auto& [cached, path] : g_achievements_entry_avatar_cache)
  {
    if (cached == &entry)
      avatar = &path;
  }
  if (!avatar)
  {
    std::string path = UserAvatarCachePath(user);
    if (!path.empty() && !FileSystem::IsRegularFile(path.c_str()))
    {
      char url[256];
      const int err = rc_client_leaderboard_entry_get_user_image_url(&entry, url, sizeof(url));
      if (err == RC_OK)
        DownloadImage(url, path);
      else
        ReportRCErrorMessage(err, fmt::format("rc_client_leaderboard_entry_get_user_image_url() for {} failed", user));
    }
    if (!path.empty())
    {
      g_achievements_entry_avatar_cache.emplace_back(&entry, std::move(path));
      avatar = &g_achievements_entry_avatar_cache.back().second;
    }
  }
  const float avatar_x = x0 + rw + g;
  if (avatar)
  {
    if (ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::RequestTexture(*avatar))
      ImGui::GetWindowDrawList()->AddImage(ImGuiFullscreen::TextureRef(texture), ImVec2(avatar_x, min.y),
                                           ImVec2(avatar_x + h, min.y + h));
  }

  const float x1 = avatar_x + h + g;
  ColumnText(x1, x1 + nw, min.y, bottom, user);
  const float x2 = x1 + nw + g;
  char display[sizeof(entry.display) + 1] = {};
  std::memcpy(display, entry.display, sizeof(entry.display));
  ColumnText(x2, x2 + sw, min.y, bottom, display);
  const float x3 = x2 + sw + g;
  const std::string when = FullscreenUI::LocalTimeText(entry.submitted);
  ColumnText(x3, std::max(x3, max.x), min.y, bottom, when.c_str());

  if (is_self)
    ImGui::PopStyleColor();
  ImGui::PopFont();
}

void DrawLeaderboardsWindow()
{
  const std::unique_lock lock(g_achievements_mutex);
  IdleUpdate();
  if (!WindowListsValid() || !g_achievements_leaderboard_list)
    return;

  uint32_t subsets_with_leaderboards = 0;
  if (g_achievements_subset_list)
  {
    for (const rc_client_subset_t* subset : *g_achievements_subset_list)
      subsets_with_leaderboards += LeaderboardCount(subset->id) > 0 ? 1 : 0;
  }
  const bool sidebar = !g_achievements_open_leaderboard && subsets_with_leaderboards >= 2;
  if (!sidebar)
    g_achievements_leaderboard_sidebar_focused = false;

  const Columns columns = MeasureColumns();
  bool close_leaderboard = false;
  DrawLeaderboardHeading(columns, &close_leaderboard);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float pad = Scaled(10.0f);
  float top = Scaled(110.0f);
  if (g_achievements_open_leaderboard)
    top += Scaled(50.0f) + pad / 2.0f + pad + Scaled(26.0f) + pad;
  const ImVec2 position(0.0f, top);
  const ImVec2 size(display.x, display.y - top - Scaled(34.0f));

  if (g_achievements_open_leaderboard)
  {
    if (ImGuiFullscreen::BeginPanel(position, size, "leaderboard", kListBackground, 0.0f, ImVec2(12.0f, 0.0f), 0))
    {
      ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
      DrawEntries(columns);
      ImGuiFullscreen::EndButtonList();
    }
    ImGuiFullscreen::EndPanel();
    SetLeaderboardHints();
  }
  else
  {
    if (ImGuiFullscreen::BeginPanel(position, size, "leaderboards", kListBackground, 0.0f, ImVec2(0.0f, 0.0f), 0))
    {
      float sidebar_width = 0.0f;
      if (sidebar)
      {
        if (g_achievements_leaderboard_sidebar_focus_request)
          ImGui::SetNextWindowFocus();
        sidebar_width = Scaled(200.0f);
        if (DrawSubsetSidebar(sidebar_width, &g_achievements_leaderboard_sidebar_focused,
                              &g_achievements_leaderboard_sidebar_focus_request, true))
          ImGui::SetNextWindowFocus();
      }
      DrawLeaderboardList(sidebar_width);
    }
    ImGuiFullscreen::EndPanel();
  }

  if (close_leaderboard)
    CloseLeaderboard();
}

} // namespace Achievements
