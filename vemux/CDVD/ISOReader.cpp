#include "vemux/CDVD/ISOReader.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"

#include <fmt/format.h>

#include <cstring>

namespace {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kRecordFixedBytes = 33;
constexpr uint32_t kRootRecordOffset = 156;
// Beyond this a record's fixed part would not fit the sector.
constexpr uint32_t kLastRecordStart = 2015;

bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
}

uint32_t ReadLE32(const uint8_t* bytes)
{
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

bool ReadSector(uint8_t* buffer, uint32_t lsn, Error* error)
{
  if (cdvdReadSectorBlocking(buffer, lsn, CdvdSectorUser) == 0)
    return true;
  Error::ReportText(error, fmt::format("Failed to read sector LSN #{}", lsn));
  return false;
}

// Extents are read from the disc, so one that runs past its end is damage. With a disc of unknown
// size the reads themselves find the end.
bool ExtentOnDisc(uint32_t extent, uint32_t length, Error* error)
{
  CdvdTrackInfo disc{};
  if (!cdvdActiveSource || cdvdActiveSource->queryTrack(0, &disc) != 0)
    return true;
  const uint64_t sectors = (uint64_t(length) + kSectorBytes - 1) / kSectorBytes;
  if (uint64_t(extent) + sectors <= disc.start_sector)
    return true;
  Error::ReportText(error, fmt::format("Extent of {} bytes at LSN #{} lies past the end of the disc", length, extent));
  return false;
}

// The identifier of a record as a name: "." and ".." for the two special bytes, otherwise the
// bytes up to the first ';' or NUL.
std::string_view RecordName(const uint8_t* record, uint8_t identifier_length)
{
  const char* identifier = reinterpret_cast<const char*>(record + kRecordFixedBytes);
  if (identifier_length == 1 && identifier[0] == 0)
    return ".";
  if (identifier_length == 1 && identifier[0] == 1)
    return "..";
  std::string_view name(identifier, identifier_length);
  return name.substr(0, name.find_first_of(std::string_view(";\0", 2)));
}

} // namespace

IsoDirectoryRecord IsoDirectoryRecord::Parse(const uint8_t* bytes)
{
  return {bytes[0], ReadLE32(bytes + 2), ReadLE32(bytes + 10), bytes[25], bytes[32]};
}

std::string_view StripVersionSuffix(std::string_view name)
{
  return name.substr(0, name.find(';'));
}

bool ISOReader::Open(Error* error)
{
  uint8_t sector[kSectorBytes];
  for (uint32_t i = 0; i < 256; i++)
  {
    if (!ReadSector(sector, 16 + i, error))
      return false;
    if (sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0)
    {
      std::memcpy(m_pvd, sector, sizeof(m_pvd));
      Logger::FormatAndWrite(4, 0, "ISOReader: PVD found at index {}", i);
      return true;
    }
  }
  Error::ReportText(error, "Failed to find the Primary Volume Descriptor.");
  return false;
}

std::optional<IsoDirectoryRecord> ISOReader::LocateEntry(std::string_view path, Error* error)
{
  const IsoDirectoryRecord root = IsoDirectoryRecord::Parse(m_pvd + kRootRecordOffset);
  if (path.empty() || (path.size() == 1 && IsSeparator(path[0])))
    return root;
  return SearchDirectory(path, root.extent, root.length, error);
}

std::optional<IsoDirectoryRecord> ISOReader::SearchDirectory(std::string_view path, uint32_t extent, uint32_t length,
                                                             Error* error)
{
  // One directory level per pass; `path` is what is left to look up from this level.
  for (;;)
  {
    if (length == 0)
    {
      Error::ReportText(error, fmt::format("Directory entry record size 0 while looking for '{}'", path));
      return std::nullopt;
    }
    size_t begin = 0;
    while (begin < path.size() && IsSeparator(path[begin]))
      begin++;
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end]))
      end++;
    const std::string_view component = path.substr(begin, end - begin);
    if (component.empty())
    {
      Error::ReportText(error, fmt::format("Empty path component in {}", path));
      return std::nullopt;
    }
    if (!ExtentOnDisc(extent, length, error))
      return std::nullopt;

    std::optional<IsoDirectoryRecord> next;
    const uint32_t sectors = static_cast<uint32_t>((uint64_t(length) + kSectorBytes - 1) / kSectorBytes);
    uint8_t sector[kSectorBytes];
    for (uint32_t s = 0; s < sectors && !next; s++)
    {
      if (!ReadSector(sector, extent + s, error))
        return std::nullopt;
      for (uint32_t pos = 0; pos < kLastRecordStart;)
      {
        const uint8_t* record = sector + pos;
        const uint8_t record_length = record[0];
        if (record_length < kRecordFixedBytes)
          break;
        const uint8_t identifier_length = record[32];
        if (identifier_length != 0 && kRecordFixedBytes + identifier_length <= record_length &&
            pos + kRecordFixedBytes + identifier_length <= kSectorBytes)
        {
          const std::string_view name = RecordName(record, identifier_length);
          if (!name.empty() && name != "." && name != ".." && TextUtil::EqualsIgnoreCase(name, component))
          {
            next = IsoDirectoryRecord::Parse(record);
            break;
          }
        }
        pos += record_length;
      }
    }
    if (!next)
    {
      Error::ReportText(error, fmt::format("Path component '{}' not found", component));
      return std::nullopt;
    }
    if (end == path.size())
      return next;
    if (!next->IsDirectory())
    {
      Error::ReportText(error, fmt::format("Looking for directory '{}' but got file", component));
      return std::nullopt;
    }
    path = path.substr(end);
    extent = next->extent;
    length = next->length;
  }
}

bool ISOReader::FileExists(std::string_view path, Error* error)
{
  const std::optional<IsoDirectoryRecord> record = LocateEntry(path, error);
  return record && !record->IsDirectory();
}

bool ISOReader::ReadFile(std::string_view path, std::vector<uint8_t>& data, Error* error)
{
  const std::optional<IsoDirectoryRecord> record = LocateEntry(path, error);
  return record && ReadFile(*record, data, error);
}

bool ISOReader::ReadFile(const IsoDirectoryRecord& record, std::vector<uint8_t>& data, Error* error)
{
  if (record.IsDirectory())
  {
    Error::ReportText(error, "File is a directory");
    return false;
  }
  data.clear();
  if (record.length == 0)
    return true;
  // The length sizes the buffer, so it must describe sectors that exist.
  if (!ExtentOnDisc(record.extent, record.length, error))
    return false;
  const uint32_t sectors = static_cast<uint32_t>((uint64_t(record.length) + kSectorBytes - 1) / kSectorBytes);
  data.resize(size_t(sectors) * kSectorBytes);
  for (uint32_t s = 0; s < sectors; s++)
  {
    if (!ReadSector(data.data() + size_t(s) * kSectorBytes, record.extent + s, error))
      return false;
  }
  data.resize(record.length);
  return true;
}
