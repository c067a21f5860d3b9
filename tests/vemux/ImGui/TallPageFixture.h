// A settings page in a display tall enough to draw every row at once (the layout scale stays 1),
// with the texts it drew read back: row titles, summaries and values.
#pragma once

#include "DrawnText.h"
#include "SettingsPageFixture.h"

#include "vemux/ImGui/ImGuiManager.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// "{icon} {label}", as the pages title their rows.
inline std::string Row(char32_t icon, const std::string& label)
{
  char utf8[5] = {};
  ImTextCharToUtf8(utf8, static_cast<unsigned int>(icon));
  return std::string(utf8) + " " + label;
}

// The text drawn for a row title: the title itself, or its label alone where the icon font has no
// glyph for the icon.
template <typename Iterator, typename Text>
Iterator FindTitle(Iterator begin, Iterator end, const std::string& title, Text text)
{
  const auto it = std::find_if(begin, end, [&](const auto& item) { return text(item) == title; });
  const size_t space = title.find(' ');
  if (it != end || space == std::string::npos || static_cast<unsigned char>(title[0]) < 0xE2)
    return it;
  const std::string label = title.substr(space + 1);
  return std::find_if(begin, end, [&](const auto& item) { return text(item) == label; });
}

inline std::vector<std::string>::const_iterator FindTitle(const std::vector<std::string>& texts,
                                                          const std::string& title)
{
  return FindTitle(texts.begin(), texts.end(), title, [](const std::string& text) { return text; });
}

class TallPageTest : public SettingsPageTest
{
protected:
  static constexpr float kHeight = 9000.0f;

  // The window the page's rows are in.
  const char* page_window = "page";

  TallPageTest()
  {
    SetWindow(1280, static_cast<uint32_t>(kHeight), 1.0f);
    ImGuiManager::SyncWindowSize();
    ImGuiFullscreen::UpdateLayoutScale();
    RunFrame();
  }

  ~TallPageTest() override
  {
    SetWindow(1280, 720, 1.0f);
    ImGuiManager::SyncWindowSize();
  }

  template <typename Draw>
  static std::function<void()> TallPage(Draw draw)
  {
    return [draw] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, kHeight));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
      {
        auto lock = Host::AcquireSettingsLock();
        draw();
      }
      ImGui::End();
    };
  }

  // The texts of the page as the next frame draws it.
  std::vector<std::string> Texts()
  {
    RunFrame(screen);
    return DrawnTexts(drawn[page_window]);
  }

  bool Shows(const std::string& title)
  {
    const std::vector<std::string> texts = Texts();
    return FindTitle(texts, title) != texts.end();
  }

  // The texts a row drew after its title (summary lines and value), up to the next title or
  // heading: a text in the title's font starting near where the title starts.
  std::vector<DrawnTextRun> RowRuns(const std::string& title)
  {
    RunFrame(screen);
    const std::vector<DrawnTextRun> runs = DrawnTextRuns(drawn[page_window]);
    auto it = FindTitle(runs.begin(), runs.end(), title, [](const DrawnTextRun& run) { return run.text; });
    if (it == runs.end())
      return {{"<no row " + title + ">", 0.0f, 0.0f, 0.0f}};
    const DrawnTextRun& head = *it;
    std::vector<DrawnTextRun> row;
    // (A title whose icon has no glyph starts an icon's width further right.)
    for (++it; it != runs.end(); ++it)
    {
      // Pieces of the title itself, split where a glyph overhangs the next.
      if (title.find(it->text) != std::string::npos)
        continue;
      if (it->size == head.size && it->left < head.left + 2.0f * head.size)
        break;
      row.push_back(*it);
    }
    return row;
  }

  std::vector<std::string> RowTexts(const std::string& title)
  {
    std::vector<std::string> texts;
    for (DrawnTextRun& run : RowRuns(title))
      texts.push_back(std::move(run.text));
    return texts;
  }

  // The value a list or value row shows: the text it drew right-aligned.
  std::string ValueOf(const std::string& title)
  {
    const std::vector<DrawnTextRun> row = RowRuns(title);
    const auto value = std::max_element(row.begin(), row.end(),
                                        [](const DrawnTextRun& a, const DrawnTextRun& b) { return a.right < b.right; });
    return value == row.end() ? std::string() : value->text;
  }

  // Whether pressing the row opens a pop-up of any kind (which is closed again).
  bool Takes(const std::string& row)
  {
    Press(page_window, row);
    const bool open = ImGuiFullscreen::ChoicePopupVisible() || ImGuiFullscreen::FileBrowserVisible() ||
                      ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGuiFullscreen::HideChoicePopup();
    ImGuiFullscreen::HideFileBrowser();
    if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0)
      ImGui::ClosePopupToLevel(0, false);
    RunFrame(screen);
    RunFrame(screen);
    return open;
  }

  // The open choice pop-up's entries, "*" marking the checked ones.
  static std::vector<std::string> Choices()
  {
    std::vector<std::string> labels;
    for (const auto& [label, checked] : ImGuiFullscreen::ChoicePopupItems())
      labels.push_back(label + (checked ? " *" : ""));
    return labels;
  }

  // Opens the row's pop-up and takes the entry labelled `label`.
  void Pick(const std::string& row, const std::string& popup_title, const std::string& label)
  {
    Press(page_window, row);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible()) << row;
    const auto& items = ImGuiFullscreen::ChoicePopupItems();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == label; });
    ASSERT_NE(it, items.end()) << row << ": " << label;
    Choose(popup_title, label, static_cast<int>(it - items.begin()));
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible()) << row;
  }

  // The base layer's `sections` saved as a file and read back.
  std::string SavedBase(std::initializer_list<const char*> sections)
  {
    std::filesystem::remove(dir.File("base.ini"));
    INISettingsInterface copy(dir.File("base.ini"));
    for (const char* section : sections)
      for (const auto& [key, value] : base->ReadKeyValueList(section))
        copy.SetStringValue(section, key.c_str(), value.c_str());
    return Trimmed(Saved(copy));
  }

  static std::string Trimmed(std::string text)
  {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  // One row of a page's table: pressed (a switch) or its entry `choice` taken, in the global
  // settings and then in a game's, where "Use Global Setting" (a switch's third press) removes the
  // key again. `global_line` and `game_line` are what the files then hold; an empty line: the row
  // is not offered there.
  struct RowCase
  {
    std::string row;
    std::string choice;
    std::string global_line;
    std::string game_line;
  };

  void Act(const RowCase& c, const std::string& choice)
  {
    if (choice.empty())
      Press(page_window, c.row);
    else
      Pick(c.row, c.row, choice);
  }

  void CheckRows(const std::vector<RowCase>& cases, std::initializer_list<const char*> sections,
                 const std::function<void()>& prepare = [] {})
  {
    for (const RowCase& c : cases)
    {
      State().game_settings_layer.reset();
      base->Clear();
      prepare();
      if (!c.global_line.empty())
      {
        Act(c, c.choice);
        EXPECT_EQ(SavedBase(sections), c.global_line) << c.row;
      }
      else
      {
        EXPECT_EQ(RowTexts(c.row), std::vector<std::string>{"<no row " + c.row + ">"});
      }
      base->Clear();
      std::filesystem::remove(dir.File("game.ini"));
      INISettingsInterface& game = *static_cast<INISettingsInterface*>(OpenGameLayer());
      prepare();
      if (c.game_line.empty())
      {
        EXPECT_EQ(RowTexts(c.row), std::vector<std::string>{"<no row " + c.row + ">"});
        continue;
      }
      State().settings_dirty.game = false;
      Act(c, c.choice);
      EXPECT_TRUE(State().settings_dirty.game) << c.row;
      EXPECT_EQ(Trimmed(Saved(game)), c.game_line) << c.row;
      if (c.choice.empty())
      {
        Press(page_window, c.row);
        Press(page_window, c.row);
      }
      else
      {
        Act(c, "Use Global Setting");
      }
      EXPECT_EQ(Trimmed(Saved(game)), "") << c.row;
    }
    State().game_settings_layer.reset();
  }

  // In the open file browser (started in the current folder): the file `name` of that folder.
  void PickFile(const std::string& browser_title, const std::string& name)
  {
    ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible()) << browser_title;
    std::string label;
    for (const ImGuiFullscreen::FileBrowserItem& item : ImGuiFullscreen::FileBrowserItems())
    {
      if (std::filesystem::path(item.full_path).filename() == name)
        label = item.display_name;
    }
    ASSERT_FALSE(label.empty()) << name;
    Press((browser_title + "##file_selector").c_str(), label);
  }
};

// Runs the test's file browsers in a folder of its choosing.
class CurrentFolder
{
public:
  explicit CurrentFolder(const std::string& folder) : m_saved(std::filesystem::current_path())
  {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_saved); }

private:
  std::filesystem::path m_saved;
};
