#include "vemux/ImGui/FullscreenUIGameList.h"

#include "common/Path.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUICoverDownloader.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIGameListSettings.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

using FullscreenUI::Internal::State;
using FullscreenUI::Internal::SwitchMainWindow;
using ImGuiFullscreen::Scaled;

namespace {

constexpr const char* kIconGrid = "\xEF\xA1\x8C";   // U+F84C
constexpr const char* kEllipsis = "\xE2\x80\xA6";   // U+2026
constexpr const char* kGlyphLeftTrigger = "\xE2\x86\xB2"; // U+21B2
constexpr float kInfoColumnWidth = 530.0f;

struct SortState
{
  std::vector<const GameList::Entry*> sorted;
  int32_t last_key = -1;
  bool last_reverse = false;
  bool last_english = false;
  // The list's change count at the last sort: a rescan may leave the same entry addresses in the
  // same order with other games behind them, so addresses alone do not show a change.
  uint64_t last_generation = 0;
  uint32_t sort_count = 0;
  // The grid's tile IDs in sorted order, hashed from the paths once per sort and ID seed.
  std::vector<ImGuiID> tile_ids;
  uint32_t tile_ids_sort_count = 0;
  ImGuiID tile_ids_seed = 0;
};

SortState& Sorting()
{
  static SortState sorting;
  return sorting;
}

using FullscreenUI::Internal::Tr;
using FullscreenUI::Internal::TrView;

const std::string& SortText(const GameList::Entry& entry)
{
  if (State().prefer_english_game_list && !entry.title_en.empty())
    return entry.title_en;
  return entry.title_sort.empty() ? entry.title : entry.title_sort;
}

template <typename T>
int CompareValues(T left, T right)
{
  return left < right ? -1 : left > right ? 1 : 0;
}

// The key's own order: negative when the left entry goes first.
int CompareOnKey(int32_t key, const GameList::Entry& left, const GameList::Entry& right)
{
  switch (key)
  {
    case FullscreenUI::GameListSortType:
      return CompareValues(static_cast<int32_t>(left.type), static_cast<int32_t>(right.type));
    case FullscreenUI::GameListSortSerial:
      return left.serial.compare(right.serial);
    case FullscreenUI::GameListSortFileTitle:
    {
      const std::string_view l = Path::StemPart(left.path);
      const std::string_view r = Path::StemPart(right.path);
      return strncasecmp(l.data(), r.data(), std::min(l.size(), r.size()));
    }
    case FullscreenUI::GameListSortCRC:
      return CompareValues(left.crc, right.crc);
    case FullscreenUI::GameListSortTimePlayed:
      return CompareValues(left.total_played_time, right.total_played_time);
    case FullscreenUI::GameListSortLastPlayed:
      // Newest first.
      return CompareValues(right.last_played_time, left.last_played_time);
    case FullscreenUI::GameListSortSize:
      return CompareValues(left.total_size, right.total_size);
    default:
      return 0;
  }
}

void HandleBack()
{
  if (!FullscreenUI::Internal::CancelTakenElsewhere() && ImGuiFullscreen::CancelRequested())
    SwitchMainWindow(FullscreenUI::MainWindowLanding);
}

void StartEntry(const GameList::Entry* entry)
{
  if (!FullscreenUI::OpenLoadStateSelectorForGameResume(entry))
    FullscreenUI::DoStartPath(entry->path);
}

bool OptionsRequested(bool hovered_item)
{
  return (hovered_item && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ||
         ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false) || ImGui::IsKeyPressed(ImGuiKey_F3, false);
}

// The text cut to the longest prefix that fits the width with "…" after it.
std::string FitWithEllipsis(const std::string& text, const ImGuiFullscreen::FontRole& font, float width)
{
  auto measure = [&font](const char* begin, const char* end) {
    return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, begin, end).x;
  };
  if (measure(text.data(), text.data() + text.size()) <= width)
    return text;
  const float available = width - measure(kEllipsis, nullptr);
  size_t length = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;)
  {
    unsigned int c;
    const char* next = p + ImTextCharFromUtf8(&c, p, end);
    if (measure(begin, next) > available)
      break;
    length = static_cast<size_t>(next - begin);
    p = next;
  }
  return fmt::format("{}{}", text.substr(0, length), kEllipsis);
}

void DrawTopBar(const ImVec2& heading_size)
{
  auto& state = State();
  ImVec4 background = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary];
  background.w *= VMManager::IsVMLive() ? 0.9f : 1.0f;
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), heading_size, "gamelist_view", background, 0.0f,
                                  ImVec2(0.0f, 0.0f), 0))
  {
    ImGuiFullscreen::BeginTopBar(15.0f, 10.0f);
    if (ImGuiFullscreen::TopBarButton(kIconBack, true, true, -1.0f, 26.0f, ImGuiFullscreen::TitleFont))
      SwitchMainWindow(FullscreenUI::MainWindowLanding);
    const char* title = state.game_list_view == FullscreenUI::GameListViewList ? "Game List" : "Game Grid";
    ImGuiFullscreen::TopBarTitle(Tr(title), 26.0f, ImGuiFullscreen::TitleFont);
    ImGuiFullscreen::TopBarAlignRight(2, 25.0f);
    if (ImGuiFullscreen::TopBarButton(kIconGrid, state.game_list_view == FullscreenUI::GameListViewGrid, true, 25.0f,
                                      26.0f, ImGuiFullscreen::TitleFont))
      state.game_list_view = FullscreenUI::GameListViewGrid;
    if (ImGuiFullscreen::TopBarButton(kIconList, state.game_list_view == FullscreenUI::GameListViewList, true, 25.0f,
                                      26.0f, ImGuiFullscreen::TitleFont))
      state.game_list_view = FullscreenUI::GameListViewList;
    ImGuiFullscreen::EndTopBar();
  }
  ImGuiFullscreen::EndPanel();
}

// The first shortcut that fires acts.
void HandleShortcutKeys()
{
  auto& state = State();
  if (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceUp, false) || ImGui::IsKeyPressed(ImGuiKey_F1, false))
  {
    state.game_list_view =
      state.game_list_view == FullscreenUI::GameListViewGrid ? FullscreenUI::GameListViewList : FullscreenUI::GameListViewGrid;
  }
  else if (ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) || ImGui::IsKeyPressed(ImGuiKey_F2, true))
  {
    FullscreenUI::SwitchToGameListSettings();
  }
  else if (ImGui::IsKeyPressed(ImGuiKey_GamepadBack, false) || ImGui::IsKeyPressed(ImGuiKey_F4, false))
  {
    FullscreenUI::OpenCoverDownloader();
  }
  else if (ImGui::IsKeyPressed(ImGuiKey_GamepadL2, false) || ImGui::IsKeyPressed(ImGuiKey_F5, false))
  {
    ImGuiFullscreen::PostToast(std::string(), Tr("Scanning for new games..."), 4.0f);
    Host::RequestGameListRefresh(false);
  }
}

void SetGameListHints()
{
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    ImGuiFullscreen::PromptGlyphSet glyphs{};
    ImGuiFullscreen::PromptGlyphsForLayout(&glyphs);
    const bool face_swap = ImGuiManager::FaceButtonsSwapped();
    const bool confirm_swap = ImGui::GetIO().ConfigNavSwapGamepadButtons;
    // The set's fields in order: confirm, cancel, left face, top face, pad, pad left/right, pad
    // up/down, back button, start button.
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.options, TrView("Select Game")},
                                        {glyphs.eighth, TrView("Cover Downloader")},
                                        {glyphs.ninth, TrView("Settings")},
                                        {kGlyphLeftTrigger, TrView("Refresh List")},
                                        {face_swap ? glyphs.third : glyphs.fourth, TrView("Change View")},
                                        {face_swap ? glyphs.fourth : glyphs.third, TrView("Launch Options")},
                                        {confirm_swap ? glyphs.back : glyphs.accept, TrView("Start Game")},
                                        {confirm_swap ? glyphs.accept : glyphs.back, TrView("Back")}});
    return;
  }
  ImGuiFullscreen::SetHintBarPrompts({{"\xE2\x8F\xB5\xE2\x8F\xB7\xE2\x8F\xB4\xE2\x8F\xB6", TrView("Select Game")},
                                      {"\xE2\x91\xA0", TrView("Change View")},
                                      {"\xE2\x91\xA1", TrView("Settings")},
                                      {"\xE2\x91\xA2", TrView("Launch Options")},
                                      {"\xE2\x91\xA3", TrView("Cover Downloader")},
                                      {"\xE2\x91\xA4", TrView("Refresh List")},
                                      {"\xE2\x90\xAE", TrView("Start Game")},
                                      {"\xE2\x90\xAF", TrView("Back")}});
}

// Drawn over the window while a machine exists, so the list takes no pointer input.
void DrawMachineShield()
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(display);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1.0f, 1.0f, 1.0f, 0.25f));
  ImGui::Begin("##dummy", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                 ImGuiWindowFlags_NoCollapse);
  ImGui::End();
  ImGui::PopStyleColor();
}

void DrawInfoLines(const GameList::Entry* entry, float column_width)
{
  const auto& state = State();
  const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
  const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
  auto centred = [column_width](const ImGuiFullscreen::FontRole& font, const std::string& text) {
    ImGui::PushFont(font.font, font.size);
    const float width = ImGui::CalcTextSize(text.c_str()).x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (column_width - width) * 0.5f));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopFont();
  };
  if (!entry)
  {
    centred(title_font, Tr("No Game Selected"));
    return;
  }
  centred(title_font, FitWithEllipsis(FullscreenUI::GameListDisplayTitle(*entry), title_font, column_width));
  centred(summary_font, entry->serial);
  ImGui::Dummy(ImVec2(0.0f, Scaled(12.0f)));

  ImGui::PushFont(summary_font.font, summary_font.size);
  ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("File: {}")), Path::FileNamePart(entry->path)).c_str());
  ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("CRC: {:08X}")), entry->crc).c_str());

  ImGui::TextUnformatted(Tr("Region: "));
  ImGui::SameLine();
  const std::string flag = fmt::format("icons/flags/{}.svg", GameList::RegionCode(entry->region));
  if (const auto texture = ImGuiFullscreen::RequestSvgTextureAtSize(flag, Scaled(23.0f, 16.0f), 1))
  {
    ImGui::Image(ImGuiFullscreen::TextureRef(texture), Scaled(23.0f, 16.0f));
    ImGui::SameLine();
  }
  ImGui::Text(" (%s)", GameList::RegionName(entry->region, true));

  ImGui::TextUnformatted(Tr("Compatibility: "));
  ImGui::SameLine();
  const uint32_t rating = static_cast<uint32_t>(entry->compatibility_rating);
  if (rating >= 1 && rating <= state.star_textures.size() && state.star_textures[rating - 1])
  {
    ImGui::Image(ImGuiFullscreen::TextureRef(state.star_textures[rating - 1]), Scaled(64.0f, 16.0f));
    ImGui::SameLine();
  }
  ImGui::Text(" (%s)", GameList::CompatibilityName(entry->compatibility_rating, true));

  ImGui::TextUnformatted(
    fmt::format(fmt::runtime(Tr("Time Played: {}")), GameList::DescribeDuration(entry->total_played_time, false))
      .c_str());
  ImGui::TextUnformatted(
    fmt::format(fmt::runtime(Tr("Last Played: {}")), GameList::DescribeTimestamp(entry->last_played_time)).c_str());
  ImGui::TextUnformatted(
    fmt::format(fmt::runtime(Tr("Size: {:.2f} MB")), static_cast<float>(entry->total_size) / 1048576.0f).c_str());
  ImGui::PopFont();
}

void DrawInfoColumn(const GameList::Entry* selected, float start, float end)
{
  if (ImGuiFullscreen::BeginFullscreenColumnWindow(start, end, "game_list_info",
                                                   ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryDark]))
  {
    const float a = Scaled(8.0f), c = Scaled(22.0f), d = Scaled(14.0f), g = Scaled(12.0f);
    const float text_height = 7.0f * (d + a) + c + a + d + a + 2.0f * g;
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float available =
      std::trunc(window->InnerRect.GetHeight() - 2.0f * std::max(style.WindowPadding.y, window->WindowBorderSize)) -
      text_height;
    const ImVec2 box(Scaled(275.0f), std::min(Scaled(400.0f), available - 2.0f * Scaled(20.0f)));
    ImGui::SetCursorPos(ImVec2(Scaled(128.0f), Scaled(20.0f)));
    if (selected)
    {
      FullscreenUI::DrawGameInfoCover(selected, box);
    }
    else
    {
      const float side = std::min(box.x, box.y);
      const ImVec2 origin = ImGui::GetCursorPos();
      ImGui::SetCursorPos(ImVec2(origin.x + (box.x - side) * 0.5f, origin.y + (box.y - side) * 0.5f));
      const auto icon =
        ImGuiFullscreen::SvgTextureAtSize("fullscreenui/media-cdrom.svg", ImVec2(side, side), 1);
      ImGui::Image(ImGuiFullscreen::TextureRef(icon), ImVec2(side, side));
    }

    ImGui::SetCursorPos(ImVec2(Scaled(50.0f), 2.0f * Scaled(20.0f) + box.y));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryText]);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, Scaled(8.0f)));
    ImGui::PushTextWrapPos(Scaled(490.0f));
    ImGui::BeginGroup();
    DrawInfoLines(selected, ImGui::GetWindowWidth());
    ImGui::EndGroup();
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
  }
  ImGuiFullscreen::EndFullscreenColumnWindow();
}

// The grid's tile IDs, as the window would hash each path under its current ID seed.
const std::vector<ImGuiID>& GridTileIds(ImGuiWindow* window, const std::vector<const GameList::Entry*>& entries)
{
  SortState& sorting = Sorting();
  const ImGuiID seed = window->IDStack.back();
  if (sorting.tile_ids.size() != entries.size() || sorting.tile_ids_sort_count != sorting.sort_count ||
      sorting.tile_ids_seed != seed)
  {
    sorting.tile_ids.resize(entries.size());
    for (size_t i = 0; i < entries.size(); i++)
    {
      const std::string& path = entries[i]->path;
      sorting.tile_ids[i] = window->GetID(path.c_str(), path.c_str() + path.size());
    }
    sorting.tile_ids_sort_count = sorting.sort_count;
    sorting.tile_ids_seed = seed;
  }
  return sorting.tile_ids;
}

// While navigation looks for an item (a move or a new focus) or ImGui logs clipped text, every tile
// takes part, as every tile is scored or logged.
bool SubmitEveryGridRow()
{
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavAnyRequest || g.ItemUnclipByLog;
}

// Whether one of the tiles is an item ImGui keeps although clipped: the focused, active or
// activated item, or the one deactivated last frame.
bool KeepsClippedTile(const std::vector<ImGuiID>& ids, size_t first, size_t end)
{
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (size_t i = first; i < end; i++)
  {
    const ImGuiID id = ids[i];
    if (id == g.NavId || id == g.ActiveId || id == g.ActiveIdPreviousFrame || id == g.NavActivateId ||
        id == g.DeactivatedItemData.ID)
      return true;
  }
  return false;
}

// The grid's tile measures, the same for every tile of a frame.
struct GridTileLayout
{
  ImVec2 size;
  float image_width = 0.0f;
  float image_height = 0.0f;
  float title_spacing = 0.0f;
  bool show_titles = true;
};

// One tile at the cursor: its item, hover frame, cover and title, and the start or the options it
// asks for.
void DrawGridTile(ImGuiWindow* window, const GameList::Entry* entry, ImGuiID id, const GridTileLayout& layout)
{
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImRect tile(position, ImVec2(position.x + layout.size.x, position.y + layout.size.y));
  ImGui::ItemSize(layout.size);
  if (!ImGui::ItemAdd(tile, id))
    return;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(tile, id, &hovered, &held, 0);
  if (hovered)
  {
    ImGuiFullscreen::DrawMenuButtonFrame(
      tile.Min, tile.Max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, 0.7f), true,
      Scaled(6.0f));
  }

  const ImVec2 image_min(tile.Min.x + style.FramePadding.x, tile.Min.y + style.FramePadding.y);
  const ImVec2 image_max(image_min.x + layout.image_width, image_min.y + layout.image_height);
  FullscreenUI::DrawGameCover(entry, window->DrawList, image_min, image_max);

  if (layout.show_titles)
  {
    const ImRect title_rect(ImVec2(image_min.x, image_max.y + layout.title_spacing),
                            ImVec2(tile.Max.x - style.FramePadding.x, tile.Max.y - style.FramePadding.y));
    const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
    const std::string title = FitWithEllipsis(FullscreenUI::GameListDisplayTitle(*entry), font, title_rect.GetWidth());
    ImGui::PushFont(font.font, font.size);
    ImGuiFullscreen::RenderAlignedShadowText(title_rect.Min, title_rect.Max, title.c_str(),
                                             title.c_str() + title.size(), nullptr, ImVec2(0.5f, 0.0f), &title_rect);
    ImGui::PopFont();
  }

  if (pressed)
    StartEntry(entry);
  else if (hovered && OptionsRequested(true))
    FullscreenUI::HandleGameListOptions(entry);
}

} // namespace

const std::string& FullscreenUI::GameListDisplayTitle(const GameList::Entry& entry)
{
  return State().prefer_english_game_list && !entry.title_en.empty() ? entry.title_en : entry.title;
}

bool FullscreenUI::CompareGameListEntries(int32_t key, bool reverse, const GameList::Entry* left,
                                          const GameList::Entry* right)
{
  int order = CompareOnKey(key, *left, *right);
  if (order == 0)
    order = SortText(*left).compare(SortText(*right));
  return reverse ? order > 0 : order < 0;
}

void FullscreenUI::SortGameList()
{
  SortState& sorting = Sorting();
  const int32_t key = Host::ReadBaseIntSetting("UI", "FullscreenUIGameSort", 0);
  const bool reverse = Host::ReadBaseBoolSetting("UI", "FullscreenUIGameSortReverse", false);
  const bool english = State().prefer_english_game_list;
  const uint64_t generation = GameList::Generation();
  const uint32_t count = GameList::EntryCount();
  if (key == sorting.last_key && reverse == sorting.last_reverse && english == sorting.last_english &&
      generation == sorting.last_generation && count == sorting.sorted.size())
    return;

  sorting.last_key = key;
  sorting.last_reverse = reverse;
  sorting.last_english = english;
  sorting.last_generation = generation;
  sorting.sorted.resize(count);
  for (uint32_t i = 0; i < count; i++)
    sorting.sorted[i] = GameList::EntryAt(i);
  // A merge sort: the file-title key's prefix rule is no strict weak order, and a merge never
  // leaves the range however the comparisons turn out.
  std::stable_sort(sorting.sorted.begin(), sorting.sorted.end(),
                   [key, reverse](const GameList::Entry* left, const GameList::Entry* right) {
                     return CompareGameListEntries(key, reverse, left, right);
                   });
  sorting.sort_count++;
}

const std::vector<const GameList::Entry*>& FullscreenUI::Internal::SortedGameList()
{
  return Sorting().sorted;
}

uint32_t FullscreenUI::Internal::GameListSortCount()
{
  return Sorting().sort_count;
}

void FullscreenUI::DrawGameListWindow()
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  SortGameList();

  const ImVec2 heading_size(ImGui::GetIO().DisplaySize.x, Scaled(2.0f) + 2.0f * Scaled(10.0f) + Scaled(26.0f));
  DrawTopBar(heading_size);
  HandleShortcutKeys();

  switch (State().game_list_view)
  {
    case GameListViewList: DrawGameList(heading_size); break;
    case GameListViewGrid: DrawGameGrid(heading_size); break;
    default: break;
  }

  if (VMManager::CurrentVMState() != VMRunState::None)
    DrawMachineShield();
  SetGameListHints();
}

void FullscreenUI::DrawGameGrid(const ImVec2& heading_size)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  if (!ImGuiFullscreen::BeginPanel(ImVec2(0.0f, heading_size.y),
                                   ImVec2(display.x, display.y - heading_size.y - Scaled(34.0f)), "game_grid",
                                   ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background], 0.0f,
                                   ImVec2(0.0f, 0.0f), 0))
  {
    ImGuiFullscreen::EndPanel();
    return;
  }
  HandleBack();
  ImGuiFullscreen::ApplyPendingFocusReset();

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float item_spacing = Scaled(20.0f);
  const float pitch = Scaled(256.0f);
  GridTileLayout layout;
  layout.title_spacing = Scaled(10.0f);
  const float tile_width = pitch - item_spacing;
  layout.image_width = tile_width - 2.0f * style.FramePadding.x;
  layout.image_height = layout.image_width * 1.33f;
  layout.size = ImVec2(tile_width, 2.0f * style.FramePadding.y + layout.image_height + layout.title_spacing +
                                     ImGuiFullscreen::SummaryFont.size);
  const ImVec2& tile_size = layout.size;
  const float window_width = ImGui::GetWindowWidth();
  const uint32_t per_row = std::max(1u, static_cast<uint32_t>(std::floor(window_width / pitch)));
  const float x_offset = (window_width - static_cast<float>(per_row) * pitch) * 0.5f;
  layout.show_titles = Host::ReadBaseBoolSetting("UI", "FullscreenUIShowGameGridTitles", true);

  const std::vector<const GameList::Entry*>& entries = Internal::SortedGameList();
  const std::vector<ImGuiID>& ids = GridTileIds(window, entries);
  const bool every_row = SubmitEveryGridRow();
  for (size_t first = 0; first < entries.size(); first += per_row)
  {
    if (window->SkipItems)
      break;
    ImGui::SetCursorPosX(x_offset);
    if (first > 0)
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + item_spacing);
    const size_t end = std::min(entries.size(), first + per_row);
    // A row whose tiles ImGui would all clip away is only stepped over, as its tiles' ItemSize
    // would step. The first and last rows always go through ImGui, so the panel's content size
    // stays the same.
    const float top = window->DC.CursorPos.y;
    const bool shown = top < window->ClipRect.Max.y && top + tile_size.y > window->ClipRect.Min.y;
    if (!every_row && !shown && first > 0 && end < entries.size() && !KeepsClippedTile(ids, first, end))
    {
      window->DC.CursorPos.y = IM_TRUNC(top + tile_size.y + style.ItemSpacing.y);
      continue;
    }

    for (size_t i = first; i < end; i++)
    {
      if (i > first)
        ImGui::SameLine(x_offset + static_cast<float>(i - first) * pitch);
      DrawGridTile(window, entries[i], ids[i], layout);
    }
  }
  ImGuiFullscreen::EndButtonList();
  ImGuiFullscreen::EndPanel();
}

void FullscreenUI::DrawGameList(const ImVec2& heading_size)
{
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background]);
  if (!ImGuiFullscreen::BeginFullscreenColumns(nullptr, heading_size.y, true, true))
  {
    ImGuiFullscreen::EndFullscreenColumns();
    ImGui::PopStyleColor();
    return;
  }
  HandleBack();

  // The columns in layout units of the whole display width.
  const float width_units = ImGui::GetIO().DisplaySize.x * ImGuiFullscreen::InverseUnitScale;
  const float split = width_units - kInfoColumnWidth;
  const GameList::Entry* selected = nullptr;
  if (ImGuiFullscreen::BeginFullscreenColumnWindow(0.0f, split, "game_list_entries",
                                                   ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background]))
  {
    ImGuiFullscreen::ApplyPendingFocusReset();
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
    const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
    for (const GameList::Entry* entry : Internal::SortedGameList())
    {
      bool visible = false, hovered = false;
      ImVec2 min, max;
      const bool pressed =
        ImGuiFullscreen::ItemFrameWithBounds(entry->path.c_str(), true, 50.0f, &visible, &hovered, &min, &max);
      if (!visible)
        continue;

      const char* region = GameList::RegionName(entry->region, true);
      std::string summary = entry->serial.empty() ? fmt::format("{} - ", region)
                                                  : fmt::format("{} - {} - ", entry->serial, region);
      summary += Path::FileNamePart(entry->path);

      const ImVec2 cover_max(min.x + Scaled(34.0f), min.y + Scaled(50.0f));
      DrawGameCover(entry, ImGui::GetWindowDrawList(), min, cover_max);

      const float text_left = min.x + Scaled(34.0f) + Scaled(15.0f);
      const ImRect title_rect(ImVec2(text_left, min.y),
                              ImVec2(max.x, min.y + title_font.size + Scaled(4.0f)));
      const ImRect summary_rect(ImVec2(text_left, title_rect.Max.y), max);
      const std::string& title = GameListDisplayTitle(*entry);
      ImGui::PushFont(title_font.font, title_font.size);
      ImGui::RenderTextClipped(title_rect.Min, title_rect.Max, title.c_str(), title.c_str() + title.size(), nullptr,
                               ImVec2(0.0f, 0.0f), &title_rect);
      ImGui::PopFont();
      ImGui::PushFont(summary_font.font, summary_font.size);
      ImGui::RenderTextClipped(summary_rect.Min, summary_rect.Max, summary.c_str(), summary.c_str() + summary.size(),
                               nullptr, ImVec2(0.0f, 0.0f), &summary_rect);
      ImGui::PopFont();

      if (pressed)
        StartEntry(entry);
      if (hovered)
        selected = entry;
      if (selected && OptionsRequested(hovered))
        HandleGameListOptions(selected);
    }
    ImGuiFullscreen::EndButtonList();
  }
  ImGuiFullscreen::EndFullscreenColumnWindow();

  DrawInfoColumn(selected, split, width_units);
  ImGuiFullscreen::EndFullscreenColumns();
  ImGui::PopStyleColor();
}

void FullscreenUI::DrawGameInfoCover(const GameList::Entry* entry, const ImVec2& size)
{
  const ImVec2 origin = ImGui::GetCursorPos();
  ImGuiFullscreen::TextureHandle texture = GetGameListCover(entry);
  ImVec2 image_size;
  if (texture)
  {
    image_size = ImVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
  }
  else
  {
    const float side = std::min(size.x, size.y);
    image_size = ImVec2(side, side);
    const char* icon = entry->type == GameList::EntryType::ELF ? "fullscreenui/applications-system.svg"
                                                               : "fullscreenui/media-cdrom.svg";
    texture = ImGuiFullscreen::SvgTextureAtSize(icon, image_size, 1);
  }
  const ImRect fitted = ImGuiFullscreen::FitImageInSize(size, image_size, false);
  ImGui::SetCursorPos(ImVec2(origin.x + fitted.Min.x, origin.y + fitted.Min.y));
  ImGui::Image(ImGuiFullscreen::TextureRef(texture), fitted.GetSize());
  ImGui::SetCursorPos(origin);
  ImGui::Dummy(size);
}
