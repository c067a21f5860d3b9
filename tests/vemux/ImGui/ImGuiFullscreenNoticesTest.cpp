#include "ImGuiFixture.h"

#include <cfloat>

namespace {

using namespace ImGuiFullscreen;

// A filled box of one RGB on the foreground list: its top-left corner, bottom and alpha.
struct NoticeBox
{
  bool found = false;
  ImVec2 min{FLT_MAX, FLT_MAX};
  float bottom = -FLT_MAX;
  int alpha = -1;
};

class FullscreenNoticesTest : public FullscreenTest
{
protected:
  NoticeBox FindBox(uint32_t rgb) const
  {
    NoticeBox box;
    const auto it = drawn.find("##Foreground");
    if (it == drawn.end())
      return box;
    for (const ImDrawVert& v : it->second)
    {
      if ((v.col & 0x00FFFFFFu) != rgb || (v.col >> 24) == 0)
        continue;
      box.found = true;
      box.min.x = std::min(box.min.x, v.pos.x);
      box.min.y = std::min(box.min.y, v.pos.y);
      box.bottom = std::max(box.bottom, v.pos.y);
      box.alpha = static_cast<int>(v.col >> 24);
    }
    return box;
  }

  // Runs frames until `seconds` have passed since the post, the last one drawn at that time.
  void RunUntil(double seconds)
  {
    while (elapsed + 0.1 < seconds)
    {
      RunFrame([] {}, 0.1);
      elapsed += 0.1;
    }
    RunFrame([] {}, seconds - elapsed);
    elapsed = seconds;
    RunFrame([] {}, 0.0);
  }

  double elapsed = 0.0;
  static constexpr uint32_t kNotificationRGB = 0x212121; // (33, 33, 33)
  static constexpr uint32_t kPrimaryRGB = 0x2E2E2E;      // Dark's Primary (46, 46, 46)
};

TEST_F(FullscreenNoticesTest, NotificationsSlideInHoldAndFade)
{
  PostNotification("", 5.0f, "Achievement", "Unlocked something", "");
  struct Case
  {
    double t;
    int alpha; // -1: gone
  };
  const Case kCases[] = {{0.1, 127}, {0.19, 242}, {1.0, 255}, {4.2, 255}, {4.6, 127}, {4.9, 31}, {5.05, -1}};
  for (const Case& c : kCases)
  {
    RunUntil(c.t);
    const NoticeBox box = FindBox(kNotificationRGB);
    if (c.alpha < 0)
    {
      EXPECT_FALSE(box.found) << c.t;
      continue;
    }
    ASSERT_TRUE(box.found) << c.t;
    EXPECT_NEAR(box.alpha, c.alpha, 1) << c.t;
    // Anti-aliased fills put their inner vertices half a pixel inside.
    EXPECT_NEAR(box.min.x, 10.0f, 0.51f) << "outer margin from the left";
    EXPECT_NEAR(box.min.y, 0.15f * 720.0f + 10.0f, 0.51f);
  }
}

TEST_F(FullscreenNoticesTest, ANotificationSlidesUpWhenTheOneAboveGoes)
{
  PostNotification("first", 1.0f, "First", "", "");
  PostNotification("second", 10.0f, "Second", "", "");
  RunUntil(0.5);
  // Both boxes are 46 high (one 22-pixel title line, the gap of 4 and padding 10 above and below);
  // the second stands 4 + 10 below the first, at 178, until the first goes at 1 s.
  EXPECT_NEAR(FindBox(kNotificationRGB).bottom, 178.0f + 46.0f, 0.51f);
  const float before = 178.0f;
  RunUntil(1.05);
  const float sliding = FindBox(kNotificationRGB).min.y;
  RunUntil(1.8);
  const float settled = FindBox(kNotificationRGB).min.y;
  EXPECT_NEAR(settled, 0.15f * 720.0f + 10.0f, 0.51f) << "at the first place once the slide ends";
  EXPECT_GT(sliding, settled) << "still sliding";
  EXPECT_LT(sliding, before);

  // Re-posting under the same key keeps it shown without a new fade-in.
  PostNotification("second", 10.0f, "Second again", "", "");
  RunFrame([] {}, 0.0);
  EXPECT_EQ(FindBox(kNotificationRGB).alpha, 255);
}

TEST_F(FullscreenNoticesTest, TheToastFadesInAndOutAboveTheHintBar)
{
  PostToast("Saved", "State saved to slot 1.", 3.0f);
  struct Case
  {
    double t;
    int alpha;
  };
  const Case kCases[] = {{0.1, 102}, {1.0, 255}, {2.5, 127}, {3.01, -1}};
  for (const Case& c : kCases)
  {
    RunUntil(c.t);
    const NoticeBox box = FindBox(kPrimaryRGB);
    if (c.alpha < 0)
    {
      EXPECT_FALSE(box.found) << c.t;
      continue;
    }
    ASSERT_TRUE(box.found) << c.t;
    EXPECT_NEAR(box.alpha, c.alpha, 1) << c.t;
    EXPECT_NEAR(box.bottom, 700.0f, 0.51f) << c.t;
  }

  PostToast("", "Above the hint bar", 2.0f);
  RunFrame([] { SetHintBarText("x Back"); }, 0.5);
  RunFrame([] { SetHintBarText("x Back"); }, 0.0);
  float toast_bottom = -FLT_MAX;
  for (const ImDrawVert& v : drawn["##Foreground"])
  {
    if ((v.col & 0x00FFFFFFu) == kPrimaryRGB && v.pos.y < 720.0f - 34.0f)
      toast_bottom = std::max(toast_bottom, v.pos.y);
  }
  EXPECT_NEAR(toast_bottom, 720.0f - 54.0f, 0.51f);
}

} // namespace
