// A settings page drawn in a window of its own through the toolkit harness, with the steps a user
// takes on it: pressing rows, picking from choice pop-ups, typing into the text entry, answering
// questions; and the settings written, read back from the layer, from the saved file through
// Python's configparser and through a fresh INI reader.
#pragma once

#include "BaseSettingsLayer.h"
#include "ConfigParserRead.h"
#include "ImGuiFixture.h"
#include "vemux/ScratchFiles.h"

#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// Texts more than one page shows.
inline const std::string kUseGlobal = "Use Global Setting";
inline const std::string kCreateButton = "\xEF\x80\x8C Create";
inline const std::string kWarning = "\xEF\x81\xB1";

class SettingsPageTest : public FullscreenTest
{
protected:
  SettingsPageTest()
  {
    m_saved_data_root = EmuFolders::DataRoot;
    m_saved_memory_cards = EmuFolders::MemoryCards;
    EmuFolders::DataRoot = dir.path().string();
    BaseLayer().Clear();
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
  }

  ~SettingsPageTest() override
  {
    ImGuiFullscreen::HideChoicePopup();
    ImGuiFullscreen::CloseTextEntryPopup();
    ImGuiFullscreen::CloseMessageDialog();
    ImGuiFullscreen::HideFileBrowser();
    State().game_settings_layer.reset();
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
    BaseLayer().Clear();
    EmuFolders::DataRoot = m_saved_data_root;
    EmuFolders::MemoryCards = m_saved_memory_cards;
  }

  static FullscreenUI::Internal::UIState& State() { return FullscreenUI::Internal::State(); }

  SettingsInterface* OpenGameLayer()
  {
    State().game_settings_layer = std::make_unique<INISettingsInterface>(dir.File("game.ini"));
    return State().game_settings_layer.get();
  }

  // The page in a window named "page", drawn as the settings window does: under the settings lock.
  static std::function<void()> Page(void (*draw)())
  {
    return [draw] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 4000));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
      {
        auto lock = Host::AcquireSettingsLock();
        draw();
      }
      ImGui::End();
    };
  }

  void Press(const char* window, const std::string& label, int push_id = -1)
  {
    AcceptItem(screen, window, label.c_str(), push_id);
  }

  // Whether pressing the row opens its pop-up (which is dismissed again): a row drawn disabled
  // takes the focus but ignores the press.
  bool RowOpens(const std::string& label)
  {
    Press("page", label);
    const bool open = ImGuiFullscreen::ChoicePopupVisible() || ImGuiFullscreen::TextEntryPopupVisible() ||
                      ImGuiFullscreen::FileBrowserVisible() || ImGuiFullscreen::MessageDialogVisible();
    if (open)
      Escape();
    return open;
  }

  // Whether pressing a switch row changes its key; the key is put back as it was.
  bool RowSwitches(SettingsInterface* layer, const std::string& label, const char* section, const char* key)
  {
    const std::optional<std::string> before = Stored(layer, section, key);
    Press("page", label);
    const bool changed = Stored(layer, section, key) != before;
    if (before)
      layer->SetStringValue(section, key, before->c_str());
    else
      layer->DeleteValue(section, key);
    return changed;
  }

  // Walks the open file browser (whose window is `browser`) to `folder`: up from where it starts
  // (its first entry is the parent), then down one folder at a time.
  void BrowseTo(const std::string& browser, const std::string& folder)
  {
    ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
    for (int step = 0; step < 32 && ImGuiFullscreen::FileBrowserDirectory() != folder; ++step)
    {
      RunFrame(screen);
      std::string next, label;
      for (const auto& item : ImGuiFullscreen::FileBrowserItems())
      {
        const std::string& path = item.full_path;
        const bool on_the_way = !path.empty() && folder.compare(0, path.size(), path) == 0 &&
                                (path.size() == folder.size() || path.back() == '/' || folder[path.size()] == '/');
        if (!item.is_file && on_the_way && path.size() > next.size())
          next = path, label = item.display_name;
      }
      const auto& items = ImGuiFullscreen::FileBrowserItems();
      if (label.empty() && !items.empty())
        label = items.front().display_name;
      ASSERT_FALSE(label.empty()) << ImGuiFullscreen::FileBrowserDirectory();
      Press(browser.c_str(), label);
    }
    ASSERT_EQ(ImGuiFullscreen::FileBrowserDirectory(), folder);
  }

  // Chooses the folder, or the file inside it, in the browser opened by the row titled `title`.
  void ChooseFolder(const std::string& title, const std::string& folder)
  {
    const std::string browser = title + "##file_selector";
    BrowseTo(browser, folder);
    Press(browser.c_str(), "\xEF\x99\x9E <Use This Directory>");
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  }
  void ChooseFile(const std::string& title, const std::string& file)
  {
    const std::string browser = title + "##file_selector";
    BrowseTo(browser, file.substr(0, file.rfind('/')));
    RunFrame(screen);
    for (const auto& item : ImGuiFullscreen::FileBrowserItems())
    {
      if (item.full_path == file)
      {
        Press(browser.c_str(), item.display_name);
        break;
      }
    }
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible()) << file;
  }

  static std::optional<bool> StoredBool(SettingsInterface* layer, const char* section, const char* key)
  {
    bool value = false;
    if (!layer->ReadBoolValue(section, key, &value))
      return std::nullopt;
    return value;
  }

  // Takes the entry at `index` of the open choice pop-up titled `title`.
  void Choose(const std::string& title, const std::string& label, int index)
  {
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible()) << title;
    RunFrame(screen);
    Press((title + "##choice_dialog").c_str(), label, index);
  }

  // Replaces the open text entry's text and presses its OK button.
  void Type(const std::string& title, const std::string& text, const std::string& ok)
  {
    ASSERT_TRUE(ImGuiFullscreen::TextEntryPopupVisible()) << title;
    RunFrame(screen);
    for (int i = 0; i < 16; ++i)
    {
      Key(kBackspace, true);
      RunFrame(screen);
      Key(kBackspace, false);
      RunFrame(screen);
    }
    if (!text.empty())
      ImGuiManager::AddTextInput(text.c_str());
    RunFrame(screen);
    if (text.empty())
    {
      Escape();
      return;
    }
    // Enter leaves the field; then the OK button is pressed.
    Key(kEnter, true);
    RunFrame(screen);
    Key(kEnter, false);
    RunFrame(screen);
    Press(title.c_str(), ok);
  }

  // Dismisses the open pop-up.
  void Escape()
  {
    Key(kEscape, true);
    RunFrame(screen);
    Key(kEscape, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  void Answer(const std::string& title, bool yes)
  {
    ASSERT_TRUE(ImGuiFullscreen::MessageDialogVisible()) << title;
    RunFrame(screen);
    RunFrame(screen);
    Press(title.c_str(), yes ? "\xEF\x80\x8C Yes" : "\xEF\x80\x8D No");
  }

  static std::string ToastTitle() { return ImGuiFullscreen::Internal::State().toast_title; }
  static std::string ToastMessage() { return ImGuiFullscreen::Internal::State().toast_message; }
  static void ClearToast()
  {
    ImGuiFullscreen::Internal::State().toast_title.clear();
    ImGuiFullscreen::Internal::State().toast_message.clear();
  }

  static std::optional<std::string> Stored(SettingsInterface* layer, const char* section, const char* key)
  {
    std::string value;
    if (!layer->ReadStringValue(section, key, &value))
      return std::nullopt;
    return value;
  }

  // Every "section/key=value" of the saved layer as configparser reads it, sorted, one per line;
  // a fresh INI reader must see the same values.
  std::string Saved(SettingsInterface& written)
  {
    // The global settings live in memory: their sections are saved as a file first.
    INISettingsInterface* ini = dynamic_cast<INISettingsInterface*>(&written);
    std::unique_ptr<INISettingsInterface> copy;
    if (!ini)
    {
      std::filesystem::remove(dir.File("base.ini"));
      copy = std::make_unique<INISettingsInterface>(dir.File("base.ini"));
      for (const char* section : {"Achievements", "DEV9/Eth", "DEV9/Hdd", "EmuCore", "EmuCore/CPU/Recompiler", "EmuCore/GS",
                                  "Filenames", "Folders", "MemoryCards", "SPU2/Output"})
        for (const auto& [key, value] : written.ReadKeyValueList(section))
          copy->SetStringValue(section, key.c_str(), value.c_str());
      ini = copy.get();
    }
    INISettingsInterface& layer = *ini;
    EXPECT_TRUE(layer.Save());
    const std::string output = ReadWithConfigParser(layer.GetFileName());
    INISettingsInterface fresh(layer.GetFileName());
    EXPECT_TRUE(fresh.ReadFile());
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
      const size_t equals = line.find('=');
      const size_t slash = line.rfind('/', equals);
      if (equals == std::string::npos || slash == std::string::npos)
        continue;
      const std::string section = line.substr(0, slash), key = line.substr(slash + 1, equals - slash - 1);
      EXPECT_EQ(Stored(&fresh, section.c_str(), key.c_str()), line.substr(equals + 1)) << line;
    }
    return output;
  }

  ScratchDir dir;
  SettingsInterface* const base = &BaseLayer();
  std::function<void()> screen;

private:
  std::string m_saved_data_root;
  std::string m_saved_memory_cards;
};
