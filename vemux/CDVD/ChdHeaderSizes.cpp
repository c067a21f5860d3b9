#include "vemux/CDVD/ChdHeaderSizes.h"

#include "common/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kLongestHeader = 124;
constexpr uint64_t kSmallestHunk = 2048;
constexpr uint64_t kLargestHunk = 512 * 1024;
// No disc the machine reads holds more than a dual-layer DVD's 8.5 GB.
constexpr uint64_t kLargestData = uint64_t{16} << 30;
// Map entries as the file stores them: version 1 and 2 maps, version 3 and 4 maps, an
// uncompressed version 5 map; a compressed version 5 map starts with a 16-byte header.
constexpr uint64_t kOldMapEntry = 8;
constexpr uint64_t kMapEntry = 16;
constexpr uint64_t kRawMapEntry = 4;
constexpr uint64_t kCompressedMapHeader = 16;

uint64_t BigEndian(const uint8_t* bytes, size_t count)
{
  uint64_t value = 0;
  for (size_t i = 0; i < count; i++)
    value = value << 8 | bytes[i];
  return value;
}

// The sizes that decide the library's allocations.
struct Sizes
{
  uint64_t hunk_bytes;
  uint64_t data_bytes;
  uint64_t map_start; // where the map lies in the file
  uint64_t map_bytes; // how much of the file it takes
};

bool ReadAt(std::FILE* file, int64_t offset, uint8_t* bytes, size_t count)
{
  return FileSystem::SeekFile64(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

// False for a header of a version the library does not know; it refuses those itself.
bool ReadSizes(std::FILE* file, const uint8_t* header, uint64_t file_size, Sizes* sizes)
{
  const uint64_t version = BigEndian(header + 12, 4);
  const uint64_t length = BigEndian(header + 8, 4);
  if (version == 1 || version == 2)
  {
    const uint64_t sector_bytes = version == 1 ? 512 : BigEndian(header + 76, 4);
    const uint64_t hunk_bytes = BigEndian(header + 24, 4) * sector_bytes;
    const uint64_t hunks = BigEndian(header + 28, 4);
    *sizes = {hunk_bytes, hunks * hunk_bytes, length, hunks * kOldMapEntry};
    return true;
  }
  if (version == 3 || version == 4)
  {
    const uint64_t hunks = BigEndian(header + 24, 4);
    *sizes = {BigEndian(header + (version == 3 ? 76 : 44), 4), BigEndian(header + 28, 8), length, hunks * kMapEntry};
    return true;
  }
  if (version != 5)
    return false;

  *sizes = {BigEndian(header + 56, 4), BigEndian(header + 32, 8), BigEndian(header + 40, 8), UINT64_MAX};
  if (sizes->hunk_bytes == 0)
    return true;
  if (BigEndian(header + 16, 4) == 0)
  {
    // Uncompressed: one 4-byte entry per hunk.
    sizes->map_bytes = (sizes->data_bytes + sizes->hunk_bytes - 1) / sizes->hunk_bytes * kRawMapEntry;
    return true;
  }
  // Compressed: a header that starts with the length of the compressed entries after it.
  uint8_t map_length[4];
  if (sizes->map_start <= file_size &&
      ReadAt(file, static_cast<int64_t>(sizes->map_start), map_length, sizeof(map_length)))
    sizes->map_bytes = kCompressedMapHeader + BigEndian(map_length, 4);
  return true;
}

} // namespace

bool ChdHeaderSizesFitFile(std::FILE* file)
{
  const int64_t position = FileSystem::TellFile64(file);
  const int64_t file_size = FileSystem::SizeOfOpenFile(file);
  uint8_t header[kLongestHeader] = {};
  if (position < 0 || file_size < 16 ||
      !ReadAt(file, 0, header, static_cast<size_t>(std::min<int64_t>(file_size, kLongestHeader))) ||
      std::memcmp(header, "MComprHD", 8) != 0)
  {
    FileSystem::SeekFile64(file, position, SEEK_SET);
    return true;
  }
  Sizes sizes{};
  const bool known = ReadSizes(file, header, static_cast<uint64_t>(file_size), &sizes);
  FileSystem::SeekFile64(file, position, SEEK_SET);
  if (!known)
    return true;
  const uint64_t size = static_cast<uint64_t>(file_size);
  return sizes.hunk_bytes >= kSmallestHunk && sizes.hunk_bytes <= kLargestHunk && sizes.data_bytes <= kLargestData &&
         sizes.map_start <= size && sizes.map_bytes <= size - sizes.map_start;
}
