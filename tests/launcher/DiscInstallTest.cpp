#include "LauncherTestSupport.h"
#include "launcher/DiscInstall.h"
#include "platform/posix/FileLock.h"
#include "platform/posix/FolderTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using launcher::extractDiscImage;
using launcher_test::fixture;
using launcher_test::quoted;
using launcher_test::readFile;
using launcher_test::shell;
using launcher_test::TempDir;
using launcher_test::treeOf;
using launcher_test::writeFile;

namespace {

struct ProgressCall {
  int percent;
  std::string path;
};

// Extracts the image with bsdtar, the reference, and reports whether diff finds the trees equal,
// the launcher's lock file aside.
bool sameAsBsdtar(const std::string& referenceImage, const std::filesystem::path& installed)
{
  const TempDir ref;
  return shell("bsdtar -xf " + quoted(fixture(referenceImage)) + " -C " + quoted(ref.path())) == 0 &&
         shell("diff -r -x .launcher.lock " + quoted(ref.path()) + " " + quoted(installed)) == 0;
}

TEST(DiscInstall, TheInstalledTreeEqualsWhatBsdtarExtracts)
{
  for (const char* image : {"good.iso", "good-mode1.bin", "good-mode2.bin", "many-files.iso"}) {
    SCOPED_TRACE(image);
    const TempDir dir;
    EXPECT_EQ(extractDiscImage(fixture(image), dir / "game", nullptr), "");
    EXPECT_TRUE(sameAsBsdtar(std::string(image) == "many-files.iso" ? image : "good.iso", dir / "game"));
  }
}

TEST(DiscInstall, ProgressClimbsToOneHundredAndEndsWithAnEmptyPath)
{
  const TempDir dir;
  std::vector<ProgressCall> calls;
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir.path(),
                             [&](int percent, const std::string& path) {
                               calls.push_back({percent, path});
                               return true;
                             }),
            "");
  ASSERT_FALSE(calls.empty());
  for (std::size_t i = 1; i < calls.size(); ++i)
    EXPECT_LE(calls[i - 1].percent, calls[i].percent);
  EXPECT_EQ(calls.back().percent, 100);
  EXPECT_EQ(calls.back().path, "");
  // The large file is copied in 1 MiB chunks, each reported.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const ProgressCall& c) { return c.path == "DATA/STAGE1/MAPS/FIELD.BIN"; }), 2);

  // Folders only: nothing to copy, one final call.
  calls.clear();
  EXPECT_EQ(extractDiscImage(fixture("folders-only.iso"), dir / "folders",
                             [&](int percent, const std::string& path) {
                               calls.push_back({percent, path});
                               return true;
                             }),
            "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].percent, 100);
  EXPECT_EQ(treeOf(dir / "folders"), (std::vector<std::string>{".launcher.lock", "A", "A/B", "C"}));
}

TEST(DiscInstall, ASecondRunCompletesAnInterruptedOne)
{
  const TempDir dir;
  // Stop after the first chunk of the large file: no part of it stands under its name, where a
  // later run would take a cut file of the right size for a whole one.
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir.path(),
                             [](int, const std::string& path) { return path != "DATA/STAGE1/MAPS/FIELD.BIN"; }),
            "Cancelled.");
  EXPECT_EQ(treeOf(dir / "DATA/STAGE1/MAPS"), std::vector<std::string>{});
  // What a run that was killed mid-file leaves: its temporary file.
  writeFile(dir / "DATA/STAGE1/MAPS/.FIELD.BIN.partial", std::string(1048576, 'x'));
  // A file of another size is rewritten from its start, not appended to.
  writeFile(dir / "SLUS_299.17", std::string(400000, 'x'));
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir.path(), nullptr), "");
  EXPECT_TRUE(sameAsBsdtar("good.iso", dir.path()));
}

TEST(DiscInstall, AnotherInstallIntoTheSameFolderIsRefused)
{
  const TempDir dir;
  std::filesystem::create_directories(dir / "game");
  const posix::UniqueFd game = posix::openFolder(dir / "game");
  posix::FileLock other;
  ASSERT_EQ(other.tryLock(game.get(), ".launcher.lock", posix::FileLock::Kind::Exclusive), posix::FileLock::Result::Taken);
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "game", nullptr),
            "Another launcher is setting the game up in this folder. Try again when it has finished.");
  EXPECT_EQ(treeOf(dir / "game"), std::vector<std::string>{".launcher.lock"});
  other.unlock();
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "game", nullptr), "");
}

TEST(DiscInstall, FilesOfTheRightSizeAreNotReadAgain)
{
  const TempDir dir;
  ASSERT_EQ(extractDiscImage(fixture("good.iso"), dir.path(), nullptr), "");
  // The cut image lacks the large file's data; with every file in place nothing needs reading.
  std::vector<std::string> paths;
  EXPECT_EQ(extractDiscImage(fixture("cut-in-data.iso"), dir.path(),
                             [&](int, const std::string& path) {
                               paths.push_back(path);
                               return true;
                             }),
            "");
  EXPECT_EQ(paths.size(), 10u);  // each of the nine files once, then the final call
  EXPECT_TRUE(sameAsBsdtar("good.iso", dir.path()));
}

TEST(DiscInstall, FailuresNameTheDiscPathOrTheOutputFile)
{
  const TempDir dir;
  EXPECT_EQ(extractDiscImage(fixture("cut-in-data.iso"), dir / "a", nullptr),
            "The disc image is damaged near DATA/STAGE1/MAPS/FIELD.BIN.");
  // A file where the folder belongs.
  std::filesystem::create_directories(dir / "b");
  writeFile(dir / "b" / "MODULE", "not a folder");
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "b", nullptr),
            "Could not write " + (dir / "b" / "MODULE/IOPRP300.IMG").string() + " (is there room on the drive?).");
  EXPECT_EQ(extractDiscImage(fixture("not-a-disc.txt"), dir / "c", nullptr),
            "This is not a disc image (no ISO 9660 volume found).");
}

TEST(DiscInstall, AWriteThatFailsSaysSoAndKeepsTheOldFile)
{
  const TempDir dir;
  ASSERT_EQ(extractDiscImage(fixture("good.iso"), dir.path(), nullptr), "");
  writeFile(dir / "DATA/STAGE1/MAPS/FIELD.BIN", "old field");
  {
    // The drive takes no file beyond 1,000,000 bytes; the 1,500,000-byte file cannot be written.
    const launcher_test::FileSizeLimit limit(1000000);
    EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir.path(), nullptr),
              "Could not write " + (dir / "DATA/STAGE1/MAPS/FIELD.BIN").string() + " (is there room on the drive?).");
  }
  EXPECT_EQ(readFile(dir / "DATA/STAGE1/MAPS/FIELD.BIN"), "old field");
  EXPECT_EQ(treeOf(dir / "DATA/STAGE1/MAPS"), std::vector<std::string>{"FIELD.BIN"});
}

TEST(DiscInstall, AFolderAtAFilesNameIsNotTakenForTheCopiedFile)
{
  // A disc file exactly as large as the file system reports an empty folder to be.
  const TempDir dir;
  std::filesystem::create_directories(dir / "game" / "F");
  struct stat folder {};
  ASSERT_EQ(::stat((dir / "game" / "F").c_str(), &folder), 0);
  std::filesystem::create_directories(dir / "root");
  writeFile(dir / "root" / "F", std::string(static_cast<std::size_t>(folder.st_size), 'x'));
  ASSERT_EQ(shell("genisoimage -quiet -o " + quoted(dir / "f.iso") + " " + quoted(dir / "root")), 0);
  EXPECT_EQ(extractDiscImage(dir / "f.iso", dir / "game", nullptr),
            "Could not write " + (dir / "game" / "F").string() + " (is there room on the drive?).");
}

TEST(DiscInstall, ACraftedImageWritesNothingOutsideTheGameFolder)
{
  const std::pair<const char*, const char*> cases[] = {
      {"crafted-dot-dot.iso", "The disc image's file table holds a name that is not allowed."},
      {"crafted-slash.iso", "The disc image's file table holds a name that is not allowed."},
      // A line break would forge the set-up's output lines, a "|" the page's install texts.
      {"crafted-line-break.iso", "The disc image's file table holds a name that is not allowed."},
      {"crafted-delete.iso", "The disc image's file table holds a name that is not allowed."},
      {"crafted-bar.iso", "The disc image's file table holds a name that is not allowed."},
      // The player's settings and the launcher's own folders are never installed over.
      {"crafted-settings.iso", "The disc image's file table holds a name that is not allowed."},
      {"crafted-captures.iso", "The disc image's file table holds a name that is not allowed."},
      {"crafted-manual.iso", "The disc image's file table holds a name that is not allowed."},
      // Shared extents would multiply the writes far beyond the image's size.
      {"crafted-overlap.iso", "The disc image's file table could not be read."},
      {"crafted-loop.iso", "The disc image's file table could not be read."},
      {"crafted-length.iso", "The disc image's file table could not be read."},
  };
  for (const auto& [image, message] : cases) {
    SCOPED_TRACE(image);
    const launcher_test::TimeBound bound(image, std::chrono::seconds(60));
    const TempDir dir;
    std::filesystem::create_directories(dir / "outer" / "game");
    EXPECT_EQ(extractDiscImage(fixture(image), dir / "outer" / "game", nullptr), message);
    EXPECT_EQ(treeOf(dir.path()), (std::vector<std::string>{"outer", "outer/game"}));
  }
}

TEST(DiscInstall, ALinkAtTheTargetNameIsNotFollowed)
{
  const TempDir dir;
  writeFile(dir / "victim", "keep");
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_symlink(dir / "victim", dir / "game" / "SLUS_299.17");
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "game", nullptr),
            "Could not write " + (dir / "game" / "SLUS_299.17").string() + " (is there room on the drive?).");
  EXPECT_EQ(readFile(dir / "victim"), "keep");
}

// A file is written under a temporary name first; a hard link planted there would lend the
// written bytes to the file outside it shares its data with.
TEST(DiscInstall, AHardLinkAtATemporaryNameLeadsNoWriteOutside)
{
  const TempDir dir;
  writeFile(dir / "victim", "keep");
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_hard_link(dir / "victim", dir / "game" / ".SLUS_299.17.partial");
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "game", nullptr), "");
  EXPECT_TRUE(readFile(dir / "victim") == "keep");
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "victim"), 1u);
  EXPECT_TRUE(sameAsBsdtar("good.iso", dir / "game"));
}

TEST(DiscInstall, ALinkedFolderInsideTheGameFolderLeadsNoWriteOutside)
{
  const TempDir dir;
  std::filesystem::create_directories(dir / "game");
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_directory_symlink("../outside", dir / "game" / "DATA");
  EXPECT_EQ(extractDiscImage(fixture("good.iso"), dir / "game", nullptr),
            "Could not write " + (dir / "game" / "DATA" / "EMPTY.DAT").string() + " (is there room on the drive?).");
  EXPECT_TRUE(treeOf(dir / "outside").empty());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "game" / "DATA"));
}

}  // namespace
