#include "GameListTestSupport.h"

#include "common/LogRecorder.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

using GameList::EntryType;
using GameList::Region;

namespace {

// The entry a rescan left for the path, copied out under the lock; type Invalid when there is none.
GameList::Entry Listed(const std::string& path)
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  const GameList::Entry* entry = GameList::LookupByPath(path.c_str());
  GameList::Entry copy;
  copy.type = EntryType::Invalid;
  return entry ? *entry : copy;
}

std::vector<std::string> ListedPaths()
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < GameList::EntryCount(); i++)
    paths.push_back(GameList::EntryAt(i)->path);
  return paths;
}

// The list's entries as the cache reader prints them.
std::vector<std::string> ListAsCacheLines()
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  std::vector<std::string> lines = {"magic=GLCE version=34"};
  for (uint32_t i = 0; i < GameList::EntryCount(); i++)
  {
    const GameList::Entry& e = *GameList::EntryAt(i);
    char crc[9];
    std::snprintf(crc, sizeof(crc), "%08X", e.crc);
    lines.push_back(e.path + "\t" + e.serial + "\t" + e.title + "\t" + e.title_sort + "\t" + e.title_en + "\t" +
                    std::to_string(static_cast<int>(e.type)) + "\t" + std::to_string(static_cast<int>(e.region)) +
                    "\t" + std::to_string(e.total_size) + "\t" + std::to_string(e.last_modified_time) + "\t" + crc +
                    "\t" + std::to_string(static_cast<int>(e.compatibility_rating)));
  }
  return lines;
}

std::string Upper(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

int64_t ModifiedTime(const std::string& path)
{
  const auto time = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

class GameListScan : public GameListTest
{
public:
  std::string Copy(const std::string& fixture, const std::string& name) const
  {
    const std::string path = (dir.path() / name).string();
    std::filesystem::copy_file(GameListFixture(fixture), path);
    return path;
  }

  std::vector<std::string> CacheLines() const
  {
    const ToolResult read = RunScript("read-gamelist-cache.py", {Cache()});
    EXPECT_EQ(read.status, 0) << read.output;
    return SplitLines(read.output);
  }
};

TEST_F(GameListScan, ImagesOfEveryFormatAndElfFilesGiveTheirEntries)
{
  const struct
  {
    const char* file;
    int32_t disc_type;
    EntryType type;
    const char* serial;
    Region region;
    const char* title;
    GameList::CompatibilityRating rating;
  } kCases[] = {
    {"ps2cd.iso", CdvdDiscPs2Cd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps2dvd.iso", CdvdDiscPs2Dvd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps2cd.chd", CdvdDiscPs2Cd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps2cd.cso", CdvdDiscPs2Cd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps2cd.zso", CdvdDiscPs2Cd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps2cd.iso.gz", CdvdDiscPs2Cd, EntryType::PS2Disc, "SLUS-29917", Region::NTSC_U, "Talvoro",
     GameList::CompatibilityRating::Playable},
    {"ps1.iso", CdvdDiscPs1Cd, EntryType::PS1Disc, "SLUS-00001", Region::PAL_SWI, "Talvoro Classic",
     GameList::CompatibilityRating::Menu},
    {"game.elf", 0, EntryType::ELF, "", Region::Other, "game", GameList::CompatibilityRating::Unknown},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.file);
    const std::string path = GameListFixture(c.file);
    ASSERT_TRUE(GameList::RescanPath(path));
    const GameList::Entry entry = Listed(path);
    const FixtureFacts facts = FixtureFactsOf(c.file);
    EXPECT_EQ(entry.type, c.type);
    EXPECT_EQ(entry.serial, c.serial);
    EXPECT_EQ(entry.region, c.region);
    EXPECT_EQ(entry.title, c.title);
    EXPECT_EQ(entry.compatibility_rating, c.rating);
    EXPECT_EQ(entry.total_size, facts.size);
    EXPECT_EQ(entry.crc, facts.crc);
    EXPECT_EQ(entry.last_modified_time, ModifiedTime(path));
    if (c.type != EntryType::ELF)
    {
      int32_t disc_type = -1;
      std::string serial;
      uint32_t crc = 0;
      ASSERT_TRUE(GameList::GetIsoSerialAndCRC(path, &disc_type, &serial, &crc));
      EXPECT_EQ(disc_type, c.disc_type);
    }
  }
  EXPECT_EQ(Listed(GameListFixture("ps2cd.iso")).title_sort, "Talvoro, The");
  EXPECT_EQ(Listed(GameListFixture("ps2cd.iso")).title_en, "Talvoro: The Journey");
}

TEST_F(GameListScan, FilesThatAreNoGameAddNothing)
{
  LogRecorder log;
  for (const char* file : {"video.iso", "damaged.iso"})
  {
    SCOPED_TRACE(file);
    EXPECT_TRUE(GameList::RescanPath(GameListFixture(file)));
  }
  EXPECT_TRUE(ListedPaths().empty());
  // The rescan rewrote the cache file from the list, which holds nothing.
  EXPECT_EQ(CacheLines(), std::vector<std::string>{"magic=GLCE version=34"});

  // A path that cannot be queried, and files that cannot be read as an image or an ELF.
  EXPECT_FALSE(GameList::RescanPath(Scratch("missing.iso") + ".gone"));
  EXPECT_FALSE(GameList::RescanPath(Scratch("tiny.elf", "ELF")));
  EXPECT_FALSE(GameList::RescanPath(Scratch("empty.chd", "")));
  EXPECT_TRUE(ListedPaths().empty());
  EXPECT_NE(log.Text().find("Failed to parse ELF '"), std::string::npos);
  EXPECT_NE(log.Text().find("(GameList::GetIsoSerialAndCRC) CDVD open of '" + Scratch("empty.chd", "") + "' failed: "),
            std::string::npos);
}

TEST_F(GameListScan, RescansMoveTheirEntryLastAndTheCacheFollowsTheList)
{
  const std::string a = Copy("ps2cd.iso", "a.iso");
  const std::string b = Copy("ps1.iso", "b.iso");
  const std::string c = Copy("game.elf", "C.ELF");
  for (const std::string& path : {a, b, c})
  {
    ASSERT_TRUE(GameList::RescanPath(path));
    EXPECT_EQ(CacheLines(), ListAsCacheLines());
  }
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{a, b, c}));
  // An upper-case ELF extension is an ELF, and its empty serial is stored as a count of 0.
  EXPECT_EQ(Listed(c).type, EntryType::ELF);
  EXPECT_EQ(Listed(c).title, "C");
  EXPECT_EQ(CacheLines()[3].substr(0, c.size() + 2), c + "\t\t");

  ASSERT_TRUE(GameList::RescanPath(a));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{b, c, a}));
  EXPECT_EQ(CacheLines(), ListAsCacheLines());

  // A path differing only in case is another file: both stay.
  const std::string upper = Copy("ps2cd.iso", "A.iso");
  ASSERT_TRUE(GameList::RescanPath(upper));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{b, c, a, upper}));

  // Exclusion by a prefix that ends inside a file name; an empty item excludes nothing.
  GameListTestBase().SetStringList("GameList", "ExcludedPaths", {"", (dir.path() / "A").string()});
  const std::string ab = Copy("ps2cd.iso", "AB.iso");
  EXPECT_FALSE(GameList::RescanPath(ab));
  EXPECT_FALSE(GameList::RescanPath(upper));
  EXPECT_TRUE(GameList::RescanPath(b));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{c, a, upper, b}));
  EXPECT_EQ(CacheLines(), ListAsCacheLines());
}

TEST_F(GameListScan, CustomPropertiesOverrideTitleAndRegionWithinRange)
{
  const std::string bracketed = Copy("ps2cd.iso", "[Disc 1] Game.iso");
  const std::string far = Copy("ps2cd.iso", "far.iso");
  const std::string below = Copy("ps2cd.iso", "below.iso");
  const std::string blank = Copy("ps2cd.iso", "blank.iso");
  WriteBytes(Settings("custom_properties.ini"),
             "[" + GameList::CustomPropertiesSection(bracketed) + "]\nTitle = Custom Title\nRegion = 0\n" + //
               "[" + far + "]\nRegion = 30\n" +                                                            //
               "[" + below + "]\nRegion = -1\n" +                                                          //
               "[" + blank + "]\nTitle =\n");
  const struct
  {
    std::string path;
    const char* title;
    Region region;
  } kCases[] = {
    {bracketed, "Custom Title", Region::NTSC_B},
    {far, "Talvoro", Region::NTSC_U},
    {below, "Talvoro", Region::NTSC_U},
    {blank, "", Region::NTSC_U},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(GameList::RescanPath(c.path));
    EXPECT_EQ(Listed(c.path).title, c.title);
    EXPECT_EQ(Listed(c.path).region, c.region);
  }
  EXPECT_EQ(GameList::TitleForPath(bracketed), "Custom Title");
}

TEST_F(GameListScan, AnElfTakesSerialRegionAndRatingOfTheDiscItsSettingsName)
{
  // The per-game settings of the ELF's CRC name the PS1 disc; the title stays the ELF's own.
  EmuFolders::GameSettings = dir.path().string();
  char name[16];
  std::snprintf(name, sizeof(name), "%08X.ini", FixtureFactsOf("game.elf").crc);
  WriteBytes(dir.path() / name, "[EmuCore]\nDiscPath = " + GameListFixture("ps1.iso") + "\n");
  ASSERT_TRUE(GameList::RescanPath(GameListFixture("game.elf")));
  const GameList::Entry entry = Listed(GameListFixture("game.elf"));
  EXPECT_EQ(entry.type, EntryType::ELF);
  EXPECT_EQ(entry.title, "game");
  EXPECT_EQ(entry.serial, "SLUS-00001");
  EXPECT_EQ(entry.region, Region::PAL_SWI);
  EXPECT_EQ(entry.compatibility_rating, GameList::CompatibilityRating::Menu);
  EXPECT_EQ(entry.crc, FixtureFactsOf("game.elf").crc);
  EmuFolders::GameSettings.clear();
}

TEST_F(GameListScan, SerialAndCrcComeFromTheListOrFromTheFile)
{
  const std::string listed = Copy("ps2cd.iso", "listed.iso");
  ASSERT_TRUE(GameList::RescanPath(listed));
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Internal::Entries().back().serial = "FROM-LIST";
  }
  std::string serial;
  uint32_t crc = 0;
  ASSERT_TRUE(GameList::GetSerialAndCRCForFilename(Upper(listed).c_str(), &serial, &crc));
  EXPECT_EQ(serial, "FROM-LIST");

  ASSERT_TRUE(GameList::GetSerialAndCRCForFilename(GameListFixture("ps2cd.cso").c_str(), &serial, &crc));
  EXPECT_EQ(serial, "SLUS-29917");
  EXPECT_EQ(crc, FixtureFactsOf("ps2cd.cso").crc);
  // No game disc: the fill succeeds all the same, with the disc's empty serial.
  EXPECT_TRUE(GameList::GetSerialAndCRCForFilename(GameListFixture("video.iso").c_str(), &serial, &crc));
  EXPECT_EQ(serial, "");
  EXPECT_FALSE(GameList::GetSerialAndCRCForFilename(Scratch("none.iso", "").c_str(), &serial, &crc));
}

TEST_F(GameListScan, IdentificationNeverTakesTheDriveFromAMachine)
{
  // A machine holds the CDVD system: the scan fails without touching the drive's source.
  ASSERT_TRUE(cdvdTryLockSystem(nullptr));
  cdvdSelectSource(CdvdSourceType::NoDisc);
  LogRecorder log;
  EXPECT_FALSE(GameList::RescanPath(GameListFixture("ps2cd.iso")));
  EXPECT_EQ(cdvdActiveSource, &noDiscSourceApi);
  cdvdUnlockSystem();
  EXPECT_NE(log.Text().find("(GameList::GetIsoSerialAndCRC) Cannot identify '" + GameListFixture("ps2cd.iso") + "'"),
            std::string::npos);

  // Free again: the image is identified, closed and the previous source is current again.
  EXPECT_TRUE(GameList::RescanPath(GameListFixture("ps2cd.iso")));
  EXPECT_EQ(cdvdActiveSource, &noDiscSourceApi);
  EXPECT_TRUE(cdvdTryLockSystem(nullptr));
  cdvdUnlockSystem();
}

} // namespace
