#include "vemux/ImGui/ImGuiManager.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

TEST(OsdMessageQueue, PostingLogsAndQueuesInOrder)
{
  LogRecorder log;
  ImGuiManager::QueueKeyedOSDMessage("Key", "first", 5.0f);
  ImGuiManager::QueueIconOSDMessage("Icon", "\xef\x81\xb1", "second", 10.0f);
  ImGuiManager::QueueOSDMessage("third", 1.0f);

  std::deque<OsdMessageEntry> taken;
  ImGuiManager::TakePostedOSDMessages(taken);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].key, "Key");
  EXPECT_EQ(taken[0].text, "first");
  EXPECT_EQ(taken[0].duration, 5.0f);
  EXPECT_EQ(taken[0].target_y, -1.0f);
  EXPECT_EQ(taken[0].last_y, -1.0f);
  EXPECT_EQ(taken[0].start_time, taken[0].move_time);
  EXPECT_EQ(taken[1].text, "\xef\x81\xb1  second");
  EXPECT_EQ(taken[2].key, "");

  // The log carries the text without the icon.
  EXPECT_EQ(log.Text(), "OSD [Key]: first\nOSD [Icon]: second\nOSD: third\n");

  taken.clear();
  ImGuiManager::TakePostedOSDMessages(taken);
  EXPECT_TRUE(taken.empty());
}

TEST(OsdMessageQueue, PostedQueueKeepsTheNewest512)
{
  for (int i = 0; i < 600; i++)
    ImGuiManager::QueueKeyedOSDMessage(std::to_string(i), "text", 1.0f);
  std::deque<OsdMessageEntry> taken;
  ImGuiManager::TakePostedOSDMessages(taken);
  ASSERT_EQ(taken.size(), 512u);
  EXPECT_EQ(taken.front().key, "88");
  EXPECT_EQ(taken.back().key, "599");
}
