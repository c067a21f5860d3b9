// The folders page: a chosen folder is stored relative to the data root where it can be, and the
// machine's folders follow once the CPU thread has applied it.
#include "CpuThreadLoop.h"
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <stdlib.h>

#include <filesystem>

namespace {

class FolderPageTest : public SettingsPagesTest
{
protected:
  FolderPageTest()
  {
    screen = Page(FullscreenUI::DrawFolderSettingsPage);
    for (std::string* folder : Folders())
      m_saved.push_back(*folder);
  }
  ~FolderPageTest() override
  {
    for (size_t i = 0; i < m_saved.size(); ++i)
      *Folders()[i] = m_saved[i];
    if (!m_outside.empty())
      std::filesystem::remove_all(m_outside);
  }

  static std::vector<std::string*> Folders()
  {
    using namespace EmuFolders;
    return {&Settings, &Bios,    &Snapshots,     &Savestates, &MemoryCards, &Logs,     &Cheats,
            &Patches,  &Covers,  &GameSettings,  &Cache,      &Textures,    &InputProfiles,
            &Videos,   &UserResources, &DebuggerLayouts, &DebuggerSettings};
  }

  // A folder under another top-level folder than the data root's.
  std::string Outside()
  {
    char name[] = "/dev/shm/folders-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    m_outside = name;
    return m_outside;
  }

  std::vector<std::string> m_saved;
  std::string m_outside;
};

TEST_F(FolderPageTest, ChosenFoldersAreStoredAndApplied)
{
  CpuThreadLoop cpu_thread;
  std::filesystem::create_directories(dir.File("art/covers"));
  std::filesystem::create_directory(dir.File("shots"));
  const std::string outside = Outside();
  struct Case
  {
    const char* row;
    const char* key;
    std::string chosen;
    std::string stored;
    std::string* folder;
  };
  const Case cases[] = {
    {"\uF030 Snapshots Directory", "Snapshots", dir.File("shots"), "shots", &EmuFolders::Snapshots},
    {"\uF302 Covers Directory", "Covers", dir.File("art/covers"), "art/covers", &EmuFolders::Covers},
    {"\uF1B3 Cache Directory", "Cache", outside, outside, &EmuFolders::Cache},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.row);
    Press("page", c.row);
    ChooseFolder(c.row, c.chosen);
    EXPECT_EQ(Stored(base, "Folders", c.key), c.stored);
    CpuThreadLoop::Settle();
    EXPECT_EQ(*c.folder, c.chosen);
  }
  EXPECT_EQ(Saved(*base), "Folders/Cache=" + outside + "\nFolders/Covers=art/covers\nFolders/Snapshots=shots\n");

  // Folders without keys are the defaults under the data root.
  EXPECT_EQ(EmuFolders::Videos, dir.File("videos"));
  EXPECT_TRUE(RowSwitches(base, "\uF07C Save Snapshots in Game-Specific Folders", "EmuCore/GS",
                          "OrganizeScreenshotsByGame"));
}

} // namespace
