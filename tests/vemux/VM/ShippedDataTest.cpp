// The data files the build ships in the resources folder, read the way the machine reads them:
// the game database names this system's game, and the built-in patch archive opens and holds no
// patches. Both are opened once per process, so each test runs in a child.
#include "VmFilesTestSupport.h"

#include "TestPaths.h"
#include "common/ChildRun.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/VM/Files/Patch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

constexpr const char* kBuiltResources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";

TEST(ShippedData, TheGameDatabaseNamesThisSystemsGame)
{
  const std::string result = RunInChild([] {
    EmuFolders::Resources = kBuiltResources;
    LogCapture log;
    const GameDatabase::TitleEntry* entry = GameDatabase::FindTitle("SLUS-29917");
    // Besides its two information lines the load logs only problems.
    const size_t problems = CountLines(log, "GameDB: ") - CountLines(log, "initializing") - CountLines(log, "on record");
    return fmt::format("{} | {} | problems {}", entry ? entry->name : "none", entry ? entry->region : "", problems);
  });
  EXPECT_EQ(result, "Talvoro (USA) | NTSC-U | problems 0");
}

TEST(ShippedData, TheBuiltInPatchArchiveOpensAndHoldsNoPatches)
{
  const std::string result = RunInChild([] {
    EmuFolders::Resources = kBuiltResources;
    EmuFolders::Patches = EmuFolders::Cheats = "/nonexistent";
    TakePostedMessages();
    std::string out = Patch::OpenPatchesZip() ? "open" : "closed";
    const std::string path = EmuFolders::Resources + "/patches.zip";
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    out += fmt::format(" entries {}", archive ? zip_get_num_entries(archive, 0) : -1);
    if (archive)
      zip_discard(archive);
    Patch::LoadPatchLists("SLUS-29917", 0x0A1B2C3D, true);
    out += fmt::format(" groups {} messages {}", Patch::s_game_patches.size(), TakePostedMessages().size());
    return out;
  });
  EXPECT_EQ(result, "open entries 0 groups 0 messages 0");
}

} // namespace
