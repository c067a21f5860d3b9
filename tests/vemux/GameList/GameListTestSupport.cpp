#include "GameListTestSupport.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListCache.h"
#include "vemux/GameList/GameListInternal.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string GameListFixture(const std::string& name)
{
  return std::string(GAMELIST_FIXTURES_DIR) + "/" + name;
}

std::string GameListScript(const std::string& name)
{
  return std::string(GAMELIST_SCRIPTS_DIR) + "/" + name;
}

FixtureFacts FixtureFactsOf(const std::string& name)
{
  std::ifstream in(GameListFixture("expected.txt"));
  std::string file;
  uint64_t size;
  std::string crc;
  while (in >> file >> size >> crc)
  {
    if (file == name)
      return {size, static_cast<uint32_t>(std::stoul(crc, nullptr, 16))};
  }
  ADD_FAILURE() << "no facts for " << name;
  return {};
}

ToolResult RunScript(const std::string& script, const std::vector<std::string>& arguments)
{
  std::string command = "/usr/bin/python3 '" + GameListScript(script) + "'";
  for (const std::string& argument : arguments)
    command += " '" + argument + "'";
  return RunTool(command);
}

std::vector<std::string> SplitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

MemorySettingsInterface& GameListTestBase()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    // The database is read once per process.
    EmuFolders::Resources = GAMELIST_FIXTURES_DIR;
    return true;
  }();
  (void)installed;
  return base;
}

void GameListTest::SetUp()
{
  GameListTestBase().Clear();
  // Gzip images keep their access index in the data root.
  GameListTestBase().SetStringValue("EmuCore", "GzipIsoIndexTemplate", "index-$(f).pindex");
  EmuFolders::DataRoot = dir.path().string();
  for (auto [folder, name] : {std::pair{&EmuFolders::Settings, "inis"}, std::pair{&EmuFolders::Cache, "cache"},
                              std::pair{&EmuFolders::Covers, "covers"}})
  {
    *folder = (dir.path() / name).string();
    std::filesystem::create_directory(*folder);
  }
  const GameList::ListLock lock = GameList::AcquireListLock();
  GameList::Internal::Entries().clear();
}

void GameListTest::TearDown()
{
  GameList::CloseCacheFile();
  const GameList::ListLock lock = GameList::AcquireListLock();
  GameList::Internal::Entries().clear();
  GameListTestBase().Clear();
}

std::string GameListTest::Settings(const char* name) const
{
  return (dir.path() / "inis" / name).string();
}

std::string GameListTest::Cache() const
{
  return (dir.path() / "cache" / "gamelist.cache").string();
}

std::string GameListTest::Covers(const char* name) const
{
  return (dir.path() / "covers" / name).string();
}

std::string GameListTest::Scratch(const std::string& name, const std::string& bytes) const
{
  const std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}
