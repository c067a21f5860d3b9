// Game patches and cheats: the ".pnach" text format and its parser, where the texts come from
// (the Patches and Cheats folders, the built-in "patches.zip" of the resources folder, the game
// database entry), the lists loaded for the running game, and the listing the UI shows.
#pragma once

#include "vemux/VM/Files/DynamicPatch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class GSInterlaceMode : uint8_t;
struct zip;

namespace Patch {

enum class PatchPlace : uint8_t
{
  OnBoot,
  Continuously,
  OnBootAndContinuously,
  OnBootAndWhenEnabled,
};

enum class PatchCpu : uint8_t
{
  EE,
  IOP,
};

enum class PatchDataType : uint8_t
{
  Byte,
  Short,
  Word,
  Double,
  Extended,
  BEShort,
  BEWord,
  BEDouble,
  Bytes,
};

// The names commands are written and printed with, indexed by the values above.
extern const char* const kPatchPlaceNames[4];
extern const char* const kPatchCpuNames[2];
extern const char* const kPatchDataTypeNames[9];

struct PatchCommand
{
  PatchPlace place;
  PatchCpu cpu;
  PatchDataType type;
  uint32_t address;
  // As written, narrowed to the operand when applied; for Bytes the byte count.
  uint64_t data;
  // Only for Bytes.
  std::unique_ptr<uint8_t[]> bytes;
};

struct PatchGroup
{
  // Empty for the commands before the first header of a text.
  std::string name;
  std::optional<float> override_aspect_ratio;
  std::optional<GSInterlaceMode> override_interlace_mode;
  std::vector<PatchCommand> commands;
  std::vector<DynamicPatch> dynamic_patches;
};

// One row of the UI's listing.
struct PatchInfo
{
  std::string name;
  std::string description;
  std::string author;
  std::optional<PatchPlace> place;
};

// The lists loaded for the running game, and the CRC they were loaded for (0 when none).
extern std::vector<PatchGroup> s_gamedb_patches;
extern std::vector<PatchGroup> s_game_patches;
extern std::vector<PatchGroup> s_cheat_patches;
extern std::vector<DynamicPatch> s_gamedb_dynamic_patches;
extern uint32_t s_patches_crc;

// Parses a text into the list and returns how many groups the list gained. Bad lines are
// reported and left out.
uint32_t LoadPatchesFromString(std::vector<PatchGroup>& groups, const std::string& text);
// Whether a "patch" line stands before the first group header.
bool ContainsUnlabeledPatch(const std::string& text);
// The listing rows of a text; `unlabelled_count` (may be null) counts the "patch" lines before
// the first header.
void ExtractPatchInfo(std::vector<PatchInfo>* destination, uint32_t* unlabelled_count, const std::string& text);

// Patch (or cheat) files for the game, as full paths: "<serial>_<CRC>*.pnach" (every CRC with
// `all_crcs`), then "<CRC>*.pnach".
std::vector<std::string> FindPatchFiles(std::string_view serial, uint32_t crc, bool cheats, bool all_crcs);

// The built-in archive, opened read-only on first need and closed at exit; a failed open is
// reported and tried again on the next need.
bool OpenPatchesZip();
// The entry, found ignoring case, read whole.
std::optional<std::string> ReadZipEntryToString(zip* archive, const char* name);
// Parses a game patch text into the game's list and logs how many groups it gave.
void LoadGamePatchText(std::string_view source, const std::string& text);

// Fills the game-database, game and cheat lists for the game: again when `reload_files` is set or
// the CRC changed.
void LoadPatchLists(std::string_view serial, uint32_t crc, bool reload_files);
// The listing of the game's patch or cheat files (and of its built-in patches).
std::vector<PatchInfo> GetPatchInfo(std::string_view serial, uint32_t crc, bool cheats, bool show_all_crcs,
                                    uint32_t* unlabelled_count);

} // namespace Patch
