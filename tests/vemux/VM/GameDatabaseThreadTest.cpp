// The first lookups of eight threads at once: one of them loads the database, the others wait for
// that load and then find the same records. This process looks the database up nowhere else.
#include "VmFilesTestSupport.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/VM/Files/GameDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(GameDatabaseThreads, ConcurrentFirstLookupsLoadOnce)
{
  EmuFolders::Resources = VmFixture("gamedb");
  LogCapture log;
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  const GameDatabase::TitleEntry* found[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
  {
    threads.emplace_back([&, i] {
      ready++;
      while (ready.load() < kThreads)
        std::this_thread::yield();
      found[i] = GameDatabase::FindTitle(i % 2 ? "SCUS-71750" : "scus-71750");
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_NE(found[0], nullptr);
  for (const GameDatabase::TitleEntry* entry : found)
    EXPECT_EQ(entry, found[0]);
  EXPECT_EQ(CountLines(log, "GameDB: Has not been initialized yet, initializing..."), 1u);
  EXPECT_EQ(CountLines(log, " games on record (loaded in "), 1u);
}
