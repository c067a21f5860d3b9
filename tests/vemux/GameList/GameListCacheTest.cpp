#include "GameListTestSupport.h"

#include "common/LogRecorder.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListCache.h"
#include "vemux/GameList/GameListInternal.h"

#include <filesystem>

namespace {

const std::string kHeader = "magic=GLCE version=34";

GameList::Entry MakeEntry(const std::string& path, const std::string& serial)
{
  GameList::Entry entry;
  entry.path = path;
  entry.serial = serial;
  entry.title = "Title of " + path;
  entry.type = GameList::EntryType::PS1Disc;
  entry.region = GameList::Region::PAL_UK;
  entry.total_size = 0x123456789ull;
  entry.last_modified_time = -5;
  entry.crc = 0xDEADBEEF;
  entry.compatibility_rating = GameList::CompatibilityRating::Perfect;
  return entry;
}

std::string CacheLine(const GameList::Entry& e)
{
  return e.path + "\t" + e.serial + "\t" + e.title + "\t\t\t1\t29\t4886718345\t-5\tDEADBEEF\t6";
}

class GameListCache : public GameListTest
{
public:
  std::vector<std::string> CacheLines() const
  {
    const ToolResult read = RunScript("read-gamelist-cache.py", {Cache()});
    EXPECT_EQ(read.status, 0) << read.output;
    return SplitLines(read.output);
  }
};

TEST_F(GameListCache, RecordsFollowTheHeaderAndAValidFileIsAppendedTo)
{
  const GameList::Entry first = MakeEntry("/games/first.iso", "SLUS-00001");
  const GameList::Entry second = MakeEntry("/games/second.iso", "");
  ASSERT_TRUE(GameList::OpenCacheForWriting());
  EXPECT_EQ(std::filesystem::file_size(Cache()), 8u);
  ASSERT_TRUE(GameList::WriteEntryToCache(first));
  GameList::CloseCacheFile();

  LogRecorder log;
  ASSERT_TRUE(GameList::OpenCacheForWriting());
  ASSERT_TRUE(GameList::WriteEntryToCache(second));
  GameList::CloseCacheFile();
  EXPECT_EQ(CacheLines(), (std::vector<std::string>{kHeader, CacheLine(first), CacheLine(second)}));
  EXPECT_EQ(log.Text().find("Creating new game list cache file"), std::string::npos);
}

TEST_F(GameListCache, FilesOfAnotherVersionMagicOrLengthAreReplaced)
{
  const struct
  {
    const char* name;
    std::string bytes;
  } kCases[] = {
    {"version 33", std::string("GLCE\x21\0\0\0", 8) + "old records"},
    {"5 bytes", std::string("GLCE\x22", 5)},
    {"another magic", std::string("GLCF\x22\0\0\0", 8)},
    {"empty", ""},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    WriteBytes(Cache(), c.bytes);
    LogRecorder log;
    ASSERT_TRUE(GameList::OpenCacheForWriting());
    GameList::CloseCacheFile();
    EXPECT_EQ(CacheLines(), std::vector<std::string>{kHeader});
    EXPECT_NE(log.Text().find("Creating new game list cache file: '" + Cache() + "'"), std::string::npos);
  }
}

TEST_F(GameListCache, AFileThatCannotBeMadeNeverLosesTheList)
{
  const std::string game = (dir.path() / "game.iso").string();
  std::filesystem::copy_file(GameListFixture("ps2cd.iso"), game);
  ASSERT_TRUE(GameList::RescanPath(game));

  // A folder where the file should be: neither opened, made nor deleted.
  std::filesystem::remove(Cache());
  std::filesystem::create_directory(Cache());
  LogRecorder log;
  EXPECT_FALSE(GameList::OpenCacheForWriting());
  EXPECT_FALSE(GameList::WriteEntryToCache(MakeEntry("/x.iso", "S")));
  ASSERT_TRUE(GameList::RescanPath(game));
  ASSERT_TRUE(GameList::RescanPath(GameListFixture("ps1.iso")));
  const GameList::ListLock lock = GameList::AcquireListLock();
  ASSERT_EQ(GameList::EntryCount(), 2u);
  EXPECT_EQ(GameList::EntryAt(0)->path, game);
  EXPECT_EQ(GameList::EntryAt(1)->serial, "SLUS-00001");
}

} // namespace
