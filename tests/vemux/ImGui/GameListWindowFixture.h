// The game list window through the toolkit harness: the game list tests' base settings layer and
// fixture files, the emulator's folders in a scratch directory, an empty list, and the window drawn
// as the interface's frame draws it (with the cover downloader over it).
#pragma once

#include "ImGuiFixture.h"
#include "vemux/GameList/GameListTestSupport.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUICoverDownloader.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIGameList.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <filesystem>
#include <functional>

class GameListWindowTest : public FullscreenTest
{
protected:
  GameListWindowTest()
  {
    GameListTestBase().Clear();
    for (auto [folder, name] : {std::pair{&EmuFolders::DataRoot, ""}, std::pair{&EmuFolders::Settings, "inis"},
                                std::pair{&EmuFolders::Cache, "cache"}, std::pair{&EmuFolders::Covers, "covers"},
                                std::pair{&EmuFolders::Savestates, "sstates"}})
    {
      m_saved_folders.emplace_back(folder, *folder);
      *folder = (dir.path() / name).string();
      std::filesystem::create_directories(*folder);
    }
    // The list reads the game database from the fixtures; the interface its icons and fonts.
    EmuFolders::Resources = kBuiltResources;
    ClearList();
    FullscreenUI::Internal::ClearCoverCache();
    auto& state = FullscreenUI::Internal::State();
    state.main_window = FullscreenUI::MainWindowGameList;
    state.game_list_view = FullscreenUI::GameListViewGrid;
    state.prefer_english_game_list = false;
  }

  ~GameListWindowTest() override
  {
    FullscreenUI::CloseCoverDownloader();
    MTGS::RunQueuedGSThreadCalls();
    ImGuiFullscreen::HideChoicePopup();
    ImGuiFullscreen::CloseMessageDialog();
    FullscreenUI::CloseSaveStateSelector();
    auto& state = FullscreenUI::Internal::State();
    state.main_window = FullscreenUI::MainWindowNone;
    state.prefer_english_game_list = false;
    FullscreenUI::Internal::ClearCoverCache();
    ClearList();
    GameListTestBase().Clear();
    for (auto& [folder, value] : m_saved_folders)
      *folder = value;
  }

  static void ClearList()
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Internal::Entries().clear();
    GameList::Internal::BumpGeneration();
  }

  // Scans a file as a rescan does, with the fixtures' game database.
  static bool Scan(const std::string& path)
  {
    EmuFolders::Resources = GAMELIST_FIXTURES_DIR;
    const bool scanned = GameList::RescanPath(path);
    EmuFolders::Resources = kBuiltResources;
    return scanned;
  }

  static void Add(const GameList::Entry& entry)
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Internal::Entries().push_back(entry);
    GameList::Internal::BumpGeneration();
  }

  static void SetSort(int32_t key, bool reverse)
  {
    GameListTestBase().SetIntValue("UI", "FullscreenUIGameSort", key);
    GameListTestBase().SetBoolValue("UI", "FullscreenUIGameSortReverse", reverse);
  }

  // The first window whose name starts with `prefix` (child windows are named after their parent).
  static ImGuiWindow* WindowNamed(const std::string& prefix)
  {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    {
      const std::string name = window->Name;
      if (name.rfind(prefix, 0) == 0 || name.find("/" + prefix) != std::string::npos)
        return window;
    }
    return nullptr;
  }

  // Puts the navigation focus on the entry's tile or row and returns its rectangle in the
  // window's content (independent of scrolling); an empty rectangle when it was not drawn.
  ImRect LocateEntry(const char* window_name, const std::string& path)
  {
    ImGuiWindow* window = WindowNamed(window_name);
    EXPECT_NE(window, nullptr) << window_name;
    if (!window)
      return {};
    MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    ImGuiContext& g = *ImGui::GetCurrentContext();
    window->NavRectRel[0] = ImRect();
    ImGui::SetFocusID(ImHashStr(path.c_str(), path.size(), window->ID), window);
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    RunFrame(screen);
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    return window->NavRectRel[0];
  }

  std::function<void()> screen = [] {
    if (FullscreenUI::Internal::State().main_window == FullscreenUI::MainWindowGameList)
      FullscreenUI::DrawGameListWindow();
    FullscreenUI::DrawCoverDownloaderWindow();
  };

  ScratchDir dir;

private:
  std::vector<std::pair<std::string*, std::string>> m_saved_folders;
};
