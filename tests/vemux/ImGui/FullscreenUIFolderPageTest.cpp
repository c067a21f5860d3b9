// The folders page: a chosen folder is stored relative to the data root where it can be, and the
// machine's folders follow once the CPU thread has applied it.
#include "CpuThreadLoop.h"
#include "FolderPageFixture.h"

#include <filesystem>

namespace {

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
