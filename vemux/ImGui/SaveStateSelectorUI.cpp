// The save-state selector's slot choice, list, previews, legend and drawing.
#include "vemux/ImGui/SaveStateSelectorUI.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kSlotCount = 10;
constexpr float kSelectorSeconds = 5.0f;

struct ListEntry
{
  std::string title;
  std::string summary;
  std::string file_name;
  GSTexture* preview = nullptr;
};

struct ScrollAnimation
{
  float current = 0.0f;
  float start = 0.0f;
  float target = 0.0f;
  float elapsed = 0.0f;
  float duration = 1.0f;

  // f = min(1, 1 - 2^(-8 e / d) + 0.05), the value clamped between start and target.
  void Step(float dt)
  {
    elapsed += dt;
    const float f = std::min(1.0f, 1.0f - std::exp2(-8.0f * elapsed / duration) + 0.05f);
    const float value = start + (target - start) * f;
    current = std::clamp(value, std::min(start, target), std::max(start, target));
  }
  void Reset() { current = start = target = 0.0f; }
};

struct SelectorState
{
  std::array<ListEntry, kSlotCount> entries;
  std::atomic<int32_t> selected{0};
  bool open = false;
  float open_elapsed = 0.0f;
  float open_time = 0.0f;
  ImGuiFullscreen::TextureHandle placeholder;
  std::vector<std::string> legends;
  ScrollAnimation scroll;
  ScrollAnimation highlight;
};

SelectorState& SelectorUIState()
{
  static SelectorState state;
  return state;
}

SaveStateSelectorUILinks s_default_selector_ui_links;
std::atomic<SaveStateSelectorUILinks*> s_selector_ui_links{&s_default_selector_ui_links};

SaveStateSelectorUILinks& SelectorUILinks()
{
  return *s_selector_ui_links.load(std::memory_order_acquire);
}

std::string SelectorTr(const char* text, const char* context = "ImGuiOverlays")
{
  return std::string(Host::LookupTranslationAsView(context, text));
}

void ReturnPreviewToPool(GSTexture*& texture)
{
  if (texture && g_active_gs_device)
    g_active_gs_device->ReturnToPool(texture);
  texture = nullptr;
}

// The selected slot moves on and the selector is shown, or only the slot message.
void StepSlot(int32_t delta, bool open_selector)
{
  SelectorState& state = SelectorUIState();
  const int32_t current = state.selected.load(std::memory_order_acquire);
  const int32_t next = (current + delta + static_cast<int32_t>(kSlotCount)) % static_cast<int32_t>(kSlotCount);
  state.selected.store(next, std::memory_order_release);
  if (open_selector)
    SelectorUILinks().ShowSelector();
  else
    SaveStateSelectorUI::ShowSlotOSDMessage();
}

// The close of a load or save comes from the hotkey thread; the GS thread may be drawing.
void QueueClose()
{
  MTGS::QueueGSThreadCall([] { SaveStateSelectorUI::Close(); });
}

} // namespace

SaveStateSelectorUILinks::~SaveStateSelectorUILinks() = default;

std::string SaveStateSelectorUILinks::CurrentDiscSerial()
{
  return {};
}

uint32_t SaveStateSelectorUILinks::CurrentDiscCRC()
{
  return 0;
}

std::string SaveStateSelectorUILinks::BuildSaveStateFileName(const std::string&, uint32_t, int32_t, bool)
{
  return {};
}

bool SaveStateSelectorUILinks::ReadScreenshot(const std::string&, uint32_t*, uint32_t*, std::vector<uint32_t>*)
{
  return false;
}

void SaveStateSelectorUILinks::ReturnPreviewTexture(GSTexture* texture)
{
  MTGS::QueueGSThreadCall([texture] {
    GSTexture* returned = texture;
    ReturnPreviewToPool(returned);
  });
}

void SaveStateSelectorUILinks::ShowSelector()
{
  MTGS::QueueGSThreadCall([] {
    if (!SaveStateSelectorUI::IsOpen())
      SaveStateSelectorUI::Open(kSelectorSeconds);
    SaveStateSelectorUI::ResetOpenTime();
  });
}

void SaveStateSelectorUILinks::LoadSelectedSlot(int32_t, bool) {}
void SaveStateSelectorUILinks::SaveSelectedSlot(int32_t) {}

void SaveStateSelectorUI::SetLinks(SaveStateSelectorUILinks* links)
{
  s_selector_ui_links.store(links ? links : &s_default_selector_ui_links, std::memory_order_release);
}

void SaveStateSelectorUI::Open(float open_time)
{
  SelectorState& state = SelectorUIState();
  SaveStateSelectorUILinks& links = SelectorUILinks();
  const std::string serial = links.CurrentDiscSerial();
  if (serial.empty())
  {
    ImGuiManager::QueueIconOSDMessage("SaveStateSelectorUIUnavailable", "\u2364",
                                      SelectorTr("Save state selector is unavailable without a valid game serial."), 2.0f);
    return;
  }
  state.open_elapsed = 0.0f;
  state.open_time = open_time;
  if (state.open)
    return;
  if (!state.placeholder)
    state.placeholder = ImGuiFullscreen::LoadTexture("fullscreenui/no-save.png");
  state.scroll.Reset();
  state.highlight.Reset();
  state.open = true;
  RefreshList(serial, links.CurrentDiscCRC());

  struct Legend
  {
    const char* label;
    const char* hotkey;
  };
  static constexpr Legend kLegends[] = {{"Load", "LoadStateFromSlot"},
                                        {"Save", "SaveStateToSlot"},
                                        {"Select Previous", "PreviousSaveStateSlot"},
                                        {"Select Next", "NextSaveStateSlot"},
                                        {"Close Menu", "OpenPauseMenu"}};
  state.legends.clear();
  for (const Legend& legend : kLegends)
  {
    const InlineSmallString<256> binding = Host::ReadSmallStringSetting("Hotkeys", legend.hotkey, "");
    state.legends.push_back(FormatLegendEntry(binding.as_view(), SelectorTr(legend.label)));
  }
}

void SaveStateSelectorUI::RefreshList(const std::string& serial, uint32_t crc)
{
  SelectorState& state = SelectorUIState();
  SaveStateSelectorUILinks& links = SelectorUILinks();
  for (ListEntry& entry : state.entries)
    ReturnPreviewToPool(entry.preview);

  for (uint32_t i = 0; i < kSlotCount; i++)
  {
    ListEntry& entry = state.entries[i];
    const int32_t slot = static_cast<int32_t>(i) + 1;
    const std::string path = links.BuildSaveStateFileName(serial, crc, slot, false);
    entry.title = fmt::format(fmt::runtime(SelectorTr("Save Slot {0}")), slot);
    entry.file_name = std::string(Path::FileNamePart(path));
    FileSystem::PathInfo info;
    if (path.empty() || !FileSystem::QueryPathInfo(path.c_str(), &info))
    {
      entry.summary = SelectorTr("No save present in this slot");
      continue;
    }
    entry.summary = FormatSaveTime(static_cast<std::time_t>(info.last_write_time));
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (links.ReadScreenshot(path, &width, &height, &pixels))
      entry.preview = SaveStateSelectorUI::UploadPreview(width, height, pixels);
  }
}

bool SaveStateSelectorUI::IsOpen()
{
  return SelectorUIState().open;
}

void SaveStateSelectorUI::Close()
{
  SelectorState& state = SelectorUIState();
  state.open = false;
  state.legends.clear();
}

void SaveStateSelectorUI::Clear()
{
  SelectorState& state = SelectorUIState();
  for (ListEntry& entry : state.entries)
  {
    if (entry.preview)
      SelectorUILinks().ReturnPreviewTexture(entry.preview);
    entry = ListEntry();
  }
  state.selected.store(0, std::memory_order_release);
}

void SaveStateSelectorUI::DestroyTextures()
{
  SelectorState& state = SelectorUIState();
  Close();
  for (ListEntry& entry : state.entries)
    ReturnPreviewToPool(entry.preview);
  state.placeholder.reset();
}

void SaveStateSelectorUI::ResetOpenTime()
{
  SelectorUIState().open_elapsed = 0.0f;
}

void SaveStateSelectorUI::SelectNextSlot(bool open_selector)
{
  StepSlot(1, open_selector);
}

void SaveStateSelectorUI::SelectPreviousSlot(bool open_selector)
{
  StepSlot(-1, open_selector);
}

int32_t SaveStateSelectorUI::SelectedIndex()
{
  return SelectorUIState().selected.load(std::memory_order_acquire);
}

void SaveStateSelectorUI::ShowSlotOSDMessage()
{
  SaveStateSelectorUILinks& links = SelectorUILinks();
  const int32_t slot = SelectedIndex() + 1;
  const std::string path = links.BuildSaveStateFileName(links.CurrentDiscSerial(), links.CurrentDiscCRC(), slot, false);
  FileSystem::PathInfo info;
  const std::string phrase = !path.empty() && FileSystem::QueryPathInfo(path.c_str(), &info)
                                 ? FormatSaveTime(static_cast<std::time_t>(info.last_write_time))
                                 : SelectorTr("no save yet");
  ImGuiManager::QueueIconOSDMessage("ShowSlotOSDMessage", "\uF002",
                                    fmt::format(fmt::runtime(SelectorTr("Save slot {0} selected ({1}).", "Hotkeys")), slot,
                                                phrase),
                                    2.5f);
}

void SaveStateSelectorUI::LoadCurrentSlot()
{
  SelectorUILinks().LoadSelectedSlot(SelectedIndex(), false);
  QueueClose();
}

void SaveStateSelectorUI::LoadCurrentBackupSlot()
{
  SelectorUILinks().LoadSelectedSlot(SelectedIndex(), true);
  QueueClose();
}

void SaveStateSelectorUI::SaveCurrentSlot()
{
  SelectorUILinks().SaveSelectedSlot(SelectedIndex());
  QueueClose();
}

std::string SaveStateSelectorUI::FormatLegendEntry(std::string_view binding, std::string_view label)
{
  // Bindings are shown as the settings store them.
  const std::string shown = binding.empty() ? SelectorTr("Empty") : std::string(binding);
  return fmt::format("{} - {}", shown, label);
}

std::string SaveStateSelectorUI::FormatSaveTime(std::time_t file_time)
{
  return FormatSaveTimeAt(file_time, std::time(nullptr));
}

std::string SaveStateSelectorUI::FormatSaveTimeAt(std::time_t file_time, std::time_t now)
{
  std::tm local{};
  localtime_r(&file_time, &local);
  std::tm copy = local;
  const int64_t secs = static_cast<int64_t>(now) - static_cast<int64_t>(std::mktime(&copy));
  if (secs >= 86400)
    return fmt::format(fmt::runtime(SelectorTr("Saved {0} days ago at {1:%H:%M} on {1:%a} {1:%Y/%m/%d}")), secs / 86400, local);
  if (secs >= 3600)
  {
    return fmt::format(fmt::runtime(SelectorTr("Saved {0} hours, {1} minutes ago at {2:%H:%M}")), secs / 3600,
                       (secs / 60) % 60, local);
  }
  if (secs >= 60)
    return fmt::format(fmt::runtime(SelectorTr("Saved {0} minutes ago at {1:%H:%M}")), secs / 60, local);
  if (secs >= 5)
    return fmt::format(fmt::runtime(SelectorTr("Saved {} seconds ago")), secs);
  if (secs >= 0)
    return SelectorTr("Saved just now");
  return fmt::format(fmt::runtime(SelectorTr("Saved in the future at {0:%H:%M} on {0:%a} {0:%Y/%m/%d}")), local);
}

void SaveStateSelectorUI::Draw()
{
  SelectorState& state = SelectorUIState();
  if (!state.open || !ImGui::GetCurrentContext())
    return;
  const float s = ImGuiManager::CurrentGlobalScale();
  const float p = 10.0f * s;
  const float dt = ImGui::GetIO().DeltaTime;
  const ImVec2 display = ImGui::GetIO().DisplaySize;

  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f * s, 10.0f * s));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.11f, 0.15f, 0.17f, 0.80f));
  ImGui::SetNextWindowSize(ImVec2(600.0f * s, 430.0f * s), ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMouseInputs |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                      ImGuiWindowFlags_NoNavFocus;
  if (ImGui::Begin("##save_state_selector", nullptr, kFlags | ImGuiWindowFlags_NoScrollbar))
  {
    constexpr ImGuiWindowFlags kChildFlags = kFlags | ImGuiWindowFlags_NoBackground;
    if (ImGui::BeginChild("##item_list", ImVec2(0.0f, -4.0f * ImGui::GetTextLineHeightWithSpacing()),
                          ImGuiChildFlags_None, kChildFlags))
    {
      const ImVec2 image_size(128.0f * s, 96.0f * s);
      const ImVec2 item_size(std::floor(600.0f * s - 2.0f * p - ImGui::GetStyle().ScrollbarSize),
                             std::floor(96.0f * s + 2.0f * p));
      const float indent = 128.0f * s + 2.0f * p;
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      const int32_t selected = SelectedIndex();
      for (uint32_t i = 0; i < kSlotCount; i++)
      {
        const ListEntry& entry = state.entries[i];
        const float y = static_cast<float>(i) * item_size.y;
        if (static_cast<int32_t>(i) == selected)
        {
          ImGui::SetCursorPosY(y);
          const ImVec2 q = ImGui::GetCursorScreenPos();
          const ImRect clip = window->ClipRect;
          const float scroll_y = ImGui::GetScrollY();
          float target = state.scroll.target;
          if (!(q.y >= clip.Min.y && q.y + item_size.y <= clip.Max.y))
          {
            if (q.y < clip.Min.y)
              target = scroll_y - (clip.Min.y - q.y);
            else if (q.y + item_size.y > clip.Max.y)
              target = scroll_y + (q.y + item_size.y - clip.Max.y);
            else
              target = scroll_y;
          }
          if (target != state.scroll.target)
          {
            state.scroll.current = state.scroll.start = scroll_y;
            state.scroll.target = target;
            state.scroll.elapsed = 0.0f;
            state.scroll.duration = 0.25f;
          }
          if (state.scroll.current != state.scroll.target)
          {
            state.scroll.Step(dt);
            ImGui::SetScrollY(state.scroll.current);
          }

          if (q.y != state.highlight.target)
          {
            if (state.highlight.current != state.highlight.target)
              state.highlight.Step(dt);
            state.highlight.start = state.highlight.current;
            state.highlight.target = q.y;
            state.highlight.elapsed = 0.0f;
            state.highlight.duration = 0.15f;
          }
          float highlight_y = q.y;
          if (state.highlight.current != state.highlight.target)
          {
            state.highlight.Step(dt);
            highlight_y = state.highlight.current;
          }
          window->DrawList->AddRectFilled(ImVec2(q.x, highlight_y),
                                          ImVec2(q.x + item_size.x, highlight_y + item_size.y),
                                          ImGui::GetColorU32(ImVec4(0.22f, 0.30f, 0.34f, 0.90f)), 10.0f * s);
        }

        GSTexture* texture = entry.preview ? entry.preview : state.placeholder.get();
        if (texture)
        {
          ImGui::SetCursorPos(ImVec2(p, y + p));
          ImGui::Image(ImTextureRef(static_cast<ImTextureID>(texture->GetUIHandle())), image_size);
        }
        ImGui::SetCursorPosY(y + p);
        ImGui::Indent(indent);
        ImGui::TextUnformatted(entry.title.c_str());
        ImGui::TextUnformatted(entry.summary.c_str());
        ImGui::PushFont(ImGuiManager::GetFixedFont(), ImGuiManager::GetStandardFontSize());
        ImGui::TextUnformatted(entry.file_name.c_str());
        ImGui::PopFont();
        ImGui::Unindent(indent);
        ImGui::SetCursorPosY(y);
        ImGui::ItemSize(item_size);
      }
    }
    ImGui::EndChild();

    if (ImGui::BeginChild("##legend", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None,
                          kFlags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar))
    {
      ImGui::SetCursorPosX(p);
      if (state.legends.size() == 5 && ImGui::BeginTable("table", 2))
      {
        for (uint32_t index : {0u, 2u, 1u, 3u, 4u})
        {
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(state.legends[index].c_str());
        }
        ImGui::EndTable();
      }
    }
    ImGui::EndChild();
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  state.open_elapsed += dt;
  if (state.open_elapsed >= state.open_time)
    Close();
}

SaveStateSelectorUI::EntryView SaveStateSelectorUI::Entry(uint32_t index)
{
  const ListEntry& entry = SelectorUIState().entries[index];
  return {entry.title, entry.summary, entry.file_name, entry.preview};
}

GSTexture* SaveStateSelectorUI::PlaceholderTexture()
{
  return SelectorUIState().placeholder.get();
}

std::vector<std::string> SaveStateSelectorUI::Legends()
{
  return SelectorUIState().legends;
}

GSTexture* SaveStateSelectorUI::UploadPreview(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
  GSDevice* device = g_active_gs_device;
  if (!device)
    return nullptr;
  // The pool would clamp an oversized request and the upload would then write past it.
  if (width > device->GetMaxTextureSize() || height > device->GetMaxTextureSize())
  {
    LogError("Save state image of %ux%u exceeds the device limit of %u", width, height, device->GetMaxTextureSize());
    return nullptr;
  }
  GSTexture* texture = device->GetPooledTexture(static_cast<int32_t>(width), static_cast<int32_t>(height), 1,
                                                GSTextureFormat::Color, false);
  const GSRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (!texture || !texture->Upload(rect, pixels.data(), width * 4u, 0))
  {
    LogError("Failed to upload save state image to GPU");
    if (texture)
      device->ReturnToPool(texture);
    return nullptr;
  }
  return texture;
}
