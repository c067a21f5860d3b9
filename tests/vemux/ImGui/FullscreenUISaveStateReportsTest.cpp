// Failed state loads and saves through the harness: the notice's titles, the on-screen message when
// notices are turned off, and the pause of a running machine that closing the notice lifts. The
// machine is a held run state without a CPU-thread loop, so each pause or resume shows as a
// reported, dropped CPU-thread post.
#include "BaseSettingsLayer.h"
#include "CpuThreadLoop.h"
#include "ImGuiFixture.h"
#include "vemux/IgnoredAssertions.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUISaveStateReports.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/VM/SaveStates/SaveStateSelectorTasks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

namespace {

class SaveStateReportsTest : public FullscreenTest
{
protected:
  SaveStateReportsTest()
  {
    BaseLayer().Clear();
    FullscreenUI::InstallEntryPoints();
  }

  ~SaveStateReportsTest() override
  {
    VMManager::Internal::StoreVMState(VMRunState::None);
    FullscreenUI::Shutdown(true);
    ImGuiManager::SetFullscreenUIEntryPoints({});
    BaseLayer().DeleteValue("UI", "PromptOnStateLoadSaveFailure");
  }

  std::function<void()> screen = [] { ImGuiFullscreen::ResetCancelRequest(); };

  void CloseNotice()
  {
    Key(kEscape, true);
    RunFrame(screen);
    Key(kEscape, false);
    RunFrame(screen);
    RunFrame(screen);
  }
};

TEST_F(SaveStateReportsTest, NoticesAreTitledBySlotAndPauseOnlyARunningMachine)
{
  struct Case
  {
    const char* name;
    void (*report)();
    VMRunState vm;
    const char* title;
    size_t posts_on_show;
    size_t posts_on_close;
  };
  const Case cases[] = {
    {"save while running", [] { FullscreenUI::ReportStateSaveError("Disk full.", 2); }, VMRunState::Running,
     "\xEF\x81\xB1 Failed to Save State To Slot 2", 1, 1},
    // A failed load resets the machine: it is paused once the reset is done.
    {"load while the reset after a failed load completes",
     [] { FullscreenUI::ReportStateLoadError("Bad state.", 6, false); }, VMRunState::Resetting,
     "\xEF\x81\xB1 Failed to Load State From Slot 6", 1, 1},
    {"load from backup while paused",
     [] { FullscreenUI::ReportStateLoadError("Bad state.", 3, true); }, VMRunState::Paused,
     "\xEF\x81\xB1 Failed to Load State From Backup Slot 3", 0, 0},
    {"load while paused", [] { FullscreenUI::ReportStateLoadError("Bad state.", 4, false); }, VMRunState::Paused,
     "\xEF\x81\xB1 Failed to Load State From Slot 4", 0, 0},
    {"load without a slot, no machine", [] { FullscreenUI::ReportStateLoadError("Bad state.", {}, false); },
     VMRunState::None, "\xEF\x81\xB1 Failed to Load State", 0, 0},
    {"save without a slot, no machine", [] { FullscreenUI::ReportStateSaveError("Disk full.", {}); },
     VMRunState::None, "\xEF\x81\xB1 Failed to Save State", 0, 0},
  };
  for (const Case& c : cases)
  {
    VMManager::Internal::StoreVMState(c.vm);
    IgnoredAssertions assertions;
    c.report();
    MTGS::RunQueuedGSThreadCalls();
    RunFrame(screen);
    ASSERT_TRUE(ImGuiFullscreen::MessageDialogVisible()) << c.name;
    EXPECT_NE(ImGui::FindWindowByName(c.title), nullptr) << c.name;
    EXPECT_EQ(CpuThreadPosts(assertions), c.posts_on_show) << c.name;
    CloseNotice();
    EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible()) << c.name;
    EXPECT_EQ(CpuThreadPosts(assertions), c.posts_on_show + c.posts_on_close) << c.name;
  }
}

TEST_F(SaveStateReportsTest, WithoutNoticesTheReportIsAnOnScreenMessage)
{
  BaseLayer().SetBoolValue("UI", "PromptOnStateLoadSaveFailure", false);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  IgnoredAssertions assertions;
  FullscreenUI::ReportStateLoadError("Bad state.", 3, true);
  MTGS::RunQueuedGSThreadCalls();
  RunFrame(screen);
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_EQ(CpuThreadPosts(assertions), 0u) << "no pause";
  bool found = false;
  for (const auto& message : ImGuiManager::Internal::TakePostedOSDMessages())
    found |= message.text.find("Failed to load state from backup slot 3: Bad state.") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(SaveStateReportsTest, TheSelectorsFailedLoadReachesTheNoticeWhileTheInterfaceIsSetUp)
{
  // The selector's tasks with their CPU-thread work run at once.
  struct InlineLinks : SaveStateSelectorLinks
  {
    void QueueOnCPUThread(std::function<void()> task) override { task(); }
  };
  InlineLinks links;
  SaveStateSelectorTasks::SetLinks(&links);
  ASSERT_TRUE(FullscreenUI::Initialize());
  SaveStateSelectorTasks::LoadSelectedSlot(4, false);
  MTGS::RunQueuedGSThreadCalls();
  RunFrame(screen);
  EXPECT_TRUE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_NE(ImGui::FindWindowByName("\xEF\x81\xB1 Failed to Load State From Slot 5"), nullptr);
  CloseNotice();

  // Without the interface the archive's on-screen message reports it.
  FullscreenUI::Shutdown(false);
  ImGuiManager::Internal::TakePostedOSDMessages();
  SaveStateSelectorTasks::LoadSelectedSlot(4, false);
  MTGS::RunQueuedGSThreadCalls();
  bool found = false;
  for (const auto& message : ImGuiManager::Internal::TakePostedOSDMessages())
    found |= message.text.find("Failed to load state from slot 5") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  SaveStateSelectorTasks::SetLinks(nullptr);
}

} // namespace
