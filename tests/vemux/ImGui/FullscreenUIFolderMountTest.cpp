// The folders page over a data root on a read-only bind mount in the test's own mount namespace,
// so the test needs root and fails without it.
#include "CpuThreadLoop.h"
#include "FolderPageFixture.h"

#include "gs/Renderers/Common/ToolRun.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>

namespace {

class FolderMountTest : public FolderPageTest
{
protected:
  ~FolderMountTest() override
  {
    if (!m_mounted.empty())
      umount(m_mounted.c_str());
  }

  // Called before any thread starts: a process sharing its file-system state cannot leave its
  // mount namespace.
  void MountReadOnly(const std::string& folder)
  {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "needs root";
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    m_mounted = folder;
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  }

  static std::vector<std::string> FolderValues()
  {
    std::vector<std::string> values;
    for (const std::string* folder : Folders())
      values.push_back(*folder);
    return values;
  }

private:
  std::string m_mounted;
};

TEST_F(FolderMountTest, AFolderInsideAReadOnlyDataRootIsStoredAndOnlyItChanges)
{
  const std::string root = dir.File("root");
  std::filesystem::create_directories(root + "/shots");
  EmuFolders::DataRoot = root;
  EmuFolders::Settings = root + "/inis";
  // The folders the empty settings name, none of which exists.
  EmuFolders::LoadFromSettings(BaseLayer());
  std::vector<std::string> expected = FolderValues();
  for (size_t i = 0; i < Folders().size(); ++i)
  {
    if (Folders()[i] == &EmuFolders::Snapshots)
      expected[i] = root + "/shots";
  }
  MountReadOnly(root);
  CpuThreadLoop cpu_thread;

  const std::string row = "\uF030 Snapshots Directory";
  Press("page", row);
  ChooseFolder(row, root + "/shots");
  EXPECT_EQ(Stored(base, "Folders", "Snapshots"), "shots");
  CpuThreadLoop::Settle();

  // The update made no folder (the others cannot be made on the mount), and the chosen folder is
  // the only one that moved.
  EXPECT_FALSE(EmuFolders::EnsureFoldersExist());
  EXPECT_EQ(RunTool("ls -A '" + root + "'").output, "shots\n");
  EXPECT_EQ(FolderValues(), expected);
  EXPECT_EQ(Saved(*base), "Folders/Snapshots=shots\n");
  EXPECT_EQ(ToastTitle(), "");
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
}

} // namespace
