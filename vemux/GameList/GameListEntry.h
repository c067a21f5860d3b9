// One game of the game list: a disc image or ELF file with the identity its disc and the game
// database give it, its file's size and time, and its play time; with the names of its kind,
// region and compatibility rating.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace GameList {

enum class EntryType : uint32_t
{
  PS2Disc = 0,
  PS1Disc = 1,
  ELF = 2,
  Invalid = 3,
  Count = 4,
};

enum class Region : uint32_t
{
  NTSC_B = 0,
  NTSC_C = 1,
  NTSC_HK = 2,
  NTSC_J = 3,
  NTSC_K = 4,
  NTSC_T = 5,
  NTSC_U = 6,
  Other = 7,
  PAL_A = 8,
  PAL_AF = 9,
  PAL_AU = 10,
  PAL_BE = 11,
  PAL_E = 12,
  PAL_F = 13,
  PAL_FI = 14,
  PAL_G = 15,
  PAL_GR = 16,
  PAL_I = 17,
  PAL_IN = 18,
  PAL_M = 19,
  PAL_NL = 20,
  PAL_NO = 21,
  PAL_P = 22,
  PAL_PL = 23,
  PAL_R = 24,
  PAL_S = 25,
  PAL_SC = 26,
  PAL_SW = 27,
  PAL_SWI = 28,
  PAL_UK = 29,
  Count = 30,
};

enum class CompatibilityRating : uint32_t
{
  Unknown = 0,
  Nothing = 1,
  Intro = 2,
  Menu = 3,
  InGame = 4,
  Playable = 5,
  Perfect = 6,
  Count = 7,
};

struct Entry
{
  EntryType type = EntryType::PS2Disc;
  Region region = Region::Other;
  // The file's path as it was scanned: the entry's key in the list.
  std::string path;
  std::string serial;
  std::string title;
  std::string title_sort;
  std::string title_en;
  uint64_t total_size = 0;
  int64_t last_modified_time = 0; // Unix seconds
  int64_t last_played_time = 0;   // Unix seconds; 0 is never
  int64_t total_played_time = 0;  // seconds
  uint32_t crc = 0;
  CompatibilityRating compatibility_rating = CompatibilityRating::Unknown;
};

// The names, translated in the context "GameList" when asked; a value outside its table gives an
// empty text.
const char* EntryTypeDisplayName(EntryType type, bool translate);
const char* RegionName(Region region, bool translate);
// The short code a flag picture is named after; never translated.
const char* RegionCode(Region region);
const char* CompatibilityName(CompatibilityRating rating, bool translate);

// The region of a game database region text, by its longest matching prefix; Other when none.
Region ParseRegion(std::string_view text);

} // namespace GameList
