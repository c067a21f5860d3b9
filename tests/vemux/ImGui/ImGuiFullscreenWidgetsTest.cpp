#include "ImGuiFixture.h"

#include <functional>

namespace {

using namespace ImGuiFullscreen;
using GIB = GenericInputBinding;

class FullscreenWidgetsTest : public FullscreenTest
{
protected:
  // A 600 x `height` window at (100, 100) holding a button list of `count` 26-unit items.
  std::function<void()> ListScreen(float height, uint32_t count, std::function<void()> items)
  {
    return [this, height, count, items] {
      ImGui::SetNextWindowPos(ImVec2(100, 100));
      ImGui::SetNextWindowSize(ImVec2(600, height));
      ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
      BeginButtonList(count, 0.0f, 15.0f, 10.0f, 26.0f);
      items();
      list_end_y = ImGui::GetCursorPosY();
      EndButtonList();
      ImGui::End();
    };
  }

  float list_end_y = 0.0f;
};

TEST_F(FullscreenWidgetsTest, AnItemScrolledOutOfViewReturnsFalseButKeepsItsHeight)
{
  bool visible[12] = {};
  bool any_pressed = false;
  auto screen = ListScreen(200.0f, 12, [&] {
    for (int i = 0; i < 12; i++)
    {
      bool hovered;
      ImVec2 min, max;
      const std::string label = "item" + std::to_string(i);
      any_pressed |= ItemFrameWithBounds(label.c_str(), true, 26.0f, &visible[i], &hovered, &min, &max);
    }
  });
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_TRUE(visible[0]);
  EXPECT_FALSE(visible[11]);
  EXPECT_FALSE(any_pressed);
  EXPECT_EQ(list_end_y, 8.0f + 12.0f * (26.0f + 20.0f)) << "every item took its height";
}

TEST_F(FullscreenWidgetsTest, ADisabledOptionNeverReportsAPress)
{
  int pressed = 0;
  auto screen = ListScreen(400.0f, 2, [&] {
    pressed += OptionButton("Disabled", "never", false);
    OptionButton("Enabled", nullptr);
  });
  RunFrame(screen);
  const ImRect rect = FocusItem(screen, "list", "Disabled");
  for (int frame = 0; frame < 3; frame++)
  {
    Pad(GIB::Cross, frame == 0);
    RunFrame(screen);
  }
  Key(kEnter, true);
  RunFrame(screen);
  Key(kEnter, false);
  RunFrame(screen);
  // The item's own rectangle: the second item starts 46 units below the first.
  const ImRect disabled(ImVec2(108, 108), ImVec2(692, 154));
  Click(screen, rect.GetWidth() > 0.0f ? rect : disabled);
  Click(screen, disabled);
  EXPECT_EQ(pressed, 0);
}

TEST_F(FullscreenWidgetsTest, SwitchesToggleOnClickEnterAndGamepadAccept)
{
  bool value = false;
  int presses = 0;
  std::pair<bool, bool> three_way{false, false};
  auto screen = ListScreen(400.0f, 2, [&] {
    presses += SwitchButton("Switch", "A switch", &value);
    ThreeWaySwitchButton("Three", nullptr, &three_way);
  });
  RunFrame(screen);
  const ImRect rect = FocusItem(screen, "list", "Switch");
  ASSERT_GT(rect.GetWidth(), 0.0f);

  Click(screen, rect);
  EXPECT_TRUE(value) << "click";
  FocusItem(screen, "list", "Switch");
  Key(kEnter, true);
  RunFrame(screen);

  Key(kEnter, false);
  RunFrame(screen);
  EXPECT_FALSE(value) << "Enter";
  FocusItem(screen, "list", "Switch");
  Pad(GIB::Cross, true);
  RunFrame(screen);
  Pad(GIB::Cross, false);
  RunFrame(screen);
  EXPECT_TRUE(value) << "gamepad accept";
  EXPECT_EQ(presses, 3);

  // The three-way switch cycles unset -> on -> off -> unset.
  const std::pair<bool, bool> kCycle[] = {{true, true}, {false, true}, {false, false}};
  for (const auto& expected : kCycle)
  {
    FocusItem(screen, "list", "Three");
    Pad(GIB::Cross, true);
    RunFrame(screen);
    Pad(GIB::Cross, false);
    RunFrame(screen);
    EXPECT_EQ(three_way, expected);
  }
}

TEST_F(FullscreenWidgetsTest, ASummaryThatNeedsMoreRoomGrowsTheItem)
{
  // Title lines are ceil(22 x 1.25) = 28 high, summary lines 14, the gap 4; nominal 50 units.
  struct Case
  {
    const char* summary;
    float units;
  };
  const Case kCases[] = {
      {nullptr, 50.0f},
      {"one line", 50.0f},
      {"one\ntwo", 60.0f},
      {"one\ntwo\nthree", 74.0f},
  };
  for (const Case& c : kCases)
  {
    float height = 0.0f;
    RunFrame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("grow", nullptr, ImGuiWindowFlags_NoTitleBar);
      BeginButtonList(1, 0.0f, 15.0f, 10.0f, 50.0f);
      const float top = ImGui::GetCursorPosY();
      OptionButton("Title", c.summary, true, 50.0f);
      height = ImGui::GetCursorPosY() - top;
      EndButtonList();
      ImGui::End();
    });
    EXPECT_EQ(height, 20.0f + c.units) << (c.summary ? c.summary : "(none)");
  }
}

TEST_F(FullscreenWidgetsTest, TheHighlightSlidesUnderKeyboardNavigationAndJumpsForTheMouse)
{
  auto screen = ListScreen(400.0f, 3, [&] {
    OptionButton("First", nullptr);
    OptionButton("Second", nullptr);
    OptionButton("Third", nullptr);
  });
  RunFrame(screen);
  const ImRect first = FocusItem(screen, "list", "First");
  RunFrame(screen);
  const ImRect second = FocusItem(screen, "list", "Second");
  ASSERT_GT(second.Min.y, first.Min.y);
  // The top of the highlight: the vertices in the hover colour (BackgroundHighlight at 0.7).
  const ImU32 hover = ImGui::GetColorU32(ImVec4(75 / 255.0f, 75 / 255.0f, 75 / 255.0f, 0.7f));
  auto highlight_top = [this, hover] {
    float top = FLT_MAX;
    for (const ImDrawVert& v : drawn["list"])
    {
      if (v.col == hover)
        top = std::min(top, v.pos.y);
    }
    return top;
  };
  const float moving = highlight_top();
  EXPECT_GT(moving, first.Min.y) << "on its way";
  EXPECT_LT(moving, second.Min.y) << "not there yet";
  for (int i = 0; i < 40; i++)
    RunFrame(screen);
  EXPECT_NEAR(highlight_top(), second.Min.y, 1.0f);

  MoveMouse(ImVec2(0, 0));
  RunFrame(screen);
  MoveMouse(first.GetCenter());
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_NEAR(highlight_top(), first.Min.y, 1.0f) << "the mouse moves it at once";
}


// A pop-up's list is drawn after the screen under it. The highlight the screen's list had in the
// previous frame is not drawn there again (under the pop-up's dimming, which left the pop-up's own
// focused row bare); it shows at the pop-up's focused row, and back on the screen once it closes.
TEST_F(FullscreenWidgetsTest, TheHighlightFollowsTheFocusIntoAPopUpDrawnAfterTheScreen)
{
  bool popup_open = false;
  auto list = ListScreen(400.0f, 2, [] {
    ApplyPendingFocusReset();
    OptionButton("Under", nullptr);
    OptionButton("Under too", nullptr);
  });
  auto screen = [&] {
    list();
    if (!popup_open)
      return;
    ImGui::OpenPopup("popup");
    ImGui::SetNextWindowPos(ImVec2(200, 300));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    if (ImGui::BeginPopupModal("popup", nullptr, ImGuiWindowFlags_NoTitleBar))
    {
      BeginButtonList(2, 0.0f, 15.0f, 10.0f, 26.0f);
      ApplyPendingFocusReset();
      OptionButton("Over", nullptr);
      if (OptionButton("Close", nullptr))
      {
        ImGui::CloseCurrentPopup();
        popup_open = false;
        RequestFocusReset(FocusResetPopupClosed);
      }
      EndButtonList();
      ImGui::EndPopup();
    }
  };
  RunFrame(screen);
  MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
  Press(screen, kDown);
  Press(screen, kDown);
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, ItemId("list", "Under too"));
  EXPECT_GT(HighlightVertices("list", true), 0u) << "the screen's focused row";

  popup_open = true;
  RequestFocusReset(FocusResetPopupOpened);
  for (int frame = 0; frame < 3; frame++)
  {
    RunFrame(screen);
    if (frame == 0)
      continue;
    EXPECT_EQ(ImGui::GetCurrentContext()->NavId, ItemId("popup", "Over")) << frame;
    EXPECT_GT(HighlightVertices("popup", true), 0u) << "the pop-up's focused row, frame " << frame;
    EXPECT_EQ(HighlightVertices("list"), 0u) << "nothing is highlighted under the pop-up, frame " << frame;
  }

  Press(screen, kDown);
  Press(screen, kEnter);
  RunFrame(screen);
  RunFrame(screen);
  ASSERT_FALSE(popup_open);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, ItemId("list", "Under")) << "the reset focuses the first row";
  EXPECT_GT(HighlightVertices("list", true), 0u) << "the screen's focused row once the pop-up closed";
}

} // namespace
