// The value texts of the float range and crop rows as drawn, on the global and a game's layer, and
// a crop edge stepped in its pop-up, whose layout raises no ImGui error.
#include "TallPageFixture.h"

#include "vemux/ImGui/FullscreenUISettingWidgets.h"

#include <optional>

namespace {

class ValueRowsTest : public TallPageTest
{
protected:
  // The two rows over `layer`: a scale shown in percent and a crop in pixels.
  void ShowRows(SettingsInterface* layer)
  {
    screen = TallPage([layer] {
      ImGuiFullscreen::BeginButtonList(2, 0.0f, 15.0f, 10.0f, 50.0f);
      FullscreenUI::DrawFloatRangeSetting(layer, "Scale", nullptr, "Section", "Scale", 0.5f, 0.1f, 2.0f, "%.0f%%",
                                          100.0f);
      FullscreenUI::DrawIntRectSetting(layer, "Crop", nullptr, "Section", "CropLeft", 0, "CropTop", 4, "CropRight", 0,
                                       "CropBottom", 0, 0, 720, 1, "%dpx");
      ImGuiFullscreen::EndButtonList();
    });
  }
};

TEST_F(ValueRowsTest, FloatRangeShowsTheValueTimesTheMultiplier)
{
  struct Case
  {
    bool game;
    std::optional<float> stored;
    const char* shown;
  };
  const Case kCases[] = {
    {false, std::nullopt, "50%"},       // the default, scaled
    {false, 1.25f, "125%"},
    {false, 0.015f, "2%"},              // 1.5 rounds by the format
    {true, std::nullopt, "Use Global Setting"},
    {true, 0.75f, "75%"},
  };
  for (const Case& c : kCases)
  {
    SettingsInterface* layer = c.game ? OpenGameLayer() : &BaseLayer();
    layer->DeleteValue("Section", "Scale");
    if (c.stored)
      layer->SetFloatValue("Section", "Scale", *c.stored);
    ShowRows(layer);
    EXPECT_EQ(ValueOf("Scale"), c.shown) << c.game << " " << c.stored.value_or(-1.0f);
  }
}

TEST_F(ValueRowsTest, CropShowsItsFourEdgesInOrder)
{
  struct Case
  {
    bool game;
    std::optional<int> left;
    std::optional<int> bottom;
    const char* shown;
  };
  const Case kCases[] = {
    {false, std::nullopt, std::nullopt, "0px/4px/0px/0px"}, // each edge's own default
    {false, 12, 700, "12px/4px/0px/700px"},
    {true, std::nullopt, std::nullopt, "Default/Default/Default/Default"},
    {true, 3, std::nullopt, "3px/Default/Default/Default"},
  };
  for (const Case& c : kCases)
  {
    SettingsInterface* layer = c.game ? OpenGameLayer() : &BaseLayer();
    for (const char* key : {"CropLeft", "CropTop", "CropRight", "CropBottom"})
      layer->DeleteValue("Section", key);
    if (c.left)
      layer->SetIntValue("Section", "CropLeft", *c.left);
    if (c.bottom)
      layer->SetIntValue("Section", "CropBottom", *c.bottom);
    ShowRows(layer);
    EXPECT_EQ(ValueOf("Crop"), c.shown) << c.game;
  }
}

TEST_F(ValueRowsTest, ACropEdgeSteppedInThePopupShowsInTheRow)
{
  SettingsInterface* layer = OpenGameLayer();
  ShowRows(layer);
  Press(page_window, "Crop");
  RunFrame(screen);
  EXPECT_EQ(ImGui::GetCurrentContext()->ErrorCountCurrentFrame, 0) << "the pop-up's layout is one ImGui accepts";
  // Edge 1 is the top: up from its default of 4.
  AcceptItem(screen, "Crop", "\xEF\x81\xB7", 1);
  int top = 0;
  ASSERT_TRUE(layer->ReadIntValue("Section", "CropTop", &top));
  EXPECT_EQ(top, 5);
  EXPECT_FALSE(layer->HasValue("Section", "CropLeft"));
  // Back down onto the default deletes the game's key.
  AcceptItem(screen, "Crop", "\xEF\x81\xB8", 1);
  EXPECT_FALSE(layer->HasValue("Section", "CropTop"));
  ImGui::ClosePopupToLevel(0, false);
  RunFrame(screen);
  layer->SetIntValue("Section", "CropTop", 9);
  EXPECT_EQ(ValueOf("Crop"), "Default/9px/Default/Default");
}

} // namespace
