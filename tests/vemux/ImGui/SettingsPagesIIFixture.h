// Reads of the settings pages the tests below share: a row's pop-up entries, picking one, and the
// page's drawn height (which grows by whole rows as rows appear).
#pragma once

#include "SettingsPageFixture.h"

#include <fstream>
#include <string>
#include <vector>

class SettingsPagesTest : public SettingsPageTest
{
protected:
  // The entries of the row's choice pop-up, the marked one with " *"; the pop-up is dismissed.
  std::vector<std::string> Options(const std::string& row)
  {
    Press("page", row);
    std::vector<std::string> labels;
    if (!ImGuiFullscreen::ChoicePopupVisible())
      return labels;
    for (const auto& [label, checked] : ImGuiFullscreen::ChoicePopupItems())
      labels.push_back(label + (checked ? " *" : ""));
    Escape();
    return labels;
  }

  // The marked entry of the row's pop-up; empty when none is.
  std::string Marked(const std::string& row)
  {
    for (const std::string& label : Options(row))
    {
      if (label.size() > 2 && label.compare(label.size() - 2, 2, " *") == 0)
        return label.substr(0, label.size() - 2);
    }
    return "";
  }

  // Takes entry `index` of the row's pop-up, whose title is the row's unless given.
  void Pick(const std::string& row, int index, const std::string& title = "")
  {
    Press("page", row);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible()) << row;
    const std::string label = ImGuiFullscreen::ChoicePopupItems().at(static_cast<size_t>(index)).first;
    Choose(title.empty() ? row : title, label, index);
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible()) << row;
  }

  // Whether pressing the row opens its value pop-up (a modal named like the row), which is closed.
  bool ValueOpens(const std::string& row)
  {
    Press("page", row);
    const ImGuiWindow* popup = ImGui::FindWindowByName(row.c_str());
    const bool open = popup && popup->WasActive;
    ImGui::ClosePopupToLevel(0, false);
    RunFrame(screen);
    RunFrame(screen);
    return open;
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

  float PageHeight()
  {
    RunFrame(screen);
    RunFrame(screen);
    const ImGuiWindow* page = ImGui::FindWindowByName("page");
    return page ? page->ContentSize.y : 0.0f;
  }

  // Reads the hand-written text as the game's settings file.
  SettingsInterface* GameLayerFrom(const std::string& text)
  {
    std::ofstream(dir.File("game.ini"), std::ios::trunc) << text;
    SettingsInterface* layer = OpenGameLayer();
    EXPECT_TRUE(static_cast<INISettingsInterface*>(layer)->ReadFile());
    return layer;
  }

  // Copies the hand-written text's settings into the base layer.
  void BaseLayerFrom(const std::string& text)
  {
    std::ofstream(dir.File("written.ini"), std::ios::trunc) << text;
    INISettingsInterface written(dir.File("written.ini"));
    ASSERT_TRUE(written.ReadFile());
    BaseLayer().Clear();
    for (const char* section : {"EmuCore/CPU/Recompiler", "SPU2/Output", "UI"})
      for (const auto& [key, value] : written.ReadKeyValueList(section))
        base->SetStringValue(section, key.c_str(), value.c_str());
  }
};
