// Image creations on their worker threads: the interface's shutdown waits for a running writer,
// a second creation of the same file is refused while the first runs, and a worker that cannot be
// started leaves nothing behind.
#include "ImGuiFixture.h"
#include "vemux/ScratchFiles.h"

#include "common/Eventually.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIHddCreate.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

using FullscreenUI::HddCreateInProgress;

class HddCreationTest : public FullscreenTest
{
protected:
  ~HddCreationTest() override
  {
    release = true;
    FullscreenUI::CancelHddCreations();
    FullscreenUI::Internal::SetHddProgressHookForTests(nullptr);
    FullscreenUI::Internal::SetHddWorkerStartForTests(nullptr);
  }

  // Holds the worker at its first progress report until `release` is set or the job is cancelled.
  void HoldFirstReport()
  {
    FullscreenUI::Internal::SetHddProgressHookForTests([this](HddCreateInProgress& job, int) {
      held = true;
      while (!release && !job.Canceled())
        std::this_thread::yield();
      hook_returned = true;
    });
  }

  static std::string Toast()
  {
    return ImGuiFullscreen::Internal::State().toast_title + "|" + ImGuiFullscreen::Internal::State().toast_message;
  }

  ScratchDir dir;
  std::atomic<bool> held{false}, release{false}, hook_returned{false};
};

TEST_F(HddCreationTest, ShutdownEndsARunningWriterFirst)
{
  HoldFirstReport();
  const std::string path = dir.File("DEV9hdd_40GB_LBA28.raw");
  ASSERT_TRUE(HddCreateInProgress::StartCreation(path, 40));
  ASSERT_TRUE(Eventually([this] { return held.load(); }));
  EXPECT_EQ(FullscreenUI::Internal::RunningHddCreations(), 1u);
  FullscreenUI::Shutdown(true);
  EXPECT_TRUE(hook_returned);
  EXPECT_EQ(FullscreenUI::Internal::RunningHddCreations(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(Toast(), "\xEF\x81\xB1|Failed to create HDD image.");
}

TEST_F(HddCreationTest, SamePathIsRefusedWhileItIsWritten)
{
  HoldFirstReport();
  const std::string path = dir.File("DEV9hdd_50GB_LBA28.raw");
  ASSERT_TRUE(HddCreateInProgress::StartCreation(path, 50));
  ASSERT_TRUE(Eventually([this] { return held.load(); }));
  EXPECT_FALSE(HddCreateInProgress::StartCreation(path, 50));
  EXPECT_EQ(Toast(), "\xEF\x81\xB1 HDD Creation Failed|HDD image 'DEV9hdd_50GB_LBA28.raw' is still being created.");
  EXPECT_TRUE(std::filesystem::exists(path));
  // Another file runs beside it.
  EXPECT_TRUE(HddCreateInProgress::StartCreation(dir.File("other.raw"), 40));
  release = true;
  ASSERT_TRUE(Eventually([] { return FullscreenUI::Internal::RunningHddCreations() == 0; }));
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(std::filesystem::file_size(path), 50ull << 30);
  EXPECT_EQ(std::filesystem::file_size(dir.File("other.raw")), 40ull << 30);
}

TEST_F(HddCreationTest, WorkerThatCannotStartLeavesNoJob)
{
  FullscreenUI::Internal::SetHddWorkerStartForTests([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const std::string path = dir.File("DEV9hdd_40GB_LBA28.raw");
  EXPECT_FALSE(HddCreateInProgress::StartCreation(path, 40));
  EXPECT_EQ(FullscreenUI::Internal::RunningHddCreations(), 0u);
  EXPECT_TRUE(ImGuiFullscreen::ProgressDialogIds().empty());
  EXPECT_EQ(Toast(), "\xEF\x81\xB1|Failed to create HDD image.");
  EXPECT_FALSE(std::filesystem::exists(path));

  EXPECT_FALSE(HddCreateInProgress::StartCreation(path, 0));
  EXPECT_FALSE(HddCreateInProgress::StartCreation("", 40));
}

} // namespace
