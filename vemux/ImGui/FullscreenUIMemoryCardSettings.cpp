// The memory card page: the card folder, the folder-card filter, swapping the two slots' cards,
// and for each slot its switch, its card and ejecting it; and the card creation dialog.
#include "vemux/ImGui/FullscreenUIMemoryCardSettings.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/SIO/MemoryCardSlots.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kIconCreateCard = "\xEE\x92\x94"; // U+E494
constexpr const char* kIconSwap = "\xEF\x80\xA1"; // U+F021
constexpr const char* kIconCard = "\xE2\x8D\xA4"; // U+2364
constexpr const char* kIconEject = "\xEF\x81\x92"; // U+F052

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

std::string FileKey(uint32_t slot)
{
  return fmt::format("Slot{}_Filename", slot + 1);
}

std::string EnableKey(uint32_t slot)
{
  return fmt::format("Slot{}_Enable", slot + 1);
}

void MarkChanged(SettingsInterface* layer)
{
  FullscreenUI::SetSettingsChanged(layer);
}

bool SlotEnabled(SettingsInterface* bsi, bool game, uint32_t slot)
{
  bool enabled = true;
  if (game && bsi->ReadBoolValue("MemoryCards", EnableKey(slot).c_str(), &enabled))
    return enabled;
  enabled = true;
  Host::Internal::BaseSettingsLayer()->ReadBoolValue("MemoryCards", EnableKey(slot).c_str(), &enabled);
  return enabled;
}

std::optional<std::string> SlotCard(SettingsInterface* bsi, bool game, uint32_t slot)
{
  std::string value;
  if (bsi->ReadStringValue("MemoryCards", FileKey(slot).c_str(), &value))
    return value;
  if (game)
    return std::nullopt;
  return DefaultMemoryCardFileName(slot);
}

// The slot's name in the editing layer, else the base layer's (the window holds the settings lock,
// so the base layer is read directly).
std::string SwapName(SettingsInterface* bsi, uint32_t slot)
{
  std::string value;
  if (bsi->ReadStringValue("MemoryCards", FileKey(slot).c_str(), &value))
    return value;
  return Host::Internal::BaseSettingsLayer()->ReadStringValue("MemoryCards", FileKey(slot).c_str(),
                                                             DefaultMemoryCardFileName(slot).c_str());
}

} // namespace

void FullscreenUI::SwapMemoryCards(SettingsInterface* bsi)
{
  const std::string first = SwapName(bsi, 0);
  const std::string second = SwapName(bsi, 1);
  if (first.empty() || second.empty())
  {
    FullscreenUI::ShowSettingsToast(kIconWarning, Tr("Both slots must have a card selected to swap."));
    return;
  }
  bsi->SetStringValue("MemoryCards", FileKey(0).c_str(), second.c_str());
  bsi->SetStringValue("MemoryCards", FileKey(1).c_str(), first.c_str());
  MarkChanged(bsi);
  FullscreenUI::ShowSettingsToast(kIconSwap, Tr("Swapped Slot 1 and Slot 2 memory cards."));
}

namespace {

void OpenCardChoice(const std::string& heading, bool game, const std::optional<std::string>& current, uint32_t slot)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> names;
  if (game)
    options.emplace_back(FullscreenUI::Internal::UseGlobalText(), !current.has_value());
  if (current && !current->empty())
  {
    options.emplace_back(fmt::format(fmt::runtime(Tr("{} (Current)")), *current), true);
    names.push_back(*current);
  }
  for (const MemoryCardEntry& card : ListMemoryCards(game))
  {
    if (card.type == MemoryCardType::Folder)
      options.emplace_back(fmt::format(fmt::runtime(Tr("{} (Folder)")), card.name), false);
    else
      options.emplace_back(fmt::format("{} ({})", card.name, Tr(MemoryCardFileTypeName(card.file_type))), false);
    names.push_back(card.name);
  }
  ImGuiFullscreen::ShowChoicePopup(
    heading, std::move(options), false,
    [game, names = std::move(names), key = FileKey(slot)](int32_t index, const std::string&, bool) {
      if (index < 0)
        return;
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
        // A choice made for a game's layer that has been closed since is dropped rather than
        // written into the global settings.
        if (!game || FullscreenUI::Internal::IsGameLayer(layer))
        {
          const size_t offset = game ? 1 : 0;
          if (game && index == 0)
            layer->DeleteValue("MemoryCards", key.c_str());
          else if (static_cast<size_t>(index) - offset < names.size())
            layer->SetStringValue("MemoryCards", key.c_str(), names[static_cast<size_t>(index) - offset].c_str());
          MarkChanged(layer);
        }
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

void DrawSlot(SettingsInterface* bsi, bool game, uint32_t slot)
{
  const std::string heading = fmt::format(fmt::runtime(Tr("Slot {}")), slot + 1);
  ImGuiFullscreen::SectionHeading(heading.c_str());

  FullscreenUI::DrawToggleSetting(
    bsi, fmt::format("{} {}##card_enabled_{}", kIconCard, Tr("Memory Card Enabled"), slot).c_str(),
    Tr("If not set, this card will be considered unplugged."), "MemoryCards", EnableKey(slot).c_str(), true, true,
    true);

  const bool enabled = SlotEnabled(bsi, game, slot);
  const std::optional<std::string> current = SlotCard(bsi, game, slot);
  if (ImGuiFullscreen::OptionButtonWithValue(
        fmt::format("{} {}##card_name_{}", kIconFile, Tr("Card Name"), slot).c_str(),
        Tr("The selected memory card image will be used for this slot."),
        current ? current->c_str() : FullscreenUI::Internal::UseGlobalText(), enabled, 50.0f))
  {
    OpenCardChoice(heading, game, current, slot);
  }

  if (ImGuiFullscreen::OptionButton(fmt::format("{} {}##eject_card_{}", kIconEject, Tr("Eject Card"), slot).c_str(),
                                    Tr("Removes the current card from the slot."), enabled, 50.0f))
  {
    bsi->SetStringValue("MemoryCards", FileKey(slot).c_str(), "");
    MarkChanged(bsi);
  }
}

void ChooseCompression(std::string name, MemoryCardType type, MemoryCardFileType file_type)
{
  ImGuiFullscreen::ShowChoicePopup(
    Titled(kIconArchive, "Use NTFS Compression?"),
    {{Tr("Yes - Enable NTFS compression"), true}, {Tr("No - Disable NTFS compression"), false}}, false,
    [name = std::move(name), type, file_type](int32_t index, const std::string&, bool) {
      if (index < 0)
        return;
      FullscreenUI::DoCreateMemoryCard(name, type, file_type, index == 0);
      ImGuiFullscreen::HideChoicePopup();
    });
}

void ChooseCardType(std::string name)
{
  ImGuiFullscreen::ChoicePopupOptions options = {
    {Tr("PS2 (8MB)"), true},   {Tr("PS2 (16MB)"), false},  {Tr("PS2 (32MB)"), false},
    {Tr("PS2 (64MB)"), false}, {Tr("PS1 (128KB)"), false}, {Tr("Folder"), false},
  };
  ImGuiFullscreen::ShowChoicePopup(
    Titled(kIconSave, "Memory Card Type"), std::move(options), false,
    [name = std::move(name)](int32_t index, const std::string&, bool) {
      if (index < 0 || index > 5)
        return;
      if (index == 5)
      {
        FullscreenUI::DoCreateMemoryCard(name, MemoryCardType::Folder, MemoryCardFileType::Unknown, false);
        ImGuiFullscreen::HideChoicePopup();
        return;
      }
      // The new pop-up replaces this one and ends this callback: the name is copied out first.
      std::string card_name = name;
      ChooseCompression(std::move(card_name), MemoryCardType::File, static_cast<MemoryCardFileType>(index + 1));
    });
}

} // namespace

void FullscreenUI::OpenMemoryCardCreateDialog()
{
  ImGuiFullscreen::ShowTextEntryPopup(
    fmt::format("+ {}", Tr("Create Memory Card")), Tr("Enter the name for the new memory card."), "",
    Titled(kIconCheck, "Create"),
    [](std::string text) {
      if (text.empty())
        return;
      text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
      if (text.empty())
      {
        ShowSettingsToast(kIconWarning, Tr("Memory card name cannot be empty."));
        return;
      }
      ChooseCardType(std::move(text));
    },
    "", 0);
}

void FullscreenUI::DoCreateMemoryCard(std::string name, MemoryCardType type, MemoryCardFileType file_type,
                                      bool compress)
{
  const std::string file_name =
    fmt::format("{}.{}", name, file_type == MemoryCardFileType::PS1 ? "mcr" : "ps2");
  if (!Path::IsUsableFileName(file_name, false))
  {
    ShowSettingsToast(kIconWarning,
                      fmt::format(fmt::runtime(Tr("Failed to create the Memory Card, because the name '{}' contains "
                                                  "one or more invalid characters.")),
                                  name));
    return;
  }
  if (GetMemoryCardInfo(file_name))
  {
    ShowSettingsToast(kIconWarning,
                      fmt::format(fmt::runtime(Tr("Failed to create the Memory Card, because another card with the "
                                                  "name '{}' already exists.")),
                                  name));
    return;
  }
  if (!CreateMemoryCard(file_name, type, file_type))
  {
    ShowSettingsToast(kIconWarning, Tr("Failed to create the Memory Card, the log may contain more information."));
    return;
  }
  // A file system without the compression attribute keeps the card as it is, and the toast says so.
  if (type == MemoryCardType::File && compress &&
      !FileSystem::SetCompressionFlag(Path::Join(EmuFolders::MemoryCards, file_name).c_str(), true))
  {
    ShowSettingsToast(kIconSuccess,
                      fmt::format(fmt::runtime(Tr("Memory Card '{}' created uncompressed: its file system does not "
                                                  "support compression.")),
                                  name));
    return;
  }
  ShowSettingsToast(kIconSuccess, fmt::format(fmt::runtime(Tr("Memory Card '{}' created.")), name));
}

void FullscreenUI::DrawMemoryCardSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const bool game = Internal::IsGameLayer(bsi);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Settings and Operations"));
  if (ImGuiFullscreen::OptionButton(Titled(kIconCreateCard, "Create Memory Card").c_str(),
                                    Tr("Creates a new memory card file or folder."), true, 50.0f))
  {
    OpenMemoryCardCreateDialog();
  }
  DrawFolderSetting(bsi, Titled(kIconFolderOpen, "Memory Card Directory").c_str(), "Folders", "MemoryCards",
                    EmuFolders::MemoryCards);
  DrawToggleSetting(bsi, Titled(kIconSearch, "Folder Memory Card Filter").c_str(),
                    Tr("Simulates a larger memory card by filtering saves only to the current game."), "EmuCore",
                    "McdFolderAutoManage", true, true, true);
  if (ImGuiFullscreen::OptionButton(Titled(kIconSwap, "Swap Memory Cards").c_str(),
                                    Tr("Swaps the selected memory cards in Slot 1 and Slot 2."), true, 50.0f))
  {
    SwapMemoryCards(bsi);
  }
  for (uint32_t slot = 0; slot < 2; ++slot)
    DrawSlot(bsi, game, slot);
  ImGuiFullscreen::EndButtonList();
}
