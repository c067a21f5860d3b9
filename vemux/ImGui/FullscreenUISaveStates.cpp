#include "vemux/ImGui/FullscreenUISaveStates.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISaveStateReports.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

using FullscreenUI::Internal::SaveStateList;
using FullscreenUI::Internal::State;
using ImGuiFullscreen::Scaled;

namespace {

constexpr int32_t kSlotCount = 10;

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

template <typename... Args>
std::string TrFormat(std::string_view text, Args&&... args)
{
  return fmt::format(fmt::runtime(Tr(text)), std::forward<Args>(args)...);
}

// The visible part of an entry title, before its id suffix.
std::string VisibleTitle(const std::string& title)
{
  return title.substr(0, title.find('#'));
}

ImVec2 DisplayCentre()
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  return ImVec2(display.x * 0.5f, display.y * 0.5f);
}

void PostNoStatesToast()
{
  ImGuiFullscreen::PostToast(kIconSave, Tr("No save states found."), 5.0f);
}

ImTextureRef PreviewRef(const FullscreenUI::SaveSlotEntry& entry, ImVec2* size)
{
  GSTexture* texture = entry.preview_texture ? entry.preview_texture : ImGuiFullscreen::FallbackTexture().get();
  if (!texture)
  {
    *size = ImVec2(1.0f, 1.0f);
    return ImTextureRef();
  }
  *size = ImVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
  return ImTextureRef(static_cast<ImTextureID>(texture->GetUIHandle()));
}

void CloseAndReset()
{
  FullscreenUI::CloseSaveStateSelector();
  FullscreenUI::ResetToMainWindow();
}

void CloseAndLeave()
{
  FullscreenUI::CloseSaveStateSelector();
  FullscreenUI::LeaveSubWindow();
}

// "Delete Save" of the options pop-up; false when the options pop-up closes.
bool DeleteEntry(size_t index, bool* list_closed)
{
  auto& list = SaveStateList();
  FullscreenUI::SaveSlotEntry& entry = list.slots[index];
  const std::string name = VisibleTitle(entry.title);
  if (!FileSystem::IsRegularFile(entry.path.c_str()))
  {
    ImGuiFullscreen::PostToast(kIconWarning, TrFormat("{} does not exist.", name), 10.0f);
    return true;
  }
  if (!FileSystem::DeleteFileAt(entry.path.c_str(), nullptr))
  {
    ImGuiFullscreen::PostToast(kIconWarning, TrFormat("Failed to delete {}.", name), 10.0f);
    return false;
  }
  ImGuiFullscreen::PostToast(kIconTrash, TrFormat("{} deleted.", name), 10.0f);
  if (list.loading)
    list.slots.erase(list.slots.begin() + static_cast<std::ptrdiff_t>(index));
  else
    FullscreenUI::InitializePlaceholderSaveStateListEntry(&entry, entry.slot);
  if (list.slots.empty())
  {
    CloseAndReset();
    *list_closed = true;
  }
  return false;
}

// The options pop-up of entry `index`; `open` is the list pop-up's flag, reused.
void DrawEntryOptions(size_t index, bool* open, bool* list_closed)
{
  auto& list = SaveStateList();
  const ImVec4* colours = ImGuiFullscreen::ThemeColours;
  ImGuiFullscreen::PushPopupStyle();
  ImGui::PushFont(ImGuiFullscreen::TitleFont.font, ImGuiFullscreen::TitleFont.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(15.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, colours[ImGuiFullscreen::PrimaryText]);
  ImGui::PushStyleColor(ImGuiCol_TitleBg, colours[ImGuiFullscreen::PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, colours[ImGuiFullscreen::Primary]);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, colours[ImGuiFullscreen::PopupBackground]);

  const ImGuiStyle& style = ImGui::GetStyle();
  const float height = 2.0f * style.WindowPadding.y + 2.0f * style.FramePadding.y +
                       ImGuiFullscreen::TitleFont.size + 3.0f * Scaled(46.0f);
  ImGui::SetNextWindowSize(ImVec2(Scaled(600.0f), height));
  ImGui::SetNextWindowPos(DisplayCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const std::string title = list.slots[index].title;
  ImGui::OpenPopup(title.c_str());
  bool shown = false;
  if (ImGui::BeginPopupModal(title.c_str(), open,
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse))
  {
    shown = true;
    ImGui::PushStyleColor(ImGuiCol_Text, colours[ImGuiFullscreen::BackgroundText]);
    ImGuiFullscreen::BeginButtonList(3, 0.0f, 15.0f, 10.0f, 26.0f);
    ImGuiFullscreen::ApplyPendingFocusReset();
    bool done = false;
    if (list.loading)
    {
      if (ImGuiFullscreen::HighlightableButton(Titled(kIconFolderOpen, "Load State").c_str(), false,
                                               !Achievements::InHardcoreMode()))
      {
        FullscreenUI::SaveSlotEntry& entry = list.slots[index];
        FullscreenUI::DoLoadState(std::move(entry.path), entry.slot, false);
        CloseAndReset();
        *list_closed = done = true;
      }
    }
    else if (ImGuiFullscreen::HighlightableButton(Titled(kIconFolderOpen, "Save State").c_str(), false))
    {
      FullscreenUI::DoSaveState(list.slots[index].slot);
      CloseAndReset();
      *list_closed = done = true;
    }
    if (!done && ImGuiFullscreen::HighlightableButton(Titled(kIconTrash, "Delete Save").c_str(), false))
    {
      *open = DeleteEntry(index, list_closed);
      done = *list_closed;
    }
    if (!done && ImGuiFullscreen::HighlightableButton(Titled(kIconClose, "Close Menu").c_str(), false))
      *open = false;
    ImGuiFullscreen::EndButtonList();
    ImGui::PopStyleColor();
    ImGui::EndPopup();
  }
  if (!shown || !*open)
  {
    list.submenu_index = -1;
    if (!*list_closed)
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
  }
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
  ImGui::PopFont();
  ImGuiFullscreen::PopPopupStyle();
}

// The tiles of the list; stops once an action closed the list.
void DrawTiles(bool loading, bool* open)
{
  auto& list = SaveStateList();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float stride = Scaled(320.0f);
  const float gap = Scaled(20.0f);
  const float tile_width = stride - gap;
  const float image_width = tile_width - 2.0f * style.FramePadding.x;
  const float image_height = image_width / 1.33f;
  const float tile_height = 2.0f * style.FramePadding.y + image_height + Scaled(10.0f) +
                            ImGuiFullscreen::TitleFont.size + Scaled(4.0f) + ImGuiFullscreen::SummaryFont.size;
  const float available = ImGui::GetContentRegionAvail().x;
  const int per_row = std::max(1, static_cast<int>(std::floor(available / stride)));
  const float margin = (available - static_cast<float>(per_row) * stride) * 0.5f;
  const ImVec2 start = ImGui::GetCursorPos();

  bool list_closed = false;
  for (size_t i = 0; i < list.slots.size() && !list_closed; i++)
  {
    if (i == 0)
      ImGuiFullscreen::ApplyPendingFocusReset();
    if (static_cast<int32_t>(i) == list.submenu_index)
    {
      DrawEntryOptions(i, open, &list_closed);
      if (list_closed || i >= list.slots.size())
        break;
    }

    const int row = static_cast<int>(i) / per_row;
    const int column = static_cast<int>(i) % per_row;
    ImGui::SetCursorPos(ImVec2(start.x + margin + static_cast<float>(column) * stride,
                               start.y + static_cast<float>(row) * (tile_height + gap)));
    const ImGuiID id = window->GetID(static_cast<int>(i));
    const ImRect bb(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + tile_width, window->DC.CursorPos.y + tile_height));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, id))
      continue;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, 0);
    if (hovered)
    {
      const ImU32 colour = ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, 0.7f);
      ImGuiFullscreen::DrawMenuButtonFrame(bb.Min, bb.Max, colour, true, 0.0f);
    }

    const FullscreenUI::SaveSlotEntry& entry = list.slots[i];
    const ImVec2 inner_min = ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    const ImVec2 inner_max = ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y);
    ImVec2 texture_size;
    const ImTextureRef texture = PreviewRef(entry, &texture_size);
    const ImRect image =
      ImGuiFullscreen::FitImageInRect(inner_min, ImVec2(inner_min.x + image_width, inner_min.y + image_height),
                                      texture_size, false);
    window->DrawList->AddImage(texture, image.Min, image.Max);

    const ImGuiFullscreen::FontRole& title_font = ImGuiFullscreen::TitleFont;
    const ImGuiFullscreen::FontRole& summary_font = ImGuiFullscreen::SummaryFont;
    const ImVec2 title_min(inner_min.x, inner_min.y + image_height + Scaled(10.0f));
    const ImVec2 title_max(inner_max.x, title_min.y + title_font.size);
    ImGui::PushFont(title_font.font, title_font.size);
    // The title's "##" id suffix is not shown.
    const char* title_text = entry.title.c_str();
    ImGuiFullscreen::RenderAlignedShadowText(title_min, title_max, title_text, ImGui::FindRenderedTextEnd(title_text),
                                             nullptr, ImVec2(0.0f, 0.0f), &bb);
    ImGui::PopFont();
    if (!entry.summary.empty())
    {
      const ImVec2 summary_min(inner_min.x, title_max.y + Scaled(4.0f));
      const ImVec2 summary_max(inner_max.x, summary_min.y + summary_font.size);
      ImGui::PushFont(summary_font.font, summary_font.size);
      ImGuiFullscreen::RenderAlignedShadowText(summary_min, summary_max, entry.summary.c_str(), nullptr, nullptr,
                                               ImVec2(0.0f, 0.0f), &bb);
      ImGui::PopFont();
    }

    if (pressed)
    {
      if (loading)
        FullscreenUI::DoLoadState(entry.path, entry.slot, false);
      else
        FullscreenUI::DoSaveState(entry.slot);
      CloseAndReset();
      break;
    }
    if (hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                    ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false) || ImGui::IsKeyPressed(ImGuiKey_F1, false)))
    {
      list.submenu_index = static_cast<int32_t>(i);
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
    }
  }
}

} // namespace

FullscreenUI::SaveSlotEntry::SaveSlotEntry(SaveSlotEntry&& other) noexcept
  : title(std::move(other.title)), summary(std::move(other.summary)), path(std::move(other.path)),
    preview_texture(std::exchange(other.preview_texture, nullptr)), timestamp(other.timestamp), slot(other.slot)
{
}

FullscreenUI::SaveSlotEntry& FullscreenUI::SaveSlotEntry::operator=(SaveSlotEntry&& other) noexcept
{
  if (this != &other)
  {
    ReleasePreview();
    title = std::move(other.title);
    summary = std::move(other.summary);
    path = std::move(other.path);
    preview_texture = std::exchange(other.preview_texture, nullptr);
    timestamp = other.timestamp;
    slot = other.slot;
  }
  return *this;
}

FullscreenUI::SaveSlotEntry::~SaveSlotEntry()
{
  ReleasePreview();
}

void FullscreenUI::SaveSlotEntry::ReleasePreview()
{
  if (preview_texture)
    State().pending_texture_releases.push_back(std::exchange(preview_texture, nullptr));
}

FullscreenUI::Internal::SaveStateListState& FullscreenUI::Internal::SaveStateList()
{
  static SaveStateListState list;
  return list;
}

void FullscreenUI::ClearSaveStateEntryList()
{
  auto& slots = SaveStateList().slots;
  for (SaveSlotEntry& entry : slots)
    entry.ReleasePreview();
  slots.clear();
}

void FullscreenUI::CloseSaveStateSelector()
{
  auto& list = SaveStateList();
  ClearSaveStateEntryList();
  State().save_state_selector_open = false;
  list.submenu_index = -1;
  list.loading = false;
  list.resuming = false;
  list.game_path.clear();
}

void FullscreenUI::InitializePlaceholderSaveStateListEntry(SaveSlotEntry* entry, int32_t slot)
{
  entry->title = fmt::format("{}##game_slot_{}", TrFormat("Save Slot {0}", slot), slot);
  entry->summary = Tr("No save present in this slot.");
  entry->path.clear();
  entry->slot = slot;
  entry->ReleasePreview();
  entry->timestamp = 0;
}

bool FullscreenUI::InitializeSaveStateListEntryFromSerial(SaveSlotEntry* entry, const std::string& serial,
                                                          uint32_t crc, int32_t slot, bool backup)
{
  std::string path = VMManager::BuildSaveStateFileName(serial, crc, slot, backup);
  FileSystem::PathInfo info{};
  if (path.empty() || !FileSystem::QueryPathInfo(path.c_str(), &info))
  {
    InitializePlaceholderSaveStateListEntry(entry, slot);
    return false;
  }
  entry->title = fmt::format("{}##game_slot_{}", TrFormat("{0} Slot {1}", backup ? "Backup Save" : "Save", slot),
                             slot);
  entry->summary = TrFormat("Saved {}", LocalTimeText(info.last_write_time));
  entry->slot = slot;
  entry->timestamp = static_cast<std::time_t>(info.last_write_time);
  entry->path = std::move(path);

  entry->ReleasePreview();
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  if (SaveState::ReadScreenshotFromFile(entry->path, &width, &height, &pixels))
    entry->preview_texture = SaveStateSelectorUI::UploadPreview(width, height, pixels);
  return true;
}

uint32_t FullscreenUI::PopulateSaveStateListEntries(const std::string& serial, uint32_t crc)
{
  auto& list = SaveStateList();
  ClearSaveStateEntryList();
  for (int32_t slot = 1; slot <= kSlotCount; slot++)
  {
    SaveSlotEntry entry;
    if (InitializeSaveStateListEntryFromSerial(&entry, serial, crc, slot, false) || !list.loading)
      list.slots.push_back(std::move(entry));
    if (!list.loading)
      continue;
    SaveSlotEntry backup;
    if (InitializeSaveStateListEntryFromSerial(&backup, serial, crc, slot, true))
      list.slots.push_back(std::move(backup));
  }
  return static_cast<uint32_t>(list.slots.size());
}

bool FullscreenUI::OpenSaveStateSelector(bool loading)
{
  auto& list = SaveStateList();
  list.game_path.clear();
  list.loading = loading;
  list.resuming = false;
  if (PopulateSaveStateListEntries(State().current_game_serial, State().current_game_crc) > 0)
  {
    State().save_state_selector_open = true;
    return true;
  }
  PostNoStatesToast();
  return false;
}

bool FullscreenUI::OpenLoadStateSelectorForGame(const std::string& game_path)
{
  auto& list = SaveStateList();
  bool found = false;
  uint32_t count = 0;
  {
    const auto lock = GameList::AcquireListLock();
    if (const GameList::Entry* entry = GameList::LookupByPath(game_path.c_str()))
    {
      found = true;
      list.loading = true;
      count = PopulateSaveStateListEntries(entry->serial, entry->crc);
    }
  }
  if (found && count > 0)
  {
    State().save_state_selector_open = true;
    list.resuming = false;
    list.game_path = game_path;
    return true;
  }
  PostNoStatesToast();
  return false;
}

bool FullscreenUI::OpenLoadStateSelectorForGameResume(const GameList::Entry* entry)
{
  SaveSlotEntry resume;
  if (!InitializeSaveStateListEntryFromSerial(&resume, entry->serial, entry->crc, -1, false))
    return false;
  CloseSaveStateSelector();
  auto& list = SaveStateList();
  list.slots.push_back(std::move(resume));
  list.game_path = entry->path;
  list.loading = true;
  State().save_state_selector_open = true;
  list.resuming = true;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
  return true;
}

void FullscreenUI::DrawResumeStateSelector()
{
  auto& list = SaveStateList();
  if (list.slots.empty())
  {
    CloseSaveStateSelector();
    return;
  }
  ImGui::SetNextWindowSize(Scaled(800.0f, 600.0f));
  ImGui::SetNextWindowPos(DisplayCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const char* id = Tr("Load Resume State");
  ImGui::OpenPopup(id);
  ImGui::PushFont(ImGuiFullscreen::TitleFont.font, ImGuiFullscreen::TitleFont.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(20.0f, 20.0f));

  bool open = true;
  if (ImGui::BeginPopupModal(id, &open,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar))
  {
    const SaveSlotEntry& entry = list.slots.front();
    const std::string game_path = list.game_path;
    // The translated text holds "%s" for the time; it is replaced, never used as a format.
    std::string text =
      Tr("A resume save state created at %s was found.\n\nDo you want to load this save and continue?");
    if (const size_t at = text.find("%s"); at != std::string::npos)
      text.replace(at, 2, LocalTimeText(entry.timestamp));
    ImGui::TextWrapped("%s", text.c_str());

    ImVec2 texture_size;
    const ImTextureRef texture = PreviewRef(entry, &texture_size);
    const float image_height = Scaled(250.0f);
    const float image_width = image_height * (texture_size.x / texture_size.y);
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cursor.x + (ImGui::GetContentRegionAvail().x - image_width) * 0.5f,
                               cursor.y + Scaled(20.0f)));
    ImGui::Image(texture, ImVec2(image_width, image_height));
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y + image_height + Scaled(40.0f)));

    ImGuiFullscreen::BeginButtonList(4, 0.0f, 15.0f, 10.0f, 26.0f);
    ImGuiFullscreen::ApplyPendingFocusReset();
    if (ImGuiFullscreen::HighlightableButton(Titled("\xEF\x81\x8B", "Load State").c_str(), false))
    {
      DoStartPath(game_path, -1);
      open = false;
    }
    if (ImGuiFullscreen::HighlightableButton(Titled("\xEF\x94\x9F", "Default Boot").c_str(), false))
    {
      DoStartPath(game_path);
      open = false;
    }
    if (ImGuiFullscreen::HighlightableButton(Titled(kIconTrash, "Delete State").c_str(), false))
    {
      if (FileSystem::DeleteFileAt(entry.path.c_str(), nullptr))
      {
        DoStartPath(game_path);
        open = false;
      }
      else
      {
        ImGuiFullscreen::PostToast(kIconWarning, Tr("Failed to delete save state."), 10.0f);
      }
    }
    if (ImGuiFullscreen::HighlightableButton(Titled(kIconClose, "Cancel").c_str(), false) ||
        ImGuiFullscreen::CancelRequested())
    {
      ImGui::CloseCurrentPopup();
      open = false;
    }
    ImGuiFullscreen::EndButtonList();
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  ImGui::PopFont();

  if (open)
  {
    InlineSmallString<256> hints;
    FormatListHintPrompts(hints, Tr("Cancel"));
    ImGuiFullscreen::SetHintBarText(hints.as_view());
    return;
  }
  ClearSaveStateEntryList();
  State().save_state_selector_open = false;
  list.loading = false;
  list.resuming = false;
  list.game_path.clear();
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
}

void FullscreenUI::DrawSaveStateSelector(bool loading)
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(display.x, display.y - Scaled(34.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);

  const char* title = loading ? Tr("Load State") : Tr("Save State");
  ImGui::OpenPopup(title);
  bool open = true;
  const bool shown = ImGui::BeginPopupModal(title, &open,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                              ImGuiWindowFlags_NoBackground);
  if (!shown || !open)
  {
    if (shown)
      ImGui::EndPopup();
    ImGui::PopStyleVar(5);
    if (!open)
      CloseAndLeave();
    return;
  }

  const float bar_height = Scaled(26.0f) + 2.0f * Scaled(10.0f) + Scaled(2.0f);
  ImVec4 bar_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary];
  bar_colour.w = 0.9f;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, bar_colour);
  if (ImGui::BeginChild("state_titlebar", ImVec2(display.x, bar_height), ImGuiChildFlags_NavFlattened))
  {
    ImGuiFullscreen::BeginTopBar(15.0f, 10.0f);
    if (ImGuiFullscreen::TopBarButton(kIconBack, true, true, -1.0f, 26.0f, ImGuiFullscreen::TitleFont))
      CloseAndLeave();
    ImGuiFullscreen::TopBarTitle(title, 26.0f, ImGuiFullscreen::TitleFont);
    ImGuiFullscreen::EndTopBar();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();

  ImVec4 grid_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];
  grid_colour.w = 0.9f;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, grid_colour);
  ImGui::SetCursorPos(ImVec2(0.0f, bar_height));
  if (State().save_state_selector_open)
  {
    if (ImGui::BeginChild("state_list", ImVec2(display.x, display.y - Scaled(34.0f) - bar_height),
                          ImGuiChildFlags_NavFlattened))
    {
      ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
      DrawTiles(loading, &open);
      ImGuiFullscreen::EndButtonList();
    }
    ImGui::EndChild();
  }
  ImGui::PopStyleColor();
  ImGui::EndPopup();
  ImGui::PopStyleVar(5);

  if (ImGuiFullscreen::CancelRequested())
  {
    CloseAndLeave();
    return;
  }
  if (!State().save_state_selector_open)
    return;

  SetSaveStateListHintPrompts();
}

void FullscreenUI::DoLoadState(std::string path, std::optional<int> slot, bool backup)
{
  Host::RunOnCPUThread([game_path = SaveStateList().game_path, path = std::move(path), slot, backup] {
    if (VMManager::IsVMLive())
    {
      Error error;
      if (!VMManager::RestoreStateFromFile(path, &error))
      {
        ReportStateLoadError(error.description, slot, backup);
        return;
      }
      if (!game_path.empty() && game_path != VMManager::CurrentDiscPath())
        VMManager::ChangeDisc(static_cast<uint8_t>(CdvdSourceType::Iso), game_path);
      return;
    }
    VMBootParameters params;
    params.source_path = game_path;
    params.state_file = path;
    DoVMInitialize(params, false);
  });
}

void FullscreenUI::DoSaveState(int slot)
{
  Host::RunOnCPUThread([slot] {
    VMManager::SaveStateToSlot(slot, true, [slot](const std::string& message) { ReportStateSaveError(message, slot); });
  });
}
