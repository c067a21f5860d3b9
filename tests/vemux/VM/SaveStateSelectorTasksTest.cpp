#include "vemux/VM/SaveStates/SaveStateSelectorTasks.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/VM/SaveStates/SaveStateSelectorLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Queues in place of the GS and CPU threads, and a selector and UI that record what they are told.
class RecordingSelector : public SaveStateSelectorLinks
{
public:
  void QueueOnGSThread(std::function<void()> task) override { gs_queue.push_back(std::move(task)); }
  void QueueOnCPUThread(std::function<void()> task) override { cpu_queue.push_back(std::move(task)); }
  bool IsSelectorOpen() override { return open; }
  void OpenSelector(float seconds) override
  {
    open = true;
    calls.push_back("open " + std::to_string(static_cast<int>(seconds)));
  }
  void ResetSelectorTime() override { calls.push_back("reset time"); }
  void ReportStateLoadError(const std::string& message, int32_t slot, bool backup) override
  {
    calls.push_back("load error " + std::to_string(slot) + (backup ? " backup: " : ": ") + message);
  }
  void ReportStateSaveError(const std::string& message, int32_t slot) override
  {
    calls.push_back("save error " + std::to_string(slot) + ": " + message);
  }

  static void Run(std::vector<std::function<void()>>& queue)
  {
    for (auto& task : queue)
      task();
    queue.clear();
  }

  std::vector<std::function<void()>> gs_queue;
  std::vector<std::function<void()>> cpu_queue;
  std::vector<std::string> calls;
  bool open = false;
};

class SelectorTasks : public ::testing::Test
{
public:
  void SetUp() override { SaveStateSelectorTasks::SetLinks(&selector); }
  void TearDown() override { SaveStateSelectorTasks::SetLinks(nullptr); }

  RecordingSelector selector;
};

} // namespace

TEST_F(SelectorTasks, ShowingTheSelectorOpensItOnlyWhenClosedAndRestartsItsTime)
{
  SaveStateSelectorTasks::ShowSelector();
  EXPECT_TRUE(selector.calls.empty());
  ASSERT_EQ(selector.gs_queue.size(), 1u);
  EXPECT_TRUE(selector.cpu_queue.empty());
  RecordingSelector::Run(selector.gs_queue);
  EXPECT_EQ(selector.calls, (std::vector<std::string>{"open 5", "reset time"}));

  selector.calls.clear();
  SaveStateSelectorTasks::ShowSelector();
  RecordingSelector::Run(selector.gs_queue);
  EXPECT_EQ(selector.calls, std::vector<std::string>{"reset time"});
}

// Without a game there is no slot file: the load fails and the save cannot name its file.
TEST_F(SelectorTasks, FailedLoadsAndSavesReportTheSlotOfTheIndexAndTheBackupFlag)
{
  SaveStateSelectorTasks::LoadSelectedSlot(2, true);
  SaveStateSelectorTasks::LoadSelectedSlot(0, false);
  SaveStateSelectorTasks::SaveSelectedSlot(4);
  EXPECT_TRUE(selector.calls.empty());
  EXPECT_TRUE(selector.gs_queue.empty());
  ASSERT_EQ(selector.cpu_queue.size(), 3u);
  RecordingSelector::Run(selector.cpu_queue);
  EXPECT_EQ(selector.calls, (std::vector<std::string>{
                                "load error 3 backup: The save slot is empty.",
                                "load error 1: The save slot is empty.",
                                "save error 5: Cannot generate filename for save state.",
                            }));
}

TEST_F(SelectorTasks, PreviewTexturesGoBackOnTheGSThread)
{
  SaveStateSelectorTasks::ReturnPreviewTexture(nullptr);
  EXPECT_TRUE(selector.cpu_queue.empty());
  ASSERT_EQ(selector.gs_queue.size(), 1u);
  RecordingSelector::Run(selector.gs_queue);
}

// The selector's operations reach the machine through the table a boot installs.
TEST_F(SelectorTasks, TheSelectorsLoadOfIndexTwoRestoresSlotThree)
{
  VMManager::Internal::InstallSaveStateSelectorLinks();
  SaveStateSelectorTasks::SetLinks(&selector);
  SaveStateSelectorUI::Clear();
  SaveStateSelectorUI::SelectNextSlot(false);
  SaveStateSelectorUI::SelectNextSlot(false);
  SaveStateSelectorUI::LoadCurrentSlot();
  ASSERT_EQ(selector.cpu_queue.size(), 1u);
  RecordingSelector::Run(selector.cpu_queue);
  EXPECT_EQ(selector.calls, std::vector<std::string>{"load error 3: The save slot is empty."});

  MTGS::RunQueuedGSThreadCalls();
  SaveStateSelectorUI::Clear();
  MTGS::RunQueuedGSThreadCalls();
  SaveStateSelectorUI::SetLinks(nullptr);
}
