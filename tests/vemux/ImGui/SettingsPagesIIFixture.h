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
