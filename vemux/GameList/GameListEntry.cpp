#include "vemux/GameList/GameListEntry.h"

#include "vemux/Host/Host.h"

#include <array>

namespace {

constexpr std::array<const char*, 4> kEntryTypeNames = {"PS2 Disc", "PS1 Disc", "ELF", "Invalid"};

struct RegionNames
{
  const char* name;
  const char* code;
};

constexpr std::array<RegionNames, 30> kRegions = {{
  {"NTSC-B", "br"},   {"NTSC-C", "cn"}, {"NTSC-HK", "hk"}, {"NTSC-J", "jp"},   {"NTSC-K", "kr"},
  {"NTSC-T", "tw"},   {"NTSC-U", "us"}, {"Other", "Other"}, {"PAL-A", "au"},   {"PAL-AF", "za"},
  {"PAL-AU", "at"},   {"PAL-BE", "be"}, {"PAL-E", "eu"},    {"PAL-F", "fr"},   {"PAL-FI", "fi"},
  {"PAL-G", "de"},    {"PAL-GR", "gr"}, {"PAL-I", "it"},    {"PAL-IN", "in"},  {"PAL-M", "eu"},
  {"PAL-NL", "nl"},   {"PAL-NO", "no"}, {"PAL-P", "pt"},    {"PAL-PL", "pl"},  {"PAL-R", "ru"},
  {"PAL-S", "es"},    {"PAL-SC", "scn"}, {"PAL-SW", "se"},  {"PAL-SWI", "ch"}, {"PAL-UK", "gb"},
}};

constexpr std::array<const char*, 7> kCompatibilityNames = {"Unknown", "Nothing", "Intro",  "Menu",
                                                            "In-Game", "Playable", "Perfect"};

// Longer prefixes stand before the shorter ones they begin with.
constexpr std::array<GameList::Region, 29> kRegionSearchOrder = {
  GameList::Region::NTSC_B,  GameList::Region::NTSC_C, GameList::Region::NTSC_HK, GameList::Region::NTSC_J,
  GameList::Region::NTSC_K,  GameList::Region::NTSC_T, GameList::Region::NTSC_U,  GameList::Region::PAL_AF,
  GameList::Region::PAL_AU,  GameList::Region::PAL_A,  GameList::Region::PAL_BE,  GameList::Region::PAL_E,
  GameList::Region::PAL_FI,  GameList::Region::PAL_F,  GameList::Region::PAL_GR,  GameList::Region::PAL_G,
  GameList::Region::PAL_IN,  GameList::Region::PAL_I,  GameList::Region::PAL_M,   GameList::Region::PAL_NL,
  GameList::Region::PAL_NO,  GameList::Region::PAL_PL, GameList::Region::PAL_P,   GameList::Region::PAL_R,
  GameList::Region::PAL_SC,  GameList::Region::PAL_SWI, GameList::Region::PAL_SW, GameList::Region::PAL_S,
  GameList::Region::PAL_UK,
};

const char* Named(const char* name, bool translate)
{
  return translate ? Host::LookupTranslationAsCString("GameList", name) : name;
}

} // namespace

const char* GameList::EntryTypeDisplayName(EntryType type, bool translate)
{
  const size_t index = static_cast<size_t>(type);
  return index < kEntryTypeNames.size() ? Named(kEntryTypeNames[index], translate) : "";
}

const char* GameList::RegionName(Region region, bool translate)
{
  const size_t index = static_cast<size_t>(region);
  return index < kRegions.size() ? Named(kRegions[index].name, translate) : "";
}

const char* GameList::RegionCode(Region region)
{
  const size_t index = static_cast<size_t>(region);
  return index < kRegions.size() ? kRegions[index].code : "";
}

const char* GameList::CompatibilityName(CompatibilityRating rating, bool translate)
{
  const size_t index = static_cast<size_t>(rating);
  return index < kCompatibilityNames.size() ? Named(kCompatibilityNames[index], translate) : "";
}

GameList::Region GameList::ParseRegion(std::string_view text)
{
  for (const Region region : kRegionSearchOrder)
  {
    const std::string_view prefix = kRegions[static_cast<size_t>(region)].name;
    if (text.substr(0, prefix.size()) == prefix)
      return region;
  }
  return Region::Other;
}
