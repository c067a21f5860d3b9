// Saving an input profile into a read-only profile folder: a read-only bind mount in the test's
// own mount namespace, so the test needs root and fails without it.
#include "SettingsPageFixture.h"

#include "common/FileSystem.h"
#include "vemux/ImGui/FullscreenUIControllerSettings.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

namespace {

class ProfileMountTest : public SettingsPageTest
{
protected:
  ProfileMountTest()
  {
    m_saved_profiles = EmuFolders::InputProfiles;
    EmuFolders::InputProfiles = dir.File("profiles");
    std::filesystem::create_directory(EmuFolders::InputProfiles);
  }
  ~ProfileMountTest() override
  {
    if (m_mounted)
      umount(EmuFolders::InputProfiles.c_str());
    EmuFolders::InputProfiles = m_saved_profiles;
  }

  void MountReadOnly()
  {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "needs root";
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const char* folder = EmuFolders::InputProfiles.c_str();
    ASSERT_EQ(mount(folder, folder, nullptr, MS_BIND, nullptr), 0);
    m_mounted = true;
    ASSERT_EQ(mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  }

private:
  std::string m_saved_profiles;
  bool m_mounted = false;
};

TEST_F(ProfileMountTest, AReadOnlyFolderKeepsTheOldProfileWhole)
{
  const std::string path = EmuFolders::InputProfiles + "/p1.ini";
  {
    std::ofstream old(path, std::ios::binary);
    old << "[Pad1]\r\nType = DualShock2\r\nCross = Keyboard/K\r\n";
  }
  const std::optional<std::vector<uint8_t>> before = FileSystem::LoadFileBytes(path.c_str());
  ASSERT_TRUE(before.has_value());
  base->SetStringValue("Pad1", "Type", "DualShock2");
  base->SetStringValue("Pad1", "Circle", "Keyboard/L");
  MountReadOnly();

  FullscreenUI::WriteInputProfile("p1");
  EXPECT_EQ(ToastTitle(), "\xEF\x81\xB1");
  EXPECT_EQ(ToastMessage(), "Failed to save input profile 'p1'.");
  EXPECT_EQ(FileSystem::LoadFileBytes(path.c_str()), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(EmuFolders::InputProfiles))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"p1.ini"});
}

} // namespace
