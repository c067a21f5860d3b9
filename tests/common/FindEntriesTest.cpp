#include "common/FileSystem.h"
#include "common/ProgressCallback.h"

#include "common/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// root/ a.bin B.BIN c.txt .hidden ro.bin sub/{d.bin deeper/e.bin} loop -> root
// ext -> ../outside (outside/x.bin)
class FindEntriesTest : public FileSystemFixture
{
protected:
  void SetUp() override
  {
    FileSystemFixture::SetUp();
    fs::create_directories(At("root/sub/deeper"));
    fs::create_directories(At("outside"));
    for (const char* name : {"root/a.bin", "root/B.BIN", "root/c.txt", "root/.hidden", "root/ro.bin", "root/sub/d.bin",
                             "root/sub/deeper/e.bin", "outside/x.bin"})
      Write(name, name);
    chmod(At("root/ro.bin").c_str(), 0444);
    fs::create_directory_symlink(At("root"), At("root/loop"));
    fs::create_directory_symlink("../outside", At("root/ext"));
    m_dir = At("root");
  }

  std::vector<std::string> Names(const char* pattern, uint32_t flags)
  {
    std::vector<FileSystem::FoundEntry> found;
    FileSystem::FindEntries(m_dir.c_str(), pattern, flags, &found);
    std::vector<std::string> names;
    for (const auto& entry : found)
      names.push_back(entry.name);
    return names;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> names)
  {
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_dir;
};

class CancelAtOnce : public NullProgressCallbacks
{
public:
  bool WasCancelRequested() const override { return true; }
};

} // namespace

TEST_F(FindEntriesTest, PatternsMatchWildcardsIgnoringCaseAndNamesExactly)
{
  using FileSystem::FindFiles, FileSystem::FindRelativePaths;
  struct Case { const char* pattern; std::vector<std::string> names; };
  const Case cases[] = {
    {"*.BIN", {"B.BIN", "a.bin", "ro.bin"}},
    {"?.bin", {"B.BIN", "a.bin"}},
    {"a.BIN", {}},
    {"a.bin", {"a.bin"}},
    {"*", {"B.BIN", "a.bin", "c.txt", "ro.bin"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Sorted(Names(c.pattern, FindFiles | FindRelativePaths)), c.names);
  }
  std::vector<FileSystem::FoundEntry> found;
  EXPECT_FALSE(FileSystem::FindEntries(m_dir.c_str(), "a.BIN", FindFiles, &found));
  EXPECT_FALSE(FileSystem::FindEntries("", "*", FindFiles, &found));
}

// Links are followed like directories, but a link back to an ancestor is listed and not entered
// again. find -L is the reference; it reports such a link as a loop instead of listing it.
TEST_F(FindEntriesTest, RecursiveSearchFollowsLinksAndStopsAtALoop)
{
  const uint32_t all = FileSystem::FindRecursive | FileSystem::FindRelativePaths | FileSystem::FindHiddenEntries |
                       FileSystem::FindDirectories | FileSystem::FindFiles;
  std::stringstream listing(Run("find -L root -mindepth 1 -printf '%P\\n' 2>/dev/null"));
  std::vector<std::string> expected;
  for (std::string line; std::getline(listing, line);)
    expected.push_back(line);
  ASSERT_FALSE(expected.empty());
  expected.push_back("loop");
  const std::vector<std::string> names = Names("*", all);
  EXPECT_EQ(Sorted(names), Sorted(expected));
  EXPECT_EQ(std::count(names.begin(), names.end(), "loop"), 1);
  EXPECT_NE(std::find(names.begin(), names.end(), "ext/x.bin"), names.end());

  // A directory's own entry follows what was found inside it.
  const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("sub/deeper/e.bin"), at("sub/deeper"));
  EXPECT_LT(at("sub/deeper"), at("sub"));

  // Hidden entries only on request; full paths unless relative ones are asked for.
  const std::vector<std::string> files = Names("*.bin", FileSystem::FindRecursive | FileSystem::FindFiles);
  EXPECT_EQ(Sorted(files), Sorted({m_dir + "/B.BIN", m_dir + "/a.bin", m_dir + "/ro.bin", m_dir + "/sub/d.bin",
                                   m_dir + "/sub/deeper/e.bin", m_dir + "/ext/x.bin"}));
  EXPECT_EQ(Names(".hidden", FileSystem::FindFiles).size(), 0u);
  EXPECT_EQ(Names(".hidden", FileSystem::FindFiles | FileSystem::FindHiddenEntries).size(), 1u);
}

TEST_F(FindEntriesTest, EntriesCarryFlagsAndSortDirectoriesFirst)
{
  std::vector<FileSystem::FoundEntry> found;
  ASSERT_TRUE(FileSystem::FindEntries(m_dir.c_str(), "*",
                                      FileSystem::FindDirectories | FileSystem::FindFiles | FileSystem::FindRelativePaths |
                                        FileSystem::FindSortResults,
                                      &found));
  std::vector<std::string> names;
  for (const auto& entry : found)
    names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ext", "loop", "sub", "a.bin", "B.BIN", "c.txt", "ro.bin"}));
  for (const auto& entry : found)
  {
    SCOPED_TRACE(entry.name);
    const bool directory = entry.name == "ext" || entry.name == "loop" || entry.name == "sub";
    EXPECT_EQ(entry.flags, (directory ? 1u : 0u) | (entry.name == "ro.bin" ? 2u : 0u));
    struct stat st;
    ASSERT_EQ(stat((m_dir + "/" + entry.name).c_str(), &st), 0);
    EXPECT_EQ(entry.last_write_time, st.st_mtime);
    if (!directory)
    {
      EXPECT_EQ(entry.size, st.st_size);
    }
  }

  // Results are kept on request, and cleared otherwise.
  FileSystem::FindEntries(m_dir.c_str(), "c.txt", FileSystem::FindFiles | FileSystem::FindKeepResults, &found);
  EXPECT_EQ(found.size(), 8u);
  FileSystem::FindEntries(m_dir.c_str(), "c.txt", FileSystem::FindFiles, &found);
  EXPECT_EQ(found.size(), 1u);

  CancelAtOnce cancel;
  EXPECT_FALSE(FileSystem::FindEntries(m_dir.c_str(), "*", FileSystem::FindFiles, &found, &cancel));
  EXPECT_TRUE(found.empty());
}
