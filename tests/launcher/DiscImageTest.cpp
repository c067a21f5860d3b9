#include "LauncherTestSupport.h"
#include "launcher/DiscCheck.h"
#include "launcher/DiscImage.h"
#include "launcher/DiscInstall.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using launcher::DiscEntry;
using launcher::DiscImage;
using launcher_test::fixture;

namespace {

std::vector<DiscEntry> listing(const std::string& image, std::string* error = nullptr)
{
  DiscImage disc;
  std::string message;
  std::vector<DiscEntry> entries;
  EXPECT_TRUE(disc.open(fixture(image), &message)) << message;
  const bool listed = disc.listFiles(&entries, &message);
  if (error)
    *error = message;
  else
    EXPECT_TRUE(listed) << message;
  return entries;
}

// The tree as bsdtar lists it, without its "." entry.
std::vector<std::string> bsdtarTree(const std::string& image)
{
  const launcher_test::TempDir dir;
  EXPECT_EQ(launcher_test::shell("bsdtar -tf " + launcher_test::quoted(fixture(image)) + " > " +
                                 launcher_test::quoted(dir / "list")),
            0);
  std::vector<std::string> tree = launcher_test::splitLines(launcher_test::readFile(dir / "list"));
  std::erase(tree, ".");
  std::sort(tree.begin(), tree.end());
  return tree;
}

std::vector<std::string> sortedPaths(const std::vector<DiscEntry>& entries)
{
  std::vector<std::string> paths;
  for (const DiscEntry& entry : entries)
    paths.push_back(entry.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(DiscImage, ListsTheTreeBsdtarSeesWithEachFolderBeforeItsContents)
{
  for (const char* image : {"good.iso", "many-files.iso"}) {
    SCOPED_TRACE(image);
    const std::vector<DiscEntry> entries = listing(image);
    EXPECT_EQ(sortedPaths(entries), bsdtarTree(image));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t slash = entries[i].path.rfind('/');
      if (slash == std::string::npos)
        continue;
      const std::string parent = entries[i].path.substr(0, slash);
      // An entry's folder comes before it.
      const auto found = std::find_if(entries.begin(), entries.begin() + i,
                                      [&](const DiscEntry& e) { return e.path == parent && e.isDirectory; });
      EXPECT_NE(found, entries.begin() + i) << entries[i].path;
    }
  }
}

TEST(DiscImage, EverySectorLayoutReadsTheSameDisc)
{
  const std::vector<DiscEntry> plain = listing("good.iso");
  const std::pair<const char*, std::uint32_t> layouts[] = {{"good-mode1.bin", 16}, {"good-mode2.bin", 24}};
  for (const auto& [image, offset] : layouts) {
    SCOPED_TRACE(image);
    DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open(fixture(image), &error));
    EXPECT_EQ(disc.sectorSize(), 2352u);
    EXPECT_EQ(disc.dataOffset(), offset);
    const std::vector<DiscEntry> raw = listing(image);
    ASSERT_EQ(raw.size(), plain.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      EXPECT_EQ(raw[i].path, plain[i].path);
      EXPECT_EQ(raw[i].extent, plain[i].extent);
      EXPECT_EQ(raw[i].size, plain[i].size);
      EXPECT_EQ(raw[i].isDirectory, plain[i].isDirectory);
    }
  }
}

TEST(DiscImage, ReadsNoDeeperThanSixteenFolders)
{
  const launcher_test::TimeBound bound("listing deep.iso", std::chrono::seconds(60));
  const std::vector<DiscEntry> entries = listing("deep.iso");
  std::string level17 = "D1";
  for (int i = 2; i <= 17; ++i)
    level17 += "/D" + std::to_string(i);
  EXPECT_NE(std::find_if(entries.begin(), entries.end(), [&](const DiscEntry& e) { return e.path == level17; }),
            entries.end());
  for (const DiscEntry& entry : entries)
    EXPECT_FALSE(entry.path.starts_with(level17 + "/")) << entry.path;
}

TEST(DiscImage, ReadsAFileHeadUpToTheLimit)
{
  DiscImage disc;
  std::string error;
  ASSERT_TRUE(disc.open(fixture("good-mode2.bin"), &error));
  std::vector<DiscEntry> entries;
  ASSERT_TRUE(disc.listFiles(&entries, &error));
  const auto boot = std::find_if(entries.begin(), entries.end(), [](const DiscEntry& e) { return e.path == "SLUS_299.17"; });
  ASSERT_NE(boot, entries.end());
  const launcher_test::TempDir dir;
  ASSERT_EQ(launcher_test::shell("bsdtar -xf " + launcher_test::quoted(fixture("good.iso")) + " -C " +
                                 launcher_test::quoted(dir.path()) + " SLUS_299.17"),
            0);
  const std::string reference = launcher_test::readFile(dir / "SLUS_299.17");
  EXPECT_EQ(launcher::readFileHead(disc, *boot, 5000), reference.substr(0, 5000));
  EXPECT_EQ(launcher::readFileHead(disc, *boot, 4096), reference.substr(0, 4096));
}

struct CheckCase {
  const char* image;
  bool ok;
  const char* message;
  const char* serial;
};

const CheckCase kCheckCases[] = {
    {"good.iso", true, "Talvoro (USA), SLUS_299.17. Ready to set up.", "SLUS_299.17"},
    {"good-mode1.bin", true, "Talvoro (USA), SLUS_299.17. Ready to set up.", "SLUS_299.17"},
    {"good-mode2.bin", true, "Talvoro (USA), SLUS_299.17. Ready to set up.", "SLUS_299.17"},
    {"lower-case.iso", true, "Talvoro (USA), SLUS_299.17. Ready to set up.", "SLUS_299.17"},
    {"deep.iso", true, "Talvoro (USA), SLUS_299.17. Ready to set up.", "SLUS_299.17"},
    {"wrong-serial.iso", false,
     "This is a different game (SLES_512.34). This launcher needs Talvoro (USA), SLUS_299.17.", "SLES_512.34"},
    {"no-backslash.iso", false,
     "This is a different game ( SLUS_299.17). This launcher needs Talvoro (USA), SLUS_299.17.", " SLUS_299.17"},
    {"no-system-cnf.iso", false, "This disc image has no PlayStation 2 boot file (SYSTEM.CNF).", ""},
    {"nested-system-cnf.iso", false, "This disc image has no PlayStation 2 boot file (SYSTEM.CNF).", ""},
    {"unterminated.iso", false, "This disc image has no PlayStation 2 boot file (SYSTEM.CNF).", ""},
    {"cut-after-descriptor.iso", false, "The disc image's file table could not be read.", ""},
    {"too-short.iso", false, "This is not a disc image (no ISO 9660 volume found).", ""},
    {"not-a-disc.txt", false, "This is not a disc image (no ISO 9660 volume found).", ""},
    {"missing.iso", false, "The file could not be opened.", ""},
    {"crafted-dot-dot.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-slash.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-line-break.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-delete.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-bar.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-settings.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-captures.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-manual.iso", false, "The disc image's file table holds a name that is not allowed.", ""},
    {"crafted-overlap.iso", false, "The disc image's file table could not be read.", ""},
    {"crafted-loop.iso", false, "The disc image's file table could not be read.", ""},
    {"crafted-length.iso", false, "The disc image's file table could not be read.", ""},
};

TEST(DiscCheck, TellsTheRightGameFromEverythingElse)
{
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.image);
    // A crafted image may aim at endless work; each one gets a bound.
    const launcher_test::TimeBound bound(c.image, std::chrono::seconds(60));
    const launcher::DiscCheck check = launcher::checkDiscImage(fixture(c.image), "SLUS_299.17");
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.serial, c.serial);
  }
}

TEST(DiscCheck, AnImageThatIsNoFileIsRefusedAtOnce)
{
  const launcher_test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.iso").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.iso");
  const launcher_test::TimeBound bound("checking images that are no files");
  // A FIFO would wait for a writer in the open; a folder or a character device is no image.
  for (const std::filesystem::path& image : {dir / "pipe.iso", dir / "folder.iso", std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(image);
    EXPECT_EQ(launcher::checkDiscImage(image, "SLUS_299.17").message, "The file could not be opened.");
    EXPECT_EQ(launcher::extractDiscImage(image, dir / "game", nullptr), "The file could not be opened.");
  }
}

}  // namespace
