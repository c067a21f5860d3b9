// The summary page of a game's settings: the game list entry's details (each copied by choosing
// it), the disc an ELF is started with, the game's input profile, and copying or clearing the
// game's settings.
#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GameList/GameList.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/Input/InputProfiles.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kIconTitle = "\xEF\x80\xAB";
constexpr const char* kIconSerial = "\xEF\xA0\x95";
constexpr const char* kIconCode = "\xEF\x84\xA1";
constexpr const char* kIconType = "\xEF\x91\xA6";
constexpr const char* kIconRegion = "\xEF\x82\xAC";
constexpr const char* kIconStar = "\xEF\x80\x85";
constexpr const char* kIconProfile = "\xE2\x8D\xA0";
constexpr const char* kIconCopy = "\xEF\x83\x85";

constexpr const char* kSharedProfile = "Shared";

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

void DetailRow(const char* icon, const char* label, const std::string& value, const char* message)
{
  if (ImGuiFullscreen::OptionButton(Titled(icon, label).c_str(), value.c_str(), true, 50.0f))
    FullscreenUI::CopyToClipboardWithToast(Tr(message), value);
}

void DrawDetails(const GameList::Entry& entry)
{
  const bool english = State().prefer_english_game_list && !entry.title_en.empty();
  DetailRow(kIconTitle, "Title", english ? entry.title_en : entry.title, "Game title copied to clipboard.");
  DetailRow(kIconSerial, "Serial", entry.serial, "Game serial copied to clipboard.");
  DetailRow(kIconCode, "CRC", fmt::format("{:08X}", entry.crc), "Game CRC copied to clipboard.");
  DetailRow(kIconType, "Type", GameList::EntryTypeDisplayName(entry.type, true), "Game type copied to clipboard.");
  DetailRow(kIconRegion, "Region", GameList::RegionName(entry.region, true), "Game region copied to clipboard.");
  DetailRow(kIconStar, "Compatibility Rating", GameList::CompatibilityName(entry.compatibility_rating, true),
            "Game compatibility copied to clipboard.");
  DetailRow(kIconFolderOpen, "Path", entry.path, "Game path copied to clipboard.");
}

// Stores the chosen disc in the game's file at once. A failed write is logged and leaves the game's
// settings marked changed, so the next regular save writes the path again.
void StoreDiscPath(const std::string& path)
{
  auto lock = Host::AcquireSettingsLock();
  INISettingsInterface* layer = State().game_settings_layer.get();
  if (!layer)
    return;
  layer->SetStringValue("EmuCore", "DiscPath", path.c_str());
  Error error;
  if (!layer->Save(&error))
  {
    LogError("Failed to save the disc path to '%s': %s", layer->GetFileName().c_str(), error.description.c_str());
    FullscreenUI::SetSettingsChanged(layer);
  }
}

// Scans the entry's file again and shows the refreshed entry.
void RescanEntry()
{
  auto& held = State().game_settings_entry;
  if (!held)
    return;
  const std::string entry_path = held->path;
  if (!GameList::RescanPath(entry_path))
    return;
  auto lock = GameList::AcquireListLock();
  if (const GameList::Entry* entry = GameList::LookupByPath(entry_path.c_str()); entry && held)
    *held = *entry;
}

void ChooseDiscPath()
{
  ImGuiFullscreen::ShowFileBrowser(
    Titled(kIconDisc, "Select Disc Path"), false,
    [](const std::string& path) {
      if (!path.empty())
      {
        StoreDiscPath(path);
        RescanEntry();
      }
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
      ImGuiFullscreen::HideFileBrowser();
    },
    FullscreenUI::GetDiscImageFilters(), "");
}

void DrawDiscPath(SettingsInterface* bsi)
{
  const std::string value = bsi->ReadStringValue("EmuCore", "DiscPath", "");
  if (ImGuiFullscreen::OptionButton(Titled(kIconDisc, "Disc Path").c_str(), value.empty() ? "No Disc" : value.c_str(),
                                    true, 50.0f))
  {
    ChooseDiscPath();
  }
}

void ChooseInputProfile(const std::string& value, bool game)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> values;
  options.emplace_back(Tr(kSharedProfile), !value.empty() && value == kSharedProfile);
  values.emplace_back(kSharedProfile);
  for (std::string& name : Pad::ListInputProfiles())
  {
    options.emplace_back(name, !value.empty() && value == name);
    values.push_back(std::move(name));
  }
  ImGuiFullscreen::ShowChoicePopup(
    Tr("Input Profile"), std::move(options), false,
    [values = std::move(values), game](int32_t index, const std::string&, bool) {
      if (index < 0)
        return;
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
        if (static_cast<size_t>(index) < values.size())
          layer->SetStringValue("EmuCore", "InputProfileName", values[static_cast<size_t>(index)].c_str());
        FullscreenUI::SetSettingsChanged(layer);
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

void DrawInputProfile(SettingsInterface* bsi, bool game)
{
  const std::string value = bsi->ReadStringValue("EmuCore", "InputProfileName", kSharedProfile);
  const std::string title = fmt::format("{} {}##input_profile", kIconProfile, Tr("Input Profile"));
  if (ImGuiFullscreen::OptionButtonWithValue(title.c_str(), Tr("The selected input profile will be used for this game."),
                                             value.c_str(), true, 50.0f))
  {
    ChooseInputProfile(value, game);
  }
}

} // namespace

void FullscreenUI::DrawSummarySettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool game = Internal::IsGameLayer(bsi);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Details"));
  if (const auto& entry = State().game_settings_entry)
  {
    DrawDetails(*entry);
    if (entry->type == GameList::EntryType::ELF)
      DrawDiscPath(bsi);
    DrawInputProfile(bsi, game);
  }
  else
  {
    ImGuiFullscreen::OptionButton(
      Titled(kIconBan, "Cannot show details for games which were not scanned in the game list.").c_str(), "", true,
      50.0f);
  }

  ImGuiFullscreen::SectionHeading(Tr("Options"));
  if (ImGuiFullscreen::OptionButton(Titled(kIconCopy, "Copy Settings").c_str(),
                                    Tr("Copies the current global settings to this game."), true, 50.0f))
  {
    CopyGlobalSettingsToGame();
  }
  if (ImGuiFullscreen::OptionButton(Titled(kIconTrash, "Clear Settings").c_str(),
                                    Tr("Clears all settings set for this game."), true, 50.0f))
  {
    ClearGameSettings();
  }
  ImGuiFullscreen::EndButtonList();
}
