// Card and image creation on file systems that fill up or refuse writes: every failure is
// reported and leaves no file. The small tmpfs and the read-only mounts live in the test's own
// mount namespace, as does a loop-mounted btrfs image that honours the compression attribute, so
// the test needs root and fails without it.
#include "ImGuiFixture.h"
#include "vemux/ScratchFiles.h"

#include "common/Eventually.h"
#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/ImGui/FullscreenUIHddCreate.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/ImGui/FullscreenUIMemoryCardSettings.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

namespace {

class FullDiskTest : public FullscreenTest
{
protected:
  FullDiskTest() : m_saved_cards(EmuFolders::MemoryCards) {}
  ~FullDiskTest() override
  {
    FullscreenUI::CancelHddCreations();
    HddCreateRefuseHolesForTests(false);
    EmuFolders::MemoryCards = m_saved_cards;
    if (!mounted.empty())
      umount(mounted.c_str());
  }

  // A fresh mount namespace with a tmpfs of `size` at `name` inside the scratch folder.
  std::string SmallDisk(const char* name, const char* size)
  {
    EXPECT_EQ(unshare(CLONE_NEWNS), 0) << "needs root";
    EXPECT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    mounted = dir.File(name);
    std::filesystem::create_directory(mounted);
    EXPECT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()), 0);
    return mounted;
  }

  static std::string Toast()
  {
    return ImGuiFullscreen::Internal::State().toast_title + "|" + ImGuiFullscreen::Internal::State().toast_message;
  }

  std::string List(const std::string& folder) { return RunTool("ls -A '" + folder + "'").output; }

  ScratchDir dir;
  std::string mounted;

private:
  std::string m_saved_cards;
};

TEST_F(FullDiskTest, CardsThatDoNotFitLeaveNothing)
{
  EmuFolders::MemoryCards = SmallDisk("cards", "4m");
  const std::string failed = "\xEF\x81\xB1|Failed to create the Memory Card, the log may contain more information.";
  FullscreenUI::DoCreateMemoryCard("Big", MemoryCardType::File, MemoryCardFileType::PS2_32MB, false);
  EXPECT_EQ(Toast(), failed);
  EXPECT_EQ(List(mounted), "");
  // What fits is still created.
  // tmpfs has no compression attribute: the card is made, uncompressed, and the toast says so.
  FullscreenUI::DoCreateMemoryCard("Small", MemoryCardType::File, MemoryCardFileType::PS1, true);
  EXPECT_EQ(Toast(), "\xEF\x81\x98|Memory Card 'Small' created uncompressed: its file system does not support "
                     "compression.");
  EXPECT_EQ(List(mounted), "Small.mcr\n");

  ASSERT_EQ(mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  FullscreenUI::DoCreateMemoryCard("Dir", MemoryCardType::Folder, MemoryCardFileType::Unknown, false);
  EXPECT_EQ(Toast(), failed);
  FullscreenUI::DoCreateMemoryCard("Other", MemoryCardType::File, MemoryCardFileType::PS1, false);
  EXPECT_EQ(Toast(), failed);
  EXPECT_EQ(List(mounted), "Small.mcr\n");
}

// A loop-mounted btrfs image keeps the compression attribute that "Yes" asks for; "No" leaves the
// file as the file system makes it.
TEST_F(FullDiskTest, CardsOnBtrfsCarryTheCompressionAttribute)
{
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "needs root";
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string image = dir.File("btrfs.img");
  mounted = dir.File("cards");
  std::filesystem::create_directory(mounted);
  ASSERT_EQ(RunTool("truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image + "' 2>&1").status, 0);
  ASSERT_EQ(RunTool("mount -o loop '" + image + "' '" + mounted + "' 2>&1").status, 0) << "cannot mount btrfs";
  EmuFolders::MemoryCards = mounted;

  FullscreenUI::DoCreateMemoryCard("Packed", MemoryCardType::File, MemoryCardFileType::PS2_8MB, true);
  EXPECT_EQ(Toast(), "\xEF\x81\x98|Memory Card 'Packed' created.");
  FullscreenUI::DoCreateMemoryCard("Plain", MemoryCardType::File, MemoryCardFileType::PS2_8MB, false);
  EXPECT_EQ(Toast(), "\xEF\x81\x98|Memory Card 'Plain' created.");
  const auto attributes = [&](const char* file) {
    const std::string line = RunTool("lsattr '" + mounted + "/" + file + "'").output;
    return line.substr(0, line.find(' '));
  };
  EXPECT_NE(attributes("Packed.ps2").find('c'), std::string::npos) << attributes("Packed.ps2");
  EXPECT_EQ(attributes("Plain.ps2").find('c'), std::string::npos) << attributes("Plain.ps2");
  EXPECT_EQ(List(mounted), "Packed.ps2\nPlain.ps2\n");
}

TEST_F(FullDiskTest, ImageWithoutHolesOnAFullDiskLeavesNothing)
{
  const std::string folder = SmallDisk("data", "4m");
  HddCreateRefuseHolesForTests(true);
  ASSERT_TRUE(FullscreenUI::HddCreateInProgress::StartCreation(folder + "/DEV9hdd_40GB_LBA28.raw", 40));
  ASSERT_TRUE(Eventually([] { return FullscreenUI::Internal::RunningHddCreations() == 0; }));
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(Toast(), "\xEF\x81\xB1|Failed to create HDD image.");
  EXPECT_EQ(List(folder), "");
}

TEST_F(FullDiskTest, ImageThatCannotBeDeletedIsKept)
{
  const std::string folder = SmallDisk("data", "1m");
  std::ofstream(folder + "/DEV9hdd_40GB_LBA28.raw") << "old image";
  ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_FALSE(FullscreenUI::HddCreateInProgress::StartCreation(folder + "/DEV9hdd_40GB_LBA28.raw", 40));
  EXPECT_EQ(Toast(), "\xEF\x81\xB1 HDD Creation Failed|Failed to delete existing HDD image file "
                     "'DEV9hdd_40GB_LBA28.raw'. Please check file permissions and try again.");
  EXPECT_EQ(FullscreenUI::Internal::RunningHddCreations(), 0u);
  EXPECT_EQ(List(folder), "DEV9hdd_40GB_LBA28.raw\n");
}

} // namespace
