#include "GameListTestSupport.h"

#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListPlayTime.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using GameListThreads = GameListTest;

// The interface's thread rescans while another thread reads the list under its lock and the CPU
// thread books sessions and asks for titles.
TEST_F(GameListThreads, RescansReadersAndSessionsShareTheList)
{
  std::vector<std::string> games;
  for (int i = 0; i < 4; i++)
  {
    games.push_back((dir.path() / ("game" + std::to_string(i) + ".iso")).string());
    std::filesystem::copy_file(GameListFixture("ps2cd.iso"), games.back());
  }
  std::atomic<bool> done{false};
  int64_t booked = 0;
  std::string title;
  std::thread rescans([&] {
    for (int round = 0; round < 3; round++)
    {
      for (const std::string& game : games)
        EXPECT_TRUE(GameList::RescanPath(game));
    }
    done = true;
  });
  std::thread sessions([&] {
    while (!done)
    {
      GameList::AccumulatePlayTime("SLUS-29917", 1700000000, 1);
      booked++;
      title = GameList::TitleForPath(games[0]);
    }
  });
  size_t seen = 0;
  while (!done)
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    for (uint32_t i = 0; i < GameList::EntryCount(); i++)
      seen += GameList::EntryAt(i)->title.size() + static_cast<size_t>(GameList::EntryAt(i)->total_played_time);
  }
  rescans.join();
  sessions.join();
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(title, "Talvoro");
  const GameList::ListLock lock = GameList::AcquireListLock();
  EXPECT_EQ(GameList::EntryCount(), 4u);
  EXPECT_EQ(GameList::LoadPlayedTimeMap(Settings("playtime.dat")).at("SLUS-29917").total_played_time, booked);
}

} // namespace
