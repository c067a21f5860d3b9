// The folders page: where the data of each kind is kept, and per-game subfolders for snapshots
// and video recordings. Global settings only.
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

namespace {

struct FolderRow
{
  const char* icon;
  const char* label;
  const char* key;
  const std::string& folder;
};

} // namespace

void FullscreenUI::DrawFolderSettingsPage()
{
  using Internal::Titled;
  using Internal::Tr;
  SettingsInterface* bsi = GetEditingSettingsInterface(true);
  const FolderRow folders[] = {
    {"\uF1B3", "Cache Directory", "Cache", EmuFolders::Cache},
    {"\uF302", "Covers Directory", "Covers", EmuFolders::Covers},
    {"\uF030", "Snapshots Directory", "Snapshots", EmuFolders::Snapshots},
    {"\uF0C7", "Save States Directory", "Savestates", EmuFolders::Savestates},
    {"\uF0AD", "Game Settings Directory", "GameSettings", EmuFolders::GameSettings},
    {"\u2360", "Input Profile Directory", "InputProfiles", EmuFolders::InputProfiles},
    {"\u235B", "Cheats Directory", "Cheats", EmuFolders::Cheats},
    {"\uF462", "Patches Directory", "Patches", EmuFolders::Patches},
    {"\uF553", "Texture Replacements Directory", "Textures", EmuFolders::Textures},
    {"\uF03D", "Video Recording Directory", "Videos", EmuFolders::Videos},
  };

  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::SectionHeading(Tr("Data Save Locations"));
  for (const FolderRow& row : folders)
    DrawFolderSetting(bsi, Titled(row.icon, row.label).c_str(), "Folders", row.key, row.folder);

  ImGuiFullscreen::SectionHeading(Tr("Organization"));
  DrawToggleSetting(bsi, Titled("\uF07C", "Save Snapshots in Game-Specific Folders").c_str(),
                    Tr("Saves snapshots to per-game subfolders instead of a shared folder."), "EmuCore/GS",
                    "OrganizeScreenshotsByGame", false);
  DrawToggleSetting(bsi, Titled("\uF07C", "Save Video Recordings in Game-Specific Folders").c_str(),
                    Tr("Saves video recordings to per-game subfolders instead of a shared folder."), "EmuCore/GS",
                    "OrganizeVideoCaptureByGame", false);
  ImGuiFullscreen::EndButtonList();
}
