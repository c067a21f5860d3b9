#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class Error;

// The fields of an ISO 9660 directory record that lookups use.
struct IsoDirectoryRecord
{
  uint8_t record_length;
  uint32_t extent;
  uint32_t length;
  uint8_t flags; // bit 1: directory
  uint8_t identifier_length;

  static IsoDirectoryRecord Parse(const uint8_t* bytes);
  bool IsDirectory() const { return (flags & 2) != 0; }
};

// Reads files by path from the ISO 9660 file system of the disc in the drive, through the drive's
// blocking sector reads, so it works alike for every source and feeds an open block dump.
class ISOReader
{
public:
  bool Open(Error* error);
  // An empty path, "/" or "\" is the root directory. Names match ignoring case and version
  // suffixes (";1").
  std::optional<IsoDirectoryRecord> LocateEntry(std::string_view path, Error* error);
  bool FileExists(std::string_view path, Error* error);
  bool ReadFile(std::string_view path, std::vector<uint8_t>& data, Error* error);
  bool ReadFile(const IsoDirectoryRecord& record, std::vector<uint8_t>& data, Error* error);

private:
  std::optional<IsoDirectoryRecord> SearchDirectory(std::string_view path, uint32_t extent, uint32_t length,
                                                    Error* error);

  // The primary volume descriptor, zero until Open succeeds.
  uint8_t m_pvd[2048] = {};
};

// The name before the first ';' (the whole name when it has none).
std::string_view StripVersionSuffix(std::string_view name);
