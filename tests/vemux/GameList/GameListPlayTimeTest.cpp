#include "GameListTestSupport.h"

#include "common/LogRecorder.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/GameList/GameListPlayTime.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

// A line as another writer of the file would lay it out.
std::string Line(const char* serial, const char* total, const char* last, const char* end = "\n")
{
  char text[160];
  std::snprintf(text, sizeof(text), "%-32s %-20s %-20s%s", serial, total, last, end);
  return text;
}

TEST(GameListPlayTimeLines, LinesParseOnlyWhole)
{
  const struct
  {
    const char* name;
    std::string line;
    bool ok;
    int64_t total;
    int64_t last;
  } kCases[] = {
    {"whole", Line("SLUS-29917", "3600", "1700000000"), true, 3600, 1700000000},
    {"leading digits", Line("S", "12ab", "7x"), true, 12, 7},
    {"largest signed", Line("S", "9223372036854775807", "1"), true, INT64_MAX, 1},
    {"2^63", Line("S", "9223372036854775808", "1"), false, 0, 0},
    {"above 2^64", Line("S", "1", "99999999999999999999"), false, 0, 0},
    {"no digit first", Line("S", "x1", "1"), false, 0, 0},
    {"negative", Line("S", "-1", "1"), false, 0, 0},
    {"blank number", Line("S", "", "1"), false, 0, 0},
    {"blank serial", Line("", "1", "1"), false, 0, 0},
    {"carriage return", Line("S", "1", "1", "\r\n"), false, 0, 0},
    {"no line feed", Line("S", "1", "1", " "), true, 1, 1},
    {"one short", Line("S", "1", "1", ""), false, 0, 0},
    {"serial too long", Line("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "1", "1"), false, 0, 0},
    {"empty", "", false, 0, 0},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    std::string serial;
    GameList::PlayedTimeEntry entry;
    EXPECT_EQ(GameList::ParsePlayedTimeLine(c.line.c_str(), &serial, &entry), c.ok);
    if (c.ok)
    {
      EXPECT_EQ(entry.total_played_time, c.total);
      EXPECT_EQ(entry.last_played_time, c.last);
    }
    else
    {
      EXPECT_NE(log.Text().find("(ParsePlayedTimeLine) Malformed line: '" + c.line + "'"), std::string::npos);
    }
  }
}

TEST(GameListPlayTimeLines, RandomLinesNeverReadOutsideThemselves)
{
  std::mt19937 random(117);
  std::uniform_int_distribution<int> length(0, 300);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> pick(0, 3);
  const std::string alphabet = " 0123456789\n\rSLUS-";
  ScratchDir dir;
  std::string file;
  for (int i = 0; i < 2000; i++)
  {
    std::string line(static_cast<size_t>(length(random)), ' ');
    for (char& c : line)
      c = pick(random) == 0 ? static_cast<char>(byte(random)) : alphabet[static_cast<size_t>(byte(random)) % alphabet.size()];
    std::string serial;
    GameList::PlayedTimeEntry entry;
    GameList::ParsePlayedTimeLine(line.c_str(), &serial, &entry);
    file += line;
  }
  WriteBytes(dir.File("playtime.dat"), file);
  GameList::LoadPlayedTimeMap(dir.File("playtime.dat"));
  GameList::UpdatePlayedTimeFile(dir.File("playtime.dat"), "SLUS-29917", 5, 5);
}

class GameListPlayTime : public GameListTest
{
public:
  std::string Checked(const std::string& path) const
  {
    const ToolResult check = RunScript("check-playtime.py", {path});
    EXPECT_EQ(check.status, 0) << check.output;
    return check.output;
  }
};

TEST_F(GameListPlayTime, UpdatesRewriteTheirLineInPlaceOrAppendOne)
{
  const std::string a10 = Line("SLUS-00001", "10", "50");
  const std::string b20 = Line("SLUS-00002", "20", "60");
  const struct
  {
    const char* name;
    std::string before; // "-" for no file
    const char* serial;
    int64_t last;
    int64_t seconds;
    int64_t result_total;
    const char* after; // as the Python checker prints it
  } kCases[] = {
    {"new file", "-", "SLUS-00003", 100, 30, 30, "SLUS-00003 30 100\n"},
    {"appended", a10, "SLUS-00003", 100, 30, 30, "SLUS-00001 10 50\nSLUS-00003 30 100\n"},
    {"added in place", a10 + b20, "SLUS-00002", 70, 5, 25, "SLUS-00001 10 50\nSLUS-00002 25 70\n"},
    {"0 clears", a10 + b20, "SLUS-00001", 0, 7, 0, "SLUS-00001 0 0\nSLUS-00002 20 60\n"},
    {"clearing an absent serial writes nothing", a10, "SLUS-00009", 0, 0, 0, "SLUS-00001 10 50\n"},
    {"the first of two lines changes", a10 + Line("SLUS-00001", "99", "99"), "SLUS-00001", 70, 1, 11,
     "SLUS-00001 11 70\nSLUS-00001 99 99\n"},
    {"a malformed line is not matched", Line("SLUS-00001", "9223372036854775808", "5") + b20, "SLUS-00002", 80, 1, 21,
     nullptr},
  };
  const std::string path = Settings("playtime.dat");
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (c.before != "-")
      WriteBytes(path, c.before);
    const GameList::PlayedTimeEntry result = GameList::UpdatePlayedTimeFile(path, c.serial, c.last, c.seconds);
    EXPECT_EQ(result.total_played_time, c.result_total);
    EXPECT_EQ(result.last_played_time, c.last);
    if (c.after)
      EXPECT_EQ(Checked(path), c.after);
    else
      EXPECT_EQ(ReadBytes(path), Line("SLUS-00001", "9223372036854775808", "5") + Line("SLUS-00002", "21", "80"));
  }
}

TEST_F(GameListPlayTime, LoadingSkipsWhatDoesNotParseAndKeepsTheFirstOfTwins)
{
  const std::string path = Settings("playtime.dat");
  EXPECT_TRUE(GameList::LoadPlayedTimeMap(path).empty());
  EXPECT_FALSE(std::filesystem::exists(path)) << "loading makes no file";

  WriteBytes(path, Line("SLUS-00001", "10", "50") + Line("SLUS-00001", "99", "99") + "garbage\n" +
                     Line("SLUS-00002", "9223372036854775808", "1") + Line("SLUS-00003", "3", "4"));
  LogRecorder log;
  const GameList::PlayedTimeMap map = GameList::LoadPlayedTimeMap(path);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("SLUS-00001").total_played_time, 10);
  EXPECT_EQ(map.at("SLUS-00003").last_played_time, 4);
  EXPECT_NE(log.Text().find("(LoadPlayedTimeMap) Duplicate entry: 'SLUS-00001'"), std::string::npos);

  // A file of CRLF lines holds no record; an update appends a proper line for the serial.
  const std::string crlf = Line("SLUS-00001", "10", "50", "\r\n");
  WriteBytes(path, crlf);
  EXPECT_TRUE(GameList::LoadPlayedTimeMap(path).empty());
  EXPECT_EQ(GameList::UpdatePlayedTimeFile(path, "SLUS-00001", 9, 3).total_played_time, 3);
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.substr(0, crlf.size()), crlf);
  WriteBytes(Settings("appended.dat"), bytes.substr(crlf.size()));
  EXPECT_EQ(Checked(Settings("appended.dat")), "SLUS-00001 3 9\n");
}

TEST_F(GameListPlayTime, SessionsReachTheFileAndEveryEntryOfTheSerial)
{
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    for (const char* serial : {"SLUS-29917", "SLUS-00001", "SLUS-29917"})
    {
      GameList::Entry entry;
      entry.serial = serial;
      GameList::Internal::Entries().push_back(entry);
    }
  }
  LogRecorder log;
  GameList::AccumulatePlayTime("SLUS-29917", 1000, 60);
  GameList::AccumulatePlayTime("SLUS-29917", 2000, 30);
  GameList::AccumulatePlayTime("", 2000, 30);
  EXPECT_NE(log.Text().find("Add 30 seconds play time to SLUS-29917 -> now 90"), std::string::npos);
  EXPECT_EQ(Checked(Settings("playtime.dat")), "SLUS-29917 90 2000\n");
  EXPECT_EQ(GameList::CachedPlayTime("SLUS-29917"), 90);
  EXPECT_EQ(GameList::CachedPlayTime("slus-29917"), 0);
  EXPECT_EQ(GameList::CachedPlayTime(""), 0);
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    EXPECT_EQ(GameList::EntryAt(2)->last_played_time, 2000);
    EXPECT_EQ(GameList::EntryAt(1)->total_played_time, 0);
  }

  GameList::ClearPlayTime("SLUS-29917");
  EXPECT_EQ(Checked(Settings("playtime.dat")), "SLUS-29917 0 0\n");
  const GameList::ListLock lock = GameList::AcquireListLock();
  EXPECT_EQ(GameList::EntryAt(0)->total_played_time, 0);
  EXPECT_EQ(GameList::EntryAt(2)->last_played_time, 0);
}

TEST_F(GameListPlayTime, RescansTakeThePlayTimeOfTheirSerial)
{
  WriteBytes(Settings("playtime.dat"), Line("SLUS-29917", "4000", "1700000000"));
  ASSERT_TRUE(GameList::RescanPath(GameListFixture("ps2cd.cso")));
  const GameList::ListLock lock = GameList::AcquireListLock();
  EXPECT_EQ(GameList::EntryAt(0)->total_played_time, 4000);
  EXPECT_EQ(GameList::EntryAt(0)->last_played_time, 1700000000);
}

} // namespace
