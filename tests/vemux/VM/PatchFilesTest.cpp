// Where patch texts come from: the folder search by serial and CRC, the built-in archives made by
// zip and by bsdtar, the lists loaded for a game from the game database, the folders and the
// archive, and the listing. The archive stays open once opened and its failure is shown once per
// process, so those tests run in children.
#include "VmFilesTestSupport.h"

#include "common/ChildRun.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/VM/Files/Patch.h"
#include "vemux/VM/VMManagerLinks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>

using namespace Patch;

namespace {

std::vector<std::string> Names(const std::vector<std::string>& paths)
{
  std::vector<std::string> names;
  for (const std::string& path : paths)
    names.push_back(std::filesystem::path(path).filename().string());
  return names;
}

std::string GroupNames(const std::vector<PatchGroup>& groups)
{
  std::string names;
  for (const PatchGroup& group : groups)
    names += "[" + group.name + "]";
  return names;
}

class HardcoreLinks final : public VMManagerLinks
{
public:
  bool InHardcoreMode() override { return hardcore; }
  bool hardcore = false;
};

// The emulator's folders in a scratch folder: resources with the built-in archive of `archive`
// ("zip" or "bsdtar") and a game database, patches and cheats.
class PatchFolders
{
public:
  explicit PatchFolders(const char* archive = "zip")
  {
    for (const char* name : {"resources", "patches", "cheats"})
      std::filesystem::create_directory(m_dir.path() / name);
    EmuFolders::Resources = m_dir.File("resources");
    EmuFolders::Patches = m_dir.File("patches");
    EmuFolders::Cheats = m_dir.File("cheats");
    if (archive)
      std::filesystem::copy_file(VmFixture(std::string("patches/") + archive + "/patches.zip"),
                                 m_dir.File("resources/patches.zip"));
    WriteBytes(m_dir.File("resources/GameIndex.yaml"),
               "SLUS-29917:\n  name: Talvoro\n  patches:\n    default:\n      content: |-\n        [GameDB Fix]\n"
               "        patch=1,EE,00200000,word,00000000\n  dynaPatches:\n    - pattern: [{offset: 0, value: 1}]\n"
               "      replacement: [{offset: 0, value: 2}]\n");
  }
  std::string Write(const std::string& name, const std::string& text) const
  {
    WriteBytes(m_dir.File(name.c_str()), text);
    return m_dir.File(name.c_str());
  }

private:
  ScratchDir m_dir;
};

} // namespace

TEST(PatchFiles, FolderSearchBySerialThenByCrc)
{
  PatchFolders folders(nullptr);
  for (const char* name : {"patches/SLUS-29917_0A1B2C3D.pnach", "patches/slus-29917_0a1b2c3d_ws.pnach",
                           "patches/0A1B2C3D_60fps.pnach", "patches/SLUS-29917_FFFFFFFF.pnach",
                           "patches/0A1B2C3D.txt", "patches/SLES-00001_0A1B2C3D.pnach", "cheats/0a1b2c3d.pnach"})
    folders.Write(name, "");
  const auto sorted = [](std::vector<std::string> names, size_t from, size_t to) {
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(from), names.begin() + static_cast<std::ptrdiff_t>(to));
    return names;
  };
  const struct
  {
    const char* serial;
    bool cheats;
    bool all_crcs;
    std::vector<std::string> names;
    size_t first_search; // the names found by the first search, each search sorted here
  } kCases[] = {
    {"SLUS-29917", false, false,
     {"SLUS-29917_0A1B2C3D.pnach", "slus-29917_0a1b2c3d_ws.pnach", "0A1B2C3D_60fps.pnach"}, 2},
    {"", false, false, {"0A1B2C3D_60fps.pnach"}, 1},
    {"SLUS-29917", false, true,
     {"SLUS-29917_0A1B2C3D.pnach", "SLUS-29917_FFFFFFFF.pnach", "slus-29917_0a1b2c3d_ws.pnach",
      "0A1B2C3D_60fps.pnach"},
     3},
    {"SLUS-29917", true, false, {"0a1b2c3d.pnach"}, 0},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(std::string(c.serial) + (c.cheats ? " cheats" : "") + (c.all_crcs ? " all" : ""));
    const std::vector<std::string> names = Names(FindPatchFiles(c.serial, 0x0A1B2C3D, c.cheats, c.all_crcs));
    ASSERT_EQ(names.size(), c.names.size());
    EXPECT_EQ(sorted(sorted(names, 0, c.first_search), c.first_search, names.size()),
              sorted(sorted(c.names, 0, c.first_search), c.first_search, c.names.size()));
  }
}

TEST(PatchFiles, BuiltInArchivesFromZipAndBsdtar)
{
  for (const char* archive : {"zip", "bsdtar"})
  {
    SCOPED_TRACE(archive);
    PatchFolders folders(archive);
    const std::string result = RunInChild([] {
      std::string out;
      out += OpenPatchesZip() ? "open" : "closed";
      std::string path = EmuFolders::Resources + "/patches.zip";
      zip* archive_handle = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
      for (const char* name : {"SLUS-29917_0A1B2C3D.pnach", "slus-29917_0a1b2c3d.PNACH", "77777777.pnach",
                               "missing.pnach"})
      {
        const std::optional<std::string> text = ReadZipEntryToString(archive_handle, name);
        out += text ? fmt::format(" {}:{}", name, text->size()) : fmt::format(" {}:none", name);
      }
      zip_discard(archive_handle);
      for (const auto& [serial, crc] : {std::pair{"SLUS-29917", 0x0A1B2C3Du}, std::pair{"SLUS-00000", 0x0A1B2C3Du},
                                        std::pair{"", 0x66666666u}, std::pair{"SLUS-20001", 0x44444444u}})
      {
        LoadPatchLists(serial, crc, true);
        out += " " + GroupNames(s_game_patches);
      }
      return out;
    });
    EXPECT_EQ(result, "open SLUS-29917_0A1B2C3D.pnach:66 slus-29917_0a1b2c3d.PNACH:66 77777777.pnach:0 "
                      "missing.pnach:none [Widescreen] [] [By CRC] [Fast Boot]");
  }
}

TEST(PatchFiles, MissingArchiveIsReportedEveryTimeAndShownOnce)
{
  PatchFolders folders(nullptr);
  const std::string result = RunInChild([] {
    LogCapture log;
    TakePostedMessages();
    const bool opened = OpenPatchesZip() || OpenPatchesZip();
    const std::vector<std::string> posted = TakePostedMessages();
    return fmt::format("{} errors={} {}", opened,
                       CountLines(log, "Failed to open " + EmuFolders::Resources + "/patches.zip: "),
                       posted.size() == 1 ? posted[0] : std::to_string(posted.size()));
  });
  EXPECT_EQ(result, "false errors=2 PatchesZipOpenWarning|\xef\x91\xa2  Failed to open patches.zip. Built-in game "
                    "patches are not available.");
}

TEST(PatchFiles, ListsForAGameFromTheDatabaseFoldersAndArchive)
{
  PatchFolders folders;
  const std::string folder_file = folders.Write("patches/SLUS-29917_0A1B2C3D_extra.pnach",
                                                "[Extra]\nauthor=me\npatch=0,EE,00300000,word,1\n");
  const std::string cheat_file = folders.Write("cheats/0A1B2C3D.pnach", "[Money]\npatch=1,EE,00400000,word,270F\n");
  const std::string result = RunInChild([&] {
    HardcoreLinks links;
    VMManager::Internal::SetLinks(&links);
    std::string out;
    const auto lists = [&out](const char* step) {
      out += fmt::format("{}: db={} dyn={} game={} cheats={}\n", step, GroupNames(s_gamedb_patches),
                         s_gamedb_dynamic_patches.size(), GroupNames(s_game_patches), GroupNames(s_cheat_patches));
    };
    {
      LogCapture log;
      LoadPatchLists("SLUS-29917", 0x0A1B2C3D, false);
      lists("first");
      out += fmt::format("logged {} {} {} {}\n", CountLines(log, "Found 1 game patches in GameDB."),
                         CountLines(log, "Found 1 game patches in " + folder_file + "."),
                         CountLines(log, "Found 1 game patches in SLUS-29917_0A1B2C3D.pnach."),
                         CountLines(log, "Found 1 cheats in " + cheat_file + "."));
    }
    WriteBytes(folder_file, "[Changed]\npatch=0,EE,00300000,word,1\n");
    LoadPatchLists("SLUS-29917", 0x0A1B2C3D, false);
    lists("same game");
    LoadPatchLists("SLUS-29917", 0x0A1B2C3D, true);
    lists("reloaded");
    WriteBytes(folder_file, "patch=0,EE,00300000,word,1\n[Changed]\npatch=0,EE,00300004,word,1\n");
    {
      LogCapture log;
      LoadPatchLists("SLUS-29917", 0x0A1B2C3D, true);
      lists("unlabelled");
      out += fmt::format("disabling {}\n", CountLines(log, "Patch: Disabling any bundled 'patches.zip' patches due "
                                                           "to unlabeled patch being loaded. (To avoid conflicts)"));
    }
    links.hardcore = true;
    LoadPatchLists("SLUS-29917", 0x0A1B2C3D, true);
    lists("hardcore");
    LoadPatchLists("SLUS-29917", 0, false);
    lists("no crc");
    VMManager::Internal::SetLinks(nullptr);
    return out;
  });
  EXPECT_EQ(result, "first: db=[GameDB Fix] dyn=1 game=[Extra][Widescreen] cheats=[Money]\n"
                    "logged 1 1 1 1\n"
                    "same game: db=[GameDB Fix] dyn=1 game=[Extra][Widescreen] cheats=[Money]\n"
                    "reloaded: db=[GameDB Fix] dyn=1 game=[Changed][Widescreen] cheats=[Money]\n"
                    "unlabelled: db=[GameDB Fix] dyn=1 game=[][Changed] cheats=[Money]\n"
                    "disabling 1\n"
                    "hardcore: db=[GameDB Fix] dyn=1 game=[Widescreen] cheats=\n"
                    "no crc: db= dyn=1 game= cheats=\n");
}

TEST(PatchFiles, ListingOfFilesAndTheArchive)
{
  PatchFolders folders;
  folders.Write("patches/SLUS-29917_0A1B2C3D.pnach", "patch=0,EE,0,word,0\n");
  folders.Write("patches/0A1B2C3D_60fps.pnach",
                "[60 FPS]\ndescription=Doubles the frame rate\nauthor=someone\npatch=1,EE,0,word,0\n");
  folders.Write("cheats/SLUS-29917_0A1B2C3D.pnach", "[Money]\npatch=1,EE,0,word,0\n");
  const std::string result = RunInChild([] {
    std::string out;
    const auto rows = [&out](const std::vector<PatchInfo>& info, uint32_t count) {
      for (const PatchInfo& row : info)
        out += fmt::format("[{}|{}|{}|{}]", row.name, row.description, row.author,
                           row.place ? static_cast<int>(*row.place) : -1);
      out += fmt::format(" unlabelled={}\n", count);
    };
    uint32_t count = 99;
    const std::vector<PatchInfo> patches = GetPatchInfo("SLUS-29917", 0x0A1B2C3D, false, false, &count);
    rows(patches, count);
    const std::vector<PatchInfo> cheats = GetPatchInfo("SLUS-29917", 0x0A1B2C3D, true, false, &count);
    rows(cheats, count);
    std::filesystem::remove(EmuFolders::Patches + "/SLUS-29917_0A1B2C3D.pnach");
    rows(GetPatchInfo("SLUS-29917", 0x0A1B2C3D, false, false, nullptr), 0);
    return out;
  });
  EXPECT_EQ(result, "[60 FPS|Doubles the frame rate|someone|1] unlabelled=1\n"
                    "[Money|||1] unlabelled=0\n"
                    "[60 FPS|Doubles the frame rate|someone|1][Widescreen||zip fixture|1] unlabelled=0\n");
}
