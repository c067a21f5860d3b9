#include "common/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Lines from many threads reach the file whole, each exactly once.
TEST(LoggerThreads, FileLinesNeverInterleave)
{
  char dir[] = "/tmp/vemux-log-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/threads.log";
  Logger::EnableTimestamps(false);
  ASSERT_TRUE(Logger::SetFileSink(5, path));

  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
  {
    threads.emplace_back([t] {
      const std::string padding(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; i++)
        LogInfo("%d:%d:%s", t, i, padding.c_str());
    });
  }
  for (auto& thread : threads)
    thread.join();
  Logger::SetFileSink(0, {});
  Logger::EnableTimestamps(true);

  std::ifstream in(path);
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line))
  {
    int t = -1, i = -1;
    char tail[128] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d:%d:%127s", &t, &i, tail), 3) << line;
    EXPECT_EQ(std::string(tail), std::string(100, static_cast<char>('a' + t)));
    EXPECT_TRUE(seen.insert(line).second);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  std::system((std::string("rm -rf ") + dir).c_str());
}
