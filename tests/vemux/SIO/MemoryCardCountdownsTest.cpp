// The memory-card countdowns over frames: ejects and their re-insertion message, a cancel, and
// the save-state reminder after long without a card write.
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/SIO/MemoryCardServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Action
{
  ForceEjectAll,
  EjectPort1Slot0,
  Cancel,
  Frames,
  Reminder,
};

struct Step
{
  Action action;
  uint32_t frames = 0;
};

struct CountdownCase
{
  const char* name;
  std::vector<Step> steps;
  // The OSD messages posted by the last step, as "key: text" lines.
  std::string messages;
};

const char kForceEject[] = "AutoMcdEject: Force ejecting all Memory Cards. Reinserting in 1 second.\n";
const char kReinserted[] = "AutoMcdEject: Memory Cards reinserted.\n";

const CountdownCase kCases[] = {
  {"a force eject says so", {{Action::ForceEjectAll}}, kForceEject},
  {"the cards come back after 60 frames", {{Action::ForceEjectAll}, {Action::Frames, 60}}, kReinserted},
  {"not before", {{Action::ForceEjectAll}, {Action::Frames, 59}}, ""},
  {"an eject of a slot whose countdown runs does not restart it",
   {{Action::EjectPort1Slot0}, {Action::Frames, 30}, {Action::EjectPort1Slot0}, {Action::Frames, 30}},
   kReinserted},
  {"a cancel ends every countdown unannounced", {{Action::ForceEjectAll}, {Action::Cancel}, {Action::Frames, 60}}, ""},
  {"no reminder before the frames have passed",
   {{Action::Frames, kMemoryCardReminderFrames - 1}, {Action::Reminder}}, ""},
  {"the reminder after them",
   {{Action::Frames, kMemoryCardReminderFrames}, {Action::Reminder}},
   "MemcardBusy: The virtual console hasn't saved to your memory card in quite some time. Save states should not "
   "be used in place of in-game saves.\n"},
};

std::string TakeMessages()
{
  std::string lines;
  for (const ImGuiManager::Internal::OsdMessageEntry& entry : ImGuiManager::Internal::TakePostedOSDMessages())
    lines += entry.key + ": " + entry.text + "\n";
  return lines;
}

} // namespace

TEST(MemoryCardCountdowns, EjectsReinsertionsAndTheReminderFollowTheFrames)
{
  for (const CountdownCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    mcdCancelAutoEject();
    ClearMemoryCardBusy();
    TakeMessages();
    std::string messages;
    for (const Step& step : c.steps)
    {
      TakeMessages();
      switch (step.action)
      {
        case Action::ForceEjectAll: mcdForceEjectAll(); break;
        case Action::EjectPort1Slot0: mcdAutoEjectSlot(1, 0); break;
        case Action::Cancel: mcdCancelAutoEject(); break;
        case Action::Reminder: mcdSaveStateReminder(); break;
        case Action::Frames:
          for (uint32_t i = 0; i < step.frames; i++)
          {
            mcdAutoEjectVSync();
            mcdBusyTickVSync();
          }
          break;
      }
      messages = TakeMessages();
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_FALSE(IsMemoryCardBusy());
  }
}
