#include "ImGuiFixture.h"

#include "common/LogRecorder.h"

#include <cmath>

namespace {

using ImGuiManager::Internal::ActiveOSDMessages;

struct Box
{
  float x0, y0, x1, y1;
  int alpha;
};

// Layout at scale 1 with the default margin of 10: padding 8, 12 px text in 15 px lines,
// spacing 5, so a one-line box is 31 px high.
constexpr float kMargin = 10.0f;
constexpr float kLine = 15.0f;
constexpr float kPadding = 8.0f;
constexpr float kOneLineBox = kLine + 2.0f * kPadding;
constexpr float kSpacing = 5.0f;

class OSDTest : public ImGuiTest
{
protected:
  OSDTest()
  {
    EXPECT_TRUE(ImGuiManager::Initialize());
    m_start = InjectedClock::Read();
  }

  // Starts a new frame at `seconds` after the test's start and draws the messages into it.
  std::vector<Box> DrawAt(double seconds)
  {
    ImGui::Render();
    device.UpdateImGuiTextures();
    InjectedClock::Ticks() = m_start + PerfTimer::SecondsToTicks(seconds);
    ImGuiManager::BeginUiFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Without anti-aliased fringes the filled boxes' vertices span exactly the boxes.
    list->Flags &= ~(ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AntiAliasedLines |
                     ImDrawListFlags_AntiAliasedLinesUseTex);
    ImGuiManager::DrawOnScreenDisplay();
    return Boxes(*list);
  }

  // The filled message boxes (colour 33, 33, 33), in drawing order.
  static std::vector<Box> Boxes(const ImDrawList& list)
  {
    std::vector<Box> boxes;
    bool in_box = false;
    for (const ImDrawVert& v : list.VtxBuffer)
    {
      const bool fill = (v.col & 0x00FFFFFFu) == 0x00212121u;
      if (fill && !in_box)
        boxes.push_back({v.pos.x, v.pos.y, v.pos.x, v.pos.y, static_cast<int>(v.col >> 24)});
      if (fill)
      {
        Box& b = boxes.back();
        b.x0 = std::min(b.x0, v.pos.x);
        b.y0 = std::min(b.y0, v.pos.y);
        b.x1 = std::max(b.x1, v.pos.x);
        b.y1 = std::max(b.y1, v.pos.y);
      }
      in_box = fill;
    }
    return boxes;
  }

  uint64_t m_start = 0;
};

TEST_F(OSDTest, MessagesFadeInAndOutOverTheirDuration)
{
  ImGuiManager::QueueOSDMessage("fading", 2.0f);
  struct Step
  {
    double at;
    int alpha; // -1: gone
  };
  constexpr Step kSteps[] = {
      {0.0, 0}, // a fully transparent box draws nothing
      {0.05, 127}, {0.1, 255}, {1.0, 255}, {1.5, 255}, {1.8, 127}, {1.99, 6}, {2.0, -1}, {2.5, -1},
  };
  for (const Step& step : kSteps)
  {
    SCOPED_TRACE(testing::Message() << "at " << step.at << " s");
    const std::vector<Box> boxes = DrawAt(step.at);
    if (step.alpha < 0)
    {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(ActiveOSDMessages().empty());
      continue;
    }
    EXPECT_EQ(ActiveOSDMessages().size(), 1u);
    ASSERT_EQ(boxes.size(), step.alpha == 0 ? 0u : 1u);
    if (step.alpha != 0)
    {
      EXPECT_EQ(boxes[0].alpha, step.alpha);
    }
  }
}

TEST_F(OSDTest, BoxesStackFromTheirAnchor)
{
  struct Case
  {
    OsdOverlayPos position;
    float first_y;  // top of the oldest box
    float second_y; // top of the newer box
    int x_kind;     // 0 left, 1 centre, 2 right
  };
  constexpr Case kCases[] = {
      {OsdOverlayPos::TopLeft, kMargin, kMargin + kOneLineBox + kSpacing, 0},
      {OsdOverlayPos::TopCenter, kMargin, kMargin + kOneLineBox + kSpacing, 1},
      {OsdOverlayPos::CenterRight, 360.0f, 360.0f + kOneLineBox + kSpacing, 2},
      // From the bottom the newest box sits highest.
      {OsdOverlayPos::BottomRight, 710.0f - kOneLineBox, 710.0f - 2.0f * kOneLineBox - kSpacing, 2},
      {OsdOverlayPos::BottomLeft, 710.0f - kOneLineBox, 710.0f - 2.0f * kOneLineBox - kSpacing, 0},
  };
  double at = 0.0;
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(static_cast<int>(c.position));
    ImGuiManager::Internal::ClearOSDMessages();
    g_gs_active_options.OsdMessagesPos = c.position;
    ImGuiManager::QueueOSDMessage("first", 10.0f);
    ImGuiManager::QueueOSDMessage("second message", 10.0f);
    at += 0.5;
    const std::vector<Box> boxes = DrawAt(at);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].y0, c.first_y);
    EXPECT_EQ(boxes[0].y1 - boxes[0].y0, kOneLineBox);
    EXPECT_EQ(boxes[1].y0, c.second_y);
    for (const Box& b : boxes)
    {
      const float width = b.x1 - b.x0;
      const float expected_x = c.x_kind == 0 ? kMargin : c.x_kind == 1 ? (1280.0f - width) / 2.0f : 1280.0f - kMargin - width;
      EXPECT_FLOAT_EQ(b.x0, expected_x);
    }
    EXPECT_GT(boxes[1].x1 - boxes[1].x0, boxes[0].x1 - boxes[0].x0);
  }
}

TEST_F(OSDTest, LongTextsWrapInsideTheScreenWithLinesOneAndAQuarterHigh)
{
  SetWindow(200, 400, 1.0f);
  ImGuiManager::SyncWindowSize();
  ImGuiManager::QueueOSDMessage("one two three four five six seven eight nine ten eleven twelve", 5.0f);
  ImGuiManager::QueueOSDMessage("line\n\nafter an empty line", 5.0f);
  const std::vector<Box> boxes = DrawAt(0.5);
  ASSERT_EQ(boxes.size(), 2u);
  const float wrap_width = 200.0f - 2.0f * (kPadding + kMargin);
  EXPECT_LE(boxes[0].x1 - boxes[0].x0, wrap_width + 2.0f * kPadding);
  const float lines = (boxes[0].y1 - boxes[0].y0 - 2.0f * kPadding) / kLine;
  EXPECT_EQ(lines, std::floor(lines));
  EXPECT_GE(lines, 2.0f);
  EXPECT_EQ(boxes[1].y1 - boxes[1].y0, 3.0f * kLine + 2.0f * kPadding);
}

TEST_F(OSDTest, ABoxBelowAnExpiredOneSlidesUpEasingOutAndSnapsAtHalfASecond)
{
  ImGuiManager::QueueOSDMessage("a", 2.0f);
  ImGuiManager::QueueOSDMessage("b", 1.0f);
  ImGuiManager::QueueOSDMessage("c", 5.0f);
  const float second_y = kMargin + kOneLineBox + kSpacing;
  const float third_y = second_y + kOneLineBox + kSpacing;
  std::vector<Box> boxes = DrawAt(0.2);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].y0, third_y);

  // "b" has gone: "c" starts its slide from where it stands.
  boxes = DrawAt(1.05);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].y0, third_y);
  for (double at : {1.10, 1.15, 1.30, 1.50})
  {
    SCOPED_TRACE(at);
    const double moving = at - 1.05;
    const float expected = static_cast<float>(std::floor(third_y - (third_y - second_y) * (1.0 - std::pow(2.0, -16.0 * moving))));
    boxes = DrawAt(at);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].y0, expected);
  }
  boxes = DrawAt(1.56);
  EXPECT_EQ(boxes[1].y0, second_y);
  boxes = DrawAt(1.6);
  EXPECT_EQ(boxes[1].y0, second_y);
}

TEST_F(OSDTest, AKeyedMessageReplacesTheTextOfTheOneOnScreen)
{
  // Two posts before one frame: one box, with the second text.
  ImGuiManager::QueueKeyedOSDMessage("k", "first", 5.0f);
  ImGuiManager::QueueKeyedOSDMessage("k", "second", 5.0f);
  ASSERT_EQ(DrawAt(0.5).size(), 1u);
  ASSERT_EQ(ActiveOSDMessages().size(), 1u);
  EXPECT_EQ(ActiveOSDMessages().front().text, "second");

  // Visible for 2 s: a new post keeps it opaque and gives it the new full duration.
  DrawAt(2.5);
  ImGuiManager::QueueKeyedOSDMessage("k", "third", 3.0f);
  std::vector<Box> boxes = DrawAt(2.5);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].alpha, 255);
  EXPECT_EQ(DrawAt(5.35).size(), 1u);
  EXPECT_EQ(DrawAt(5.41).size(), 0u);

  // One still fading in goes on fading in.
  ImGuiManager::QueueKeyedOSDMessage("j", "fresh", 3.0f);
  DrawAt(5.42);
  ImGuiManager::QueueKeyedOSDMessage("j", "fresher", 3.0f);
  boxes = DrawAt(5.42);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_LT(boxes[0].alpha, 255);
  EXPECT_EQ(ActiveOSDMessages().front().text, "fresher");
}

TEST_F(OSDTest, DroppingAKeyRemovesItsMessageAndDrawsNothingForAnAbsentOne)
{
  ImGuiManager::DropKeyedOSDMessage("absent");
  EXPECT_TRUE(DrawAt(0.1).empty());
  EXPECT_TRUE(ActiveOSDMessages().empty());

  ImGuiManager::QueueKeyedOSDMessage("present", "shown", 10.0f);
  ImGuiManager::QueueOSDMessage("other", 10.0f);
  EXPECT_EQ(DrawAt(0.5).size(), 2u);
  ImGuiManager::DropKeyedOSDMessage("present");
  EXPECT_EQ(DrawAt(0.6).size(), 1u);
  EXPECT_EQ(ActiveOSDMessages().front().text, "other");
}

TEST_F(OSDTest, PositionNoneDiscardsNewMessagesButShowsThoseOnScreenAtTheLeftEdge)
{
  ImGuiManager::QueueOSDMessage("before", 3.0f);
  DrawAt(0.5);
  g_gs_active_options.OsdMessagesPos = OsdOverlayPos::None;
  ImGuiManager::QueueOSDMessage("discarded", 3.0f);
  const std::vector<Box> boxes = DrawAt(1.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x0, 0.0f);
  EXPECT_EQ(ActiveOSDMessages().front().text, "before");
  EXPECT_TRUE(DrawAt(3.0).empty());
}

TEST_F(OSDTest, TheOldestMessagesGoBeyond512BothOnScreenAndWaiting)
{
  for (int i = 0; i < 513; i++)
    ImGuiManager::QueueOSDMessage("m" + std::to_string(i), 60.0f);
  EXPECT_EQ(ImGuiManager::Internal::PostedOSDMessageCount(), 512u) << "the posted queue is capped too";
  DrawAt(0.5);
  ASSERT_EQ(ActiveOSDMessages().size(), 512u);
  EXPECT_EQ(ActiveOSDMessages().front().text, "m1");

  ImGuiManager::QueueOSDMessage("newest", 60.0f);
  DrawAt(0.6);
  ASSERT_EQ(ActiveOSDMessages().size(), 512u);
  EXPECT_EQ(ActiveOSDMessages().front().text, "m2");
  EXPECT_EQ(ActiveOSDMessages().back().text, "newest");
}

TEST_F(OSDTest, TimeWaitingToBeDrawnCountsAgainstTheDuration)
{
  ImGuiManager::QueueOSDMessage("late", 2.0f);
  EXPECT_TRUE(DrawAt(3.0).empty());
  EXPECT_TRUE(ActiveOSDMessages().empty());
}

TEST_F(OSDTest, MessagesPostedWithoutAContextWaitForTheFirstDraw)
{
  ImGuiManager::Teardown(false);
  ImGuiManager::QueueOSDMessage("early", 5.0f);
  ImGuiManager::DrawOnScreenDisplay();
  EXPECT_EQ(ImGuiManager::Internal::PostedOSDMessageCount(), 1u);
  ASSERT_TRUE(ImGuiManager::Initialize());
  EXPECT_EQ(DrawAt(0.5).size(), 1u);
}

TEST_F(OSDTest, PostingLogsTheKeyAndTheTextWithoutTheIcon)
{
  LogRecorder log;
  ImGuiManager::QueueOSDMessage("plain", 1.0f);
  ImGuiManager::QueueKeyedOSDMessage("key", "keyed", 1.0f);
  ImGuiManager::QueueIconOSDMessage("icon-key", "\xef\x81\xb1", "warned", 1.0f);
  ImGuiManager::DropKeyedOSDMessage("key");
  const std::string text = log.Text();
  EXPECT_NE(text.find("OSD: plain\n"), std::string::npos);
  EXPECT_NE(text.find("OSD [key]: keyed\n"), std::string::npos);
  EXPECT_NE(text.find("OSD [icon-key]: warned\n"), std::string::npos);
  EXPECT_EQ(text.find("\xef\x81\xb1"), std::string::npos);
  EXPECT_EQ(text.find("OSD [key]: \n"), std::string::npos) << "dropping logs nothing";
  DrawAt(0.1);
  ASSERT_EQ(ActiveOSDMessages().size(), 2u);
  EXPECT_EQ(ActiveOSDMessages().back().text, "\xef\x81\xb1  warned");
}

} // namespace
