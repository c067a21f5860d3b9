#include "vemux/SIO/MemoryCards.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "platform/posix/ImageFile.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr const char* kCreationFailedTitle = "Memory Card Creation Failed";

bool HasCardExtension(std::string_view name)
{
  if (name.size() <= 3)
    return false;
  for (const std::string_view extension : {".ps2", ".mcr", ".mcd", ".bin", ".mc2"})
  {
    if (name.ends_with(extension))
      return true;
  }
  return false;
}

MemoryCardFileType FileTypeForSize(int64_t size)
{
  switch (size)
  {
    case 8650752:
    case 8388608:
      return MemoryCardFileType::PS2_8MB;
    case 17301504:
    case 16777216:
      return MemoryCardFileType::PS2_16MB;
    case 34603008:
    case 33554432:
      return MemoryCardFileType::PS2_32MB;
    case 69206016:
    case 67108864:
      return MemoryCardFileType::PS2_64MB;
    case 131072:
      return MemoryCardFileType::PS1;
    default:
      return MemoryCardFileType::Unknown;
  }
}

bool StartsFormatted(const std::string& path)
{
  constexpr std::string_view kPS2Format = "Sony PS2 Memory Card Format";
  posix::ImageFile file;
  if (!file.open(path))
    return false;
  std::array<char, kPS2Format.size()> head{};
  if (file.readAt(0, head.data(), head.size()) && std::string_view(head.data(), head.size()) == kPS2Format)
    return true;
  return file.readAt(0, head.data(), 2) && head[0] == 'M' && head[1] == 'C';
}

// The card an entry of the folder is, when it is one.
std::optional<MemoryCardEntry> CardFromEntry(const std::string& name, const FileSystem::FoundEntry& found)
{
  if (!HasCardExtension(name))
    return std::nullopt;
  MemoryCardEntry card;
  card.name = name;
  card.path = Path::Join(EmuFolders::MemoryCards, name);
  card.modified_time = found.last_write_time;
  if (found.flags & FileSystem::PathIsDirectory)
  {
    if (!FileSystem::IsRegularFile(Path::Join(card.path, kFolderCardSuperblockName).c_str()))
      return std::nullopt;
    card.type = MemoryCardType::Folder;
    return card;
  }
  if (found.size < 131072)
    return std::nullopt;
  card.type = MemoryCardType::File;
  card.size = static_cast<uint64_t>(found.size);
  card.file_type = FileTypeForSize(found.size);
  card.formatted = StartsFormatted(card.path);
  return card;
}

std::vector<FileSystem::FoundEntry> FolderEntries(const char* pattern)
{
  std::vector<FileSystem::FoundEntry> entries;
  FileSystem::FindEntries(EmuFolders::MemoryCards.c_str(), pattern,
                          FileSystem::FindFiles | FileSystem::FindDirectories | FileSystem::FindHiddenEntries |
                            FileSystem::FindRelativePaths,
                          &entries);
  return entries;
}

bool InUse(const std::string& name)
{
  return std::any_of(std::begin(g_emulator_config.MemoryCards), std::end(g_emulator_config.MemoryCards),
                     [&name](const auto& slot) { return slot.Filename == name; });
}

bool Fail(const std::string& message)
{
  Host::ReportErrorAsync(kCreationFailedTitle, message);
  return false;
}

std::string ErrnoText(int error)
{
  return std::strerror(error);
}

// Fills a hidden file beside the card with 0xFF and links it in under the card's name only when
// every byte is on the disk, so a full or failing disk leaves no short card behind.
bool CreateFileCard(const std::string& name, const std::string& path, uint64_t size)
{
  const std::string temporary = Path::Join(EmuFolders::MemoryCards, fmt::format(".{}.creating", name));
  // Only an earlier creation that was cut short leaves a file of that name.
  FileSystem::DeleteFileAt(temporary.c_str(), nullptr);
  posix::ImageFile file;
  if (!file.create(temporary))
    return Fail(fmt::format("Failed to create memory card file '{}': {}", path, ErrnoText(errno)));
  static const std::vector<char> kFill(64 * 1024, static_cast<char>(0xFF));
  bool written = true;
  int error = 0;
  for (uint64_t offset = 0; offset < size && written; offset += kFill.size())
  {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kFill.size(), size - offset));
    written = file.writeAt(static_cast<int64_t>(offset), kFill.data(), chunk);
    error = errno;
  }
  if (written)
  {
    written = file.flushToDisk();
    error = errno;
  }
  file.close();
  std::error_code linked;
  if (written)
  {
    // A link, unlike a rename, never replaces a file that appeared under the name meanwhile.
    std::filesystem::create_hard_link(temporary, path, linked);
  }
  FileSystem::DeleteFileAt(temporary.c_str(), nullptr);
  if (!written)
    return Fail(fmt::format("Failed to write memory card file '{}': {}", path, ErrnoText(error)));
  if (linked)
    return Fail(fmt::format("Failed to create memory card file '{}': {}", path, linked.message()));
  return true;
}

bool CreateFolderCard(const std::string& path)
{
  std::error_code made;
  if (!std::filesystem::create_directory(path, made))
  {
    return Fail(fmt::format("Failed to create memory card folder '{}': {}", path,
                            made ? made.message() : std::string("it already exists")));
  }
  posix::ImageFile superblock;
  if (!superblock.create(Path::Join(path, kFolderCardSuperblockName)) || !superblock.flushToDisk())
  {
    const int error = errno;
    superblock.close();
    FileSystem::DeleteDirectoryTree(path.c_str());
    return Fail(fmt::format("Failed to write the superblock of memory card folder '{}': {}", path, ErrnoText(error)));
  }
  return true;
}

} // namespace

const char* MemoryCardFileTypeName(MemoryCardFileType type)
{
  switch (type)
  {
    case MemoryCardFileType::PS2_8MB:
      return "PS2 (8MB)";
    case MemoryCardFileType::PS2_16MB:
      return "PS2 (16MB)";
    case MemoryCardFileType::PS2_32MB:
      return "PS2 (32MB)";
    case MemoryCardFileType::PS2_64MB:
      return "PS2 (64MB)";
    case MemoryCardFileType::PS1:
      return "PS1";
    default:
      return "Unknown";
  }
}

uint64_t MemoryCardFileTypeSize(MemoryCardFileType type)
{
  switch (type)
  {
    case MemoryCardFileType::PS2_8MB:
      return 0x840000;
    case MemoryCardFileType::PS2_16MB:
      return 0x1080000;
    case MemoryCardFileType::PS2_32MB:
      return 0x2100000;
    case MemoryCardFileType::PS2_64MB:
      return 0x4200000;
    case MemoryCardFileType::PS1:
      return 0x20000;
    default:
      return 0;
  }
}

std::vector<MemoryCardEntry> ListMemoryCards(bool include_in_use)
{
  std::vector<MemoryCardEntry> cards;
  for (const FileSystem::FoundEntry& found : FolderEntries("*"))
  {
    if (!include_in_use && InUse(found.name))
      continue;
    if (std::optional<MemoryCardEntry> card = CardFromEntry(found.name, found))
      cards.push_back(std::move(*card));
  }
  std::sort(cards.begin(), cards.end(),
            [](const MemoryCardEntry& a, const MemoryCardEntry& b) { return a.name < b.name; });
  return cards;
}

std::optional<MemoryCardEntry> GetMemoryCardInfo(const std::string& name)
{
  if (name.empty() || !Path::IsUsableFileName(name, false))
    return std::nullopt;
  for (const FileSystem::FoundEntry& found : FolderEntries("*"))
  {
    if (found.name == name)
      return CardFromEntry(found.name, found);
  }
  return std::nullopt;
}

bool CreateMemoryCard(const std::string& name, MemoryCardType type, MemoryCardFileType file_type)
{
  if (name.empty() || !Path::IsUsableFileName(name, false))
    return Fail(fmt::format("Memory card name '{}' is not a usable file name.", name));
  const std::string path = Path::Join(EmuFolders::MemoryCards, name);
  if (type == MemoryCardType::Folder)
    return CreateFolderCard(path);
  const uint64_t size = MemoryCardFileTypeSize(file_type);
  if (type != MemoryCardType::File || size == 0)
    return Fail(fmt::format("Unknown memory card type for '{}'.", name));
  return CreateFileCard(name, path, size);
}
