// The BIOS page: the folder searched for images, the image future boots use, and fast boot.
#include "common/FileSystem.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/VM/Files/BiosImage.h"

#include <utility>
#include <vector>

namespace {

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

constexpr const char* kIconChip = "\u235E";
constexpr const char* kIconForward = "\uF04E";

// Every image of the BIOS folder, hidden ones included, as "description (file name)" with the
// file name stored; "Automatic" (stored empty) first.
void OpenBiosChoice(bool game, const std::string& current)
{
  ImGuiFullscreen::ChoicePopupOptions options;
  std::vector<std::string> values;
  options.emplace_back(Tr("Automatic"), current.empty());
  values.emplace_back();

  std::vector<FileSystem::FoundEntry> files;
  FileSystem::FindEntries(EmuFolders::Bios.c_str(), "*", FileSystem::FindHiddenEntries | FileSystem::FindFiles,
                          &files);
  for (const FileSystem::FoundEntry& file : files)
  {
    uint32_t version = 0, region = 0;
    std::string description, zone;
    if (!IsBiosImagePath(file.name.c_str(), &version, &description, &region, &zone))
      continue;
    std::string name(Path::FileNamePart(file.name));
    options.emplace_back(fmt::format("{} ({})", description, name), name == current);
    values.push_back(std::move(name));
  }

  ImGuiFullscreen::ShowChoicePopup(
    Tr("BIOS Selection"), std::move(options), false,
    [game, values = std::move(values)](int32_t index, const std::string&, bool) {
      if (index < 0 || static_cast<size_t>(index) >= values.size())
        return;
      {
        auto lock = Host::AcquireSettingsLock();
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(game);
        layer->SetStringValue("Filenames", "BIOS", values[static_cast<size_t>(index)].c_str());
        FullscreenUI::SetSettingsChanged(layer);
        // The confirm button's side follows the BIOS region.
        FullscreenUI::LoadControllerLayoutSettings(layer);
      }
      ImGuiFullscreen::HideChoicePopup();
    });
}

} // namespace

void FullscreenUI::DrawBIOSSettingsPage()
{
  SettingsInterface* bsi = GetEditingSettingsInterface(true);

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("BIOS Configuration"));
  DrawFolderSetting(bsi, Titled(kIconFolderOpen, "Change Search Directory").c_str(), "Folders", "Bios",
                    EmuFolders::Bios);

  const std::string current = bsi->ReadStringValue("Filenames", "BIOS", "");
  const std::string title = Titled(kIconChip, "BIOS Selection");
  if (ImGuiFullscreen::OptionButtonWithValue(title.c_str(), Tr("Changes the BIOS image used to start future sessions."),
                                              current.empty() ? Tr("Automatic") : current.c_str(), true, 50.0f))
  {
    OpenBiosChoice(Internal::IsGameLayer(bsi), current);
  }

  ImGuiFullscreen::SectionHeading(Tr("Fast Boot Options"));
  DrawToggleSetting(bsi, Titled(kIconFastForward, "Fast Boot").c_str(),
                    Tr("Skips the intro screen, and bypasses region checks."), "EmuCore", "EnableFastBoot", true);
  DrawToggleSetting(bsi, Titled(kIconForward, "Fast Forward Boot").c_str(),
                    Tr("Removes emulation speed throttle until the game starts to reduce startup time."), "EmuCore",
                    "EnableFastBootFastForward", false,
                    Internal::EffectiveBool(bsi, "EmuCore", "EnableFastBoot", true));
  ImGuiFullscreen::EndButtonList();
}
