// The game list settings window: the folders searched for games (a new folder is searched with
// its subfolders), the list's view and sort, and the scan requests, which go to the host.
#include "vemux/ImGui/FullscreenUIGameListSettings.h"

#include "common/Path.h"
#include "common/SmallString.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingWidgets.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kIconAddFolder = "\xEF\x99\x9E";
constexpr const char* kIconRemoveFolder = "\xEF\x99\x9D";
constexpr const char* kIconFolder = "\xEF\x81\xBB";
constexpr const char* kIconView = "\xEF\xA1\x8C";
constexpr const char* kIconSort = "\xEF\x83\x9C";
constexpr const char* kIconReverse = "\xEF\x85\x9D";
constexpr const char* kIconTitles = "\xEF\x80\xAB";
constexpr const char* kIconRescan = "\xEF\x80\x9E";

constexpr const char* kViewNames[] = {"Game Grid", "Game List"};
constexpr const char* kSortNames[] = {"Type",     "Serial",     "Title",      "File Title",
                                      "CRC",      "Time Played", "Last Played", "Size"};

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

// After a change of the search folders: the base layer marked changed and the folders read again.
void FoldersChanged(SettingsInterface* base)
{
  FullscreenUI::SetSettingsChanged(base);
  FullscreenUI::LoadGameListFolders(*base);
}

void OpenFolderMenu(const std::string& path, bool recursive)
{
  ImGuiFullscreen::ChoicePopupOptions options = {
    {Titled(kIconFolderOpen, "Open in File Browser"), false},
    {recursive ? Titled(kIconRemoveFolder, "Disable Subdirectory Scanning")
               : Titled(kIconAddFolder, "Enable Subdirectory Scanning"),
     false},
    {Titled(kIconTrash, "Remove From List"), false},
    {Titled(kIconClose, "Close Menu"), false},
  };
  ImGuiFullscreen::ShowChoicePopup(fmt::format("{} {}", kIconFolder, path), std::move(options), false,
                                   [path, recursive](int32_t index, const std::string&, bool) {
                                     FullscreenUI::Internal::ChooseGameListFolderAction(path, recursive, index);
                                   });
}

void DrawSearchDirectories()
{
  ImGuiFullscreen::SectionHeading(Tr("Search Directories"));
  const std::string add_title = Titled(kIconAddFolder, "Add Search Directory");
  if (ImGuiFullscreen::OptionButton(add_title.c_str(), Tr("Adds a new directory to the game search list."), true,
                                    50.0f))
  {
    ImGuiFullscreen::ShowFileBrowser(add_title, true, FullscreenUI::Internal::AddGameListFolder, {}, "");
  }
  // The menu's callback owns copies: the cache may be refilled while it is open.
  for (const auto& [path, recursive] : State().game_list_folders)
  {
    if (ImGuiFullscreen::OptionButton(path.c_str(),
                                      recursive ? Tr("Scanning Subdirectories") : Tr("Not Scanning Subdirectories"),
                                      true, 50.0f))
    {
      OpenFolderMenu(path, recursive);
      break;
    }
  }
}

void DrawListSettings(SettingsInterface* base)
{
  ImGuiFullscreen::SectionHeading(Tr("List Settings"));
  FullscreenUI::DrawIntListSetting(base, Titled(kIconView, "Default View").c_str(),
                                   Tr("Sets which view the game list will open to."), "UI",
                                   "DefaultFullscreenUIGameView", 0, kViewNames, std::size(kViewNames), true);
  FullscreenUI::DrawIntListSetting(base, Titled(kIconSort, "Sort By").c_str(),
                                   Tr("Determines which field the game list will be sorted by."), "UI",
                                   "FullscreenUIGameSort", 0, kSortNames, std::size(kSortNames), true);
  FullscreenUI::DrawToggleSetting(
    base, Titled(kIconReverse, "Sort Reversed").c_str(),
    Tr("Reverses the game list sort order from the default (usually ascending to descending)."), "UI",
    "FullscreenUIGameSortReverse", false);
  FullscreenUI::DrawToggleSetting(base, Titled(kIconTitles, "Show Titles").c_str(),
                                  Tr("Shows Titles for Games when in Game Grid View Mode"), "UI",
                                  "FullscreenUIShowGameGridTitles", true);
}

void DrawOperations()
{
  ImGuiFullscreen::SectionHeading(Tr("Operations"));
  if (ImGuiFullscreen::OptionButton(Titled(kIconSearch, "Scan For New Games").c_str(),
                                    Tr("Identifies any new files added to the game directories."), true, 50.0f))
  {
    Host::RequestGameListRefresh(false);
  }
  if (ImGuiFullscreen::OptionButton(Titled(kIconRescan, "Rescan All Games").c_str(),
                                    Tr("Forces a full rescan of all games previously identified."), true, 50.0f))
  {
    Host::RequestGameListRefresh(true);
  }
}

} // namespace

void FullscreenUI::Internal::AddGameListFolder(const std::string& path)
{
  if (!path.empty())
  {
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* base = GetEditingSettingsInterface(false);
    base->AddToStringList("GameList", "RecursivePaths", path.c_str());
    base->RemoveFromStringList("GameList", "Paths", path.c_str());
    FoldersChanged(base);
    Host::RequestGameListRefresh(false);
  }
  ImGuiFullscreen::HideFileBrowser();
}

void FullscreenUI::Internal::ChooseGameListFolderAction(const std::string& path, bool recursive, int32_t index)
{
  if (index < 0)
    return;
  if (index == 0)
  {
    ExitFullscreenAndOpenURL(Path::CreateFileURL(path));
  }
  else if (index == 1)
  {
    {
      auto lock = Host::AcquireSettingsLock();
      SettingsInterface* base = GetEditingSettingsInterface(false);
      base->RemoveFromStringList("GameList", recursive ? "RecursivePaths" : "Paths", path.c_str());
      base->AddToStringList("GameList", recursive ? "Paths" : "RecursivePaths", path.c_str());
      FoldersChanged(base);
    }
    Host::RequestGameListRefresh(false);
  }
  else if (index == 2)
  {
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* base = GetEditingSettingsInterface(false);
    base->RemoveFromStringList("GameList", "Paths", path.c_str());
    base->RemoveFromStringList("GameList", "RecursivePaths", path.c_str());
    FoldersChanged(base);
    Host::RequestGameListRefresh(false);
  }
  ImGuiFullscreen::HideChoicePopup();
}

void FullscreenUI::SwitchToGameListSettings()
{
  {
    auto lock = Host::AcquireSettingsLock();
    LoadGameListFolders(*Host::Internal::BaseSettingsLayer());
  }
  Internal::SwitchMainWindow(MainWindowGameListSettings);
}

void FullscreenUI::DrawGameListSettingsWindow()
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float heading_height =
    ImGuiFullscreen::Scaled(2.0f) + 2.0f * ImGuiFullscreen::Scaled(10.0f) + ImGuiFullscreen::Scaled(26.0f);

  ImVec4 bar_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary];
  bar_colour.w = VMManager::IsVMLive() ? 0.9f : 1.0f;
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), ImVec2(display.x, heading_height), "gamelist_view", bar_colour,
                                  0.0f, ImVec2(0.0f, 0.0f), 0))
  {
    ImGuiFullscreen::BeginTopBar(15.0f, 10.0f);
    if (ImGuiFullscreen::TopBarButton(kIconBack, true, true, -1.0f, 26.0f, ImGuiFullscreen::TitleFont))
      Internal::SwitchMainWindow(MainWindowGameList);
    ImGuiFullscreen::TopBarTitle(Tr("Game List Settings"), 26.0f, ImGuiFullscreen::TitleFont);
    ImGuiFullscreen::EndTopBar();
  }
  ImGuiFullscreen::EndPanel();

  const bool visible = ImGuiFullscreen::BeginPanel(
    ImVec2(0.0f, heading_height),
    ImVec2(display.x, display.y - heading_height - ImGuiFullscreen::Scaled(34.0f)), "settings_parent",
    ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background], 0.0f, ImVec2(12.0f, 0.0f), 0);
  if (!visible)
  {
    ImGuiFullscreen::EndPanel();
    return;
  }
  ImGuiFullscreen::ApplyPendingFocusReset();
  if (ImGui::IsWindowFocused() && ImGuiFullscreen::CancelRequested())
    Internal::SwitchMainWindow(MainWindowGameList);
  {
    auto lock = Host::AcquireSettingsLock();
    SettingsInterface* base = GetEditingSettingsInterface(false);
    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    DrawSearchDirectories();
    DrawListSettings(base);
    DrawOperations();
    ImGuiFullscreen::EndButtonList();
  }
  ImGuiFullscreen::EndPanel();
  SetListHintPrompts(true);
}
