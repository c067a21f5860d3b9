// The memory cards in the memory-card folder: listing them, looking one up by name and creating
// new ones. A file card is a file of one of the known sizes; a folder card is a folder holding the
// superblock file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MemoryCardType : uint32_t
{
  Empty = 0,
  File = 1,
  Folder = 2,
};

enum class MemoryCardFileType : uint32_t
{
  Unknown = 0,
  PS2_8MB = 1,
  PS2_16MB = 2,
  PS2_32MB = 3,
  PS2_64MB = 4,
  PS1 = 5,
};

struct MemoryCardEntry
{
  std::string name;
  std::string path;
  int64_t modified_time = 0;
  MemoryCardType type = MemoryCardType::Empty;
  MemoryCardFileType file_type = MemoryCardFileType::Unknown;
  uint64_t size = 0;
  bool formatted = false;
};

// The file a folder card keeps its superblock in.
inline constexpr const char* kFolderCardSuperblockName = "_vemux_superblock";

// "Unknown", "PS2 (8MB)", "PS2 (16MB)", "PS2 (32MB)", "PS2 (64MB)", "PS1" (untranslated).
const char* MemoryCardFileTypeName(MemoryCardFileType type);
// The size a new file card of the type has; 0 for Unknown.
uint64_t MemoryCardFileTypeSize(MemoryCardFileType type);

// The cards of the memory-card folder sorted by name (byte order). Unless `include_in_use`, the
// names the eight slots of the running configuration use are left out. An unreadable folder lists
// nothing.
std::vector<MemoryCardEntry> ListMemoryCards(bool include_in_use);
std::optional<MemoryCardEntry> GetMemoryCardInfo(const std::string& name);
// Creates the card in the memory-card folder: a file filled with 0xFF, or a folder with an empty
// superblock. Never replaces anything; a failure is reported to the user ("Memory Card Creation
// Failed") and leaves nothing behind.
bool CreateMemoryCard(const std::string& name, MemoryCardType type, MemoryCardFileType file_type);
