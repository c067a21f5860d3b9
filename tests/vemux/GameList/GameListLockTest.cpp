#include "GameListTestSupport.h"

#include "HelperProcess.h"

#include "common/LogRecorder.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListCache.h"
#include "vemux/GameList/GameListPlayTime.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Another process holding the file open without sharing, until the holder goes away.
class OtherHolder
{
public:
  explicit OtherHolder(const std::string& path) : m_helper({"/usr/bin/python3", GameListScript("hold-lock.py"), path})
  {
    EXPECT_EQ(m_helper.ReadLine(), "held");
  }

private:
  HelperProcess m_helper;
};

using GameListFileLocks = GameListTest;

TEST_F(GameListFileLocks, ACacheFileHeldElsewhereIsNotOpenedAndTheListStays)
{
  const std::string game = (dir.path() / "game.iso").string();
  std::filesystem::copy_file(GameListFixture("ps2cd.iso"), game);
  {
    OtherHolder holder(Cache());
    EXPECT_FALSE(GameList::OpenCacheForWriting());
    LogRecorder log;
    ASSERT_TRUE(GameList::RescanPath(game));
    EXPECT_NE(log.Text().find("Failed to delete game list cache '" + Cache() + "'"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(Cache()), 0u);
  }
  const GameList::ListLock lock = GameList::AcquireListLock();
  ASSERT_EQ(GameList::EntryCount(), 1u);
  EXPECT_TRUE(GameList::OpenCacheForWriting());
}

TEST_F(GameListFileLocks, APlayTimeFileHeldForeverFailsTheUpdateAfterTheWait)
{
  GameList::Internal::SetPlayTimeLockWait(std::chrono::milliseconds(200));
  const std::string path = Settings("playtime.dat");
  WriteBytes(path, "SLUS-29917                       30                   1000                \n");
  {
    OtherHolder holder(path);
    LogRecorder log;
    const GameList::PlayedTimeEntry result = GameList::UpdatePlayedTimeFile(path, "SLUS-29917", 2000, 5);
    EXPECT_EQ(result.last_played_time, 2000);
    EXPECT_EQ(result.total_played_time, 5);
    EXPECT_TRUE(GameList::LoadPlayedTimeMap(path).empty());
    EXPECT_NE(log.Text().find("Failed to open '" + path + "' for update."), std::string::npos);
    EXPECT_NE(log.Text().find("Failed to open '" + path + "' for reading."), std::string::npos);
  }
  // Let go: both work again.
  EXPECT_EQ(GameList::UpdatePlayedTimeFile(path, "SLUS-29917", 2000, 5).total_played_time, 35);
  EXPECT_EQ(GameList::LoadPlayedTimeMap(path).at("SLUS-29917").total_played_time, 35);
  GameList::Internal::SetPlayTimeLockWait(std::chrono::seconds(5));
}

// Its own suite: the processes are forked, so no earlier test of the process may have started
// threads.
TEST(GameListPlayTimeProcesses, TwoProcessesAddingAtOnceLoseNoSecond)
{
  ScratchDir dir;
  const std::string path = dir.File("playtime.dat");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (pid_t& child : children)
  {
    child = fork();
    if (child == 0)
    {
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 1)
        _exit(2);
      for (int i = 0; i < 500; i++)
        GameList::UpdatePlayedTimeFile(path, "SLUS-29917", 1700000000 + i, 1);
      _exit(0);
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (const pid_t child : children)
  {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const ToolResult check = RunScript("check-playtime.py", {path});
  ASSERT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "SLUS-29917 1000 1700000499\n");
}

} // namespace
