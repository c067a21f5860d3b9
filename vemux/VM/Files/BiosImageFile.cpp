#include "vemux/VM/Files/BiosImage.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A ROM directory record: a name of 10 bytes, the extended-information size (u16) and the file
// size (u32), little-endian. Files follow one another, each starting at a multiple of 16.
using DirectoryRecord = uint8_t[16];
constexpr uint32_t kMaxRecordsBeforeReset = 0x80000;
constexpr size_t kRecordNameSize = 10;
constexpr size_t kVersionSize = 14;
constexpr size_t kExtInfoSize = 15;

struct Region
{
  char letter;
  const char* zone;
  uint32_t code;
};
constexpr Region kRegions[] = {
  {'J', "Japan", 0}, {'A', "USA", 1},  {'E', "Europe", 2}, {'H', "Asia", 4},
  {'C', "China", 6}, {'X', "Test", 9}, {'P', "Free", 10},
};

bool ReadRecord(std::FILE* file, DirectoryRecord& record)
{
  return std::fread(record, sizeof(record), 1, file) == 1;
}

uint32_t RecordFileSize(const DirectoryRecord& record)
{
  uint32_t size;
  std::memcpy(&size, record + 12, sizeof(size));
  return size;
}

std::string_view RecordName(const DirectoryRecord& record)
{
  const char* name = reinterpret_cast<const char*>(record);
  return std::string_view(name, strnlen(name, kRecordNameSize));
}

// Reads `size` bytes at `offset` of the file and returns to where it was. A read that runs past the
// end of the file fails.
bool ReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t size)
{
  const int64_t position = FileSystem::TellFile64(file);
  if (position < 0 || offset > static_cast<uint64_t>(INT64_MAX) ||
      FileSystem::SeekFile64(file, static_cast<int64_t>(offset), SEEK_SET) != 0)
    return false;
  const bool read = std::fread(buffer, size, 1, file) == 1;
  return FileSystem::SeekFile64(file, position, SEEK_SET) == 0 && read;
}

// Two characters read with strtol in base 0, as the version digits always were: a leading 0 makes
// them octal, so "08" and "09" read as 0.
long VersionNumber(const char* digits)
{
  const char text[3] = {digits[0], digits[1], '\0'};
  return std::strtol(text, nullptr, 0);
}

} // namespace

bool IsBiosImageFile(std::FILE* file, uint32_t* version, std::string* description, uint32_t* region,
                     std::string* zone, std::string* ext_info)
{
  DirectoryRecord record;
  for (uint32_t n = 0;; n++)
  {
    if (n == kMaxRecordsBeforeReset || !ReadRecord(file, record))
      return false;
    if (std::memcmp(record, "RESET\0", 6) == 0)
      break;
  }

  // The offset sums record sizes in 64 bits: sizes that add up past 4 GiB lead past the end of the
  // file, where reading fails, rather than wrapping back into it.
  const int64_t file_size = FileSystem::SizeOfOpenFile(file);
  uint64_t offset = 0;
  uint32_t last_size = RecordFileSize(record);
  char romver[kVersionSize];
  bool found_romver = false;
  std::string extinfo;
  while (RecordName(record).size() < kRecordNameSize)
  {
    const std::string_view name = RecordName(record);
    if (name == "EXTINFO")
    {
      char text[kExtInfoSize];
      if (!ReadAt(file, offset + 16, text, sizeof(text)))
        break;
      extinfo.assign(text, strnlen(text, sizeof(text)));
    }
    else if (name == "ROMVER")
    {
      if (!ReadAt(file, offset, romver, sizeof(romver)))
        break;
      found_romver = true;
    }
    offset += (uint64_t{last_size} + 15) & ~uint64_t{15};
    if (!ReadRecord(file, record))
      break;
    last_size = RecordFileSize(record);
    if (record[0] == 0)
      break;
  }
  if (!found_romver)
    return false;

  const char letter = romver[4];
  const char type = romver[5];
  std::string zone_name(&romver[4], strnlen(&romver[4], 1));
  uint32_t region_code = 0;
  if (letter == 'T')
  {
    zone_name = type == 'Z' ? "COH-H" : "T10K";
    region_code = 8;
  }
  for (const Region& r : kRegions)
  {
    if (r.letter == letter)
    {
      zone_name = r.zone;
      region_code = r.code;
    }
  }

  const char major[3] = {romver[0], romver[1], '\0'};
  const char minor[3] = {romver[2], romver[3], '\0'};
  const char* const date = &romver[6];
  const char* const type_name = type == 'C' ? "Console" : type == 'D' ? "Devel" : "";
  char text[128];
  const int length = std::snprintf(text, sizeof(text), "%-7s v%s.%s(%c%c/%c%c/%c%c%c%c)  %s %s", zone_name.c_str(),
                                   major, minor, date[6], date[7], date[4], date[5], date[0], date[1], date[2],
                                   date[3], type_name, extinfo.c_str());
  std::string described(text, static_cast<size_t>(std::max(0, std::min<int>(length, sizeof(text) - 1))));

  *version = static_cast<uint32_t>((VersionNumber(major) << 8) | VersionNumber(minor));
  LogInfo("BIOS Found: %s", described.c_str());

  // What the directory says the image should hold, against what the file holds; in 64 bits, so
  // that large files give their true share.
  const int64_t expected_size = static_cast<int64_t>(offset) + (last_size & 15) - 16;
  if (file_size >= 0 && file_size < expected_size)
    described += " " + std::to_string(file_size * 100 / expected_size) + "%";

  *description = std::move(described);
  *region = region_code;
  *zone = std::move(zone_name);
  *ext_info = std::move(extinfo);
  return true;
}

bool IsBiosImagePath(const char* path, uint32_t* version, std::string* description, uint32_t* region,
                     std::string* zone)
{
  Error error;
  const FileSystem::OwnedFile file = FileSystem::OpenOwnedReadableFile(path, FileSystem::ReadableKind::File, &error);
  if (!file)
  {
    // A FIFO, a folder or a device is no image; it is refused at once, and said so.
    if (error.kind == Error::Kind::Text)
      LogWarning("BIOS image '%s' cannot be read: %s", path, error.description.c_str());
    return false;
  }
  std::string ext_info;
  return IsBiosImageFile(file.get(), version, description, region, zone, &ext_info);
}
