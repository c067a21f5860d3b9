#include "GameListTestSupport.h"

#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"

#include <cstring>

using GameList::Region;

namespace {

TEST(GameListNames, RegionsParseByTheLongestPrefixAndNameThemselves)
{
  const struct
  {
    const char* text;
    Region region;
  } kCases[] = {
    {"PAL-SWI", Region::PAL_SWI}, {"PAL-SW", Region::PAL_SW},   {"PAL-S", Region::PAL_S},
    {"PAL-AF", Region::PAL_AF},   {"PAL-AU", Region::PAL_AU},   {"PAL-A", Region::PAL_A},
    {"NTSC-HK", Region::NTSC_HK}, {"NTSC-U", Region::NTSC_U},   {"PAL-FI", Region::PAL_FI},
    {"PAL-F", Region::PAL_F},     {"PAL-GR", Region::PAL_GR},   {"PAL-IN", Region::PAL_IN},
    {"PAL-PL", Region::PAL_PL},   {"PAL-P", Region::PAL_P},     {"PAL-SC", Region::PAL_SC},
    {"PAL-UK", Region::PAL_UK},   {"NTSC-U/C", Region::NTSC_U}, // a prefix is enough
    {"NTSC-H", Region::Other},    {"pal-e", Region::Other},     {"", Region::Other},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GameList::ParseRegion(c.text), c.region);
  }
  // Every region's name parses back to it.
  for (uint32_t r = 0; r < static_cast<uint32_t>(Region::Count); r++)
    EXPECT_EQ(GameList::ParseRegion(GameList::RegionName(static_cast<Region>(r), false)), static_cast<Region>(r));
}

TEST(GameListNames, CodesTypesAndRatingsHaveTheirTableNames)
{
  EXPECT_STREQ(GameList::RegionCode(Region::PAL_E), "eu");
  EXPECT_STREQ(GameList::RegionCode(Region::PAL_M), "eu");
  EXPECT_STREQ(GameList::RegionCode(Region::Other), "Other");
  EXPECT_STREQ(GameList::RegionCode(Region::PAL_SC), "scn");
  EXPECT_STREQ(GameList::RegionName(Region::NTSC_B, true), "NTSC-B");
  EXPECT_STREQ(GameList::EntryTypeDisplayName(GameList::EntryType::PS1Disc, false), "PS1 Disc");
  EXPECT_STREQ(GameList::EntryTypeDisplayName(GameList::EntryType::ELF, true), "ELF");
  EXPECT_STREQ(GameList::CompatibilityName(GameList::CompatibilityRating::Unknown, false), "Unknown");
  EXPECT_STREQ(GameList::CompatibilityName(GameList::CompatibilityRating::InGame, true), "In-Game");
  EXPECT_STREQ(GameList::CompatibilityName(static_cast<GameList::CompatibilityRating>(7), false), "");
  EXPECT_STREQ(GameList::RegionName(static_cast<Region>(30), false), "");
}

class GameListLookups : public GameListTest
{
public:
  void SetUp() override
  {
    GameListTest::SetUp();
    const GameList::ListLock lock = GameList::AcquireListLock();
    std::vector<GameList::Entry>& entries = GameList::Internal::Entries();
    for (const auto& [path, serial, crc, title] :
         {std::tuple{"/games/One.iso", "SLUS-00001", 0x11u, "One"}, std::tuple{"/games/[Disc 2] Two.iso", "SLUS-00002", 0x22u, "Two"},
          std::tuple{"/games/one.iso", "SLES-00003", 0x11u, "Lower"}})
    {
      GameList::Entry entry;
      entry.path = path;
      entry.serial = serial;
      entry.crc = crc;
      entry.title = title;
      entries.push_back(entry);
    }
  }
};

TEST_F(GameListLookups, LookupsFindTheFirstMatchInListOrder)
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  ASSERT_EQ(GameList::EntryCount(), 3u);
  EXPECT_EQ(GameList::EntryAt(2)->title, "Lower");
  EXPECT_EQ(GameList::EntryAt(3), nullptr);

  EXPECT_EQ(GameList::LookupByPath("/GAMES/one.ISO")->title, "One");
  EXPECT_EQ(GameList::LookupByPath("/games/One.iso "), nullptr);
  EXPECT_EQ(GameList::LookupByCRC(0x11)->title, "One");
  EXPECT_EQ(GameList::LookupByCRC(0x33), nullptr);
  EXPECT_EQ(GameList::LookupBySerialAndCRC("sles-00003", 0x11)->title, "Lower");
  EXPECT_EQ(GameList::LookupBySerialAndCRC("SLES-0000", 0x11), nullptr);
  EXPECT_EQ(GameList::LookupBySerialAndCRC("SLUS-00002", 0x11), nullptr);
}

TEST_F(GameListLookups, TitlesByPathTakeTheLockThemselves)
{
  EXPECT_EQ(GameList::TitleForPath("/games/[Disc 2] Two.iso"), "Two");
  EXPECT_EQ(GameList::TitleForPath("/games/Three.iso"), "");
  // The lock is recursive: a holder may ask as well.
  const GameList::ListLock lock = GameList::AcquireListLock();
  EXPECT_EQ(GameList::TitleForPath("/games/ONE.iso"), "One");
}

TEST(GameListNames, CustomPropertySectionsDoubleTheBracketsAsBraces)
{
  EXPECT_EQ(GameList::CustomPropertiesSection("/g/[Disc 2] Game [USA].iso"), "/g/{{Disc 2}} Game {{USA}}.iso");
  EXPECT_EQ(GameList::CustomPropertiesSection("/g/plain.iso"), "/g/plain.iso");
}

} // namespace
