#include "vemux/CDVD/GzipIndex.h"

#include "common/FileSystem.h"
#include "common/LogColors.h"
#include "common/Logger.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>

namespace {

constexpr char kIndexText[] = "VEMUX.index.gzip.v1|";
constexpr size_t kIndexTextBytes = 20;
constexpr size_t kIndexRecordBytes = 28;
constexpr size_t kIndexHeaderBytes = kIndexTextBytes + kIndexRecordBytes;
constexpr int64_t kProgressStepBytes = 0x3200000;
constexpr LogColor kIndexColor = 10;
// Deflate packs at most about 1032 bytes of output into one input byte, so two access points
// more than a span apart lie at least this many compressed bytes apart.
constexpr int64_t kMostOutputBytesPerInputByte = 1032;
constexpr int64_t kLeastCompressedBytesPerSpan = kGzipSpanBytes / kMostOutputBytesPerInputByte;
// The record's unused list pointer holds the stream's check value and the CRC-32 of the index
// file (taken with these 8 bytes zero), so that an index tells whether it is whole and whose it is.
constexpr size_t kIndexChecksOffset = kIndexTextBytes + 8;
constexpr size_t kIndexChecksBytes = 8;

static_assert(sizeof(kIndexText) - 1 == kIndexTextBytes);

void LogIndexError(const char* format, const std::string& path)
{
  Logger::FormatAndWrite(1, kLogErrorColor, fmt::runtime(format), path);
}

// The header record of an index file: have, size, the stream's check value, the index's CRC-32,
// span, uncompressed size.
struct IndexRecord
{
  int32_t have;
  int32_t size;
  uint32_t check;
  uint32_t index_crc;
  int32_t span;
  int64_t uncompressed_size;
};

IndexRecord DecodeRecord(const uint8_t* bytes)
{
  IndexRecord record;
  std::memcpy(&record.have, bytes, 4);
  std::memcpy(&record.size, bytes + 4, 4);
  std::memcpy(&record.check, bytes + 8, 4);
  std::memcpy(&record.index_crc, bytes + 12, 4);
  std::memcpy(&record.span, bytes + 16, 4);
  std::memcpy(&record.uncompressed_size, bytes + 20, 8);
  return record;
}

// The CRC-32 of an index file's header (its check bytes taken as zero) and points.
uint32_t IndexCrc(const uint8_t* header, const std::vector<GzipAccessPoint>& points)
{
  uint8_t copy[kIndexHeaderBytes];
  std::memcpy(copy, header, kIndexHeaderBytes);
  std::memset(copy + kIndexChecksOffset, 0, kIndexChecksBytes);
  uLong crc = crc32_z(0, copy, kIndexHeaderBytes);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(points.data()), points.size() * sizeof(GzipAccessPoint));
  return static_cast<uint32_t>(crc);
}

uint32_t LoadU32(const uint8_t* bytes)
{
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

// An index that cannot describe the image is rebuilt: made for this image's stream, with the
// writer's span, no more output than deflate gives for the image's size, and points ascending
// from 0, inside the image on both sides, with a bit count that fits one byte.
bool IndexFitsImage(const GzipAccessIndex& index, const GzipImageEnd& image)
{
  const int64_t compressed_size = image.compressed_size;
  if (index.points.empty() || index.span != kGzipSpanBytes || index.uncompressed_size < 0 ||
      index.uncompressed_size / kMostOutputBytesPerInputByte > compressed_size || index.check != image.check ||
      (image.size && *image.size != static_cast<uint32_t>(index.uncompressed_size)))
    return false;
  int64_t last_out = -1;
  int64_t last_in = -1;
  for (const GzipAccessPoint& point : index.points)
  {
    const int64_t out = point.out;
    const int64_t in = point.in;
    const int32_t bits = point.bits;
    if (out <= last_out || in < last_in || in < 0 || in > compressed_size || out > index.uncompressed_size ||
        bits < 0 || bits > 7)
      return false;
    last_out = out;
    last_in = in;
  }
  return index.points.front().out == 0;
}

} // namespace

std::optional<GzipAccessIndex> GzipBuildIndex(std::FILE* file, int* zlib_code)
{
  z_stream stream{};
  *zlib_code = inflateInit2(&stream, 47); // a zlib or gzip header
  if (*zlib_code != Z_OK)
  {
    std::printf("\n");
    return std::nullopt;
  }

  GzipAccessIndex index;
  index.points.reserve(8);
  const std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kGzipInputBytes]);
  // Zeroed: the first point's window is copied before any output reaches it.
  const std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kGzipWindowBytes]());
  int64_t total_in = 0;
  int64_t total_out = 0;
  int64_t last_point_out = 0;
  int64_t progress_step = 0;
  int status = input && window ? Z_OK : Z_MEM_ERROR;
  stream.avail_out = 0;

  while (status == Z_OK)
  {
    const size_t got = std::fread(input.get(), 1, kGzipInputBytes, file);
    if (std::ferror(file))
    {
      status = Z_ERRNO;
      break;
    }
    if (got == 0)
    {
      status = Z_DATA_ERROR; // the file ended before the stream
      break;
    }
    stream.next_in = input.get();
    stream.avail_in = static_cast<uInt>(got);
    do
    {
      if (stream.avail_out == 0)
      {
        stream.next_out = window.get();
        stream.avail_out = kGzipWindowBytes;
      }
      total_in += stream.avail_in;
      total_out += stream.avail_out;
      status = inflate(&stream, Z_BLOCK);
      total_in -= stream.avail_in;
      total_out -= stream.avail_out;
      if (status == Z_NEED_DICT)
        status = Z_DATA_ERROR;
      if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_END)
        break;
      // With input and room for output, no progress means the data is broken.
      if (status == Z_BUF_ERROR)
      {
        status = Z_DATA_ERROR;
        break;
      }
      // Just after the end of a block that is not the last one (or after the header).
      if ((stream.data_type & 128) && !(stream.data_type & 64) &&
          (total_out == 0 || total_out - last_point_out > kGzipSpanBytes))
      {
        GzipAccessPoint* appended;
        try
        {
          appended = &index.points.emplace_back();
        }
        catch (const std::bad_alloc&)
        {
          status = Z_MEM_ERROR;
          break;
        }
        GzipAccessPoint& point = *appended;
        point.out = total_out;
        point.in = total_in;
        point.bits = stream.data_type & 7;
        // The window is a ring: the oldest bytes run from the fill position to its end.
        const uint32_t left = stream.avail_out;
        if (left)
          std::memcpy(point.window, window.get() + kGzipWindowBytes - left, left);
        if (left < kGzipWindowBytes)
          std::memcpy(point.window + left, window.get(), kGzipWindowBytes - left);
        last_point_out = total_out;
      }
    } while (stream.avail_in != 0);
    if (total_in / kProgressStepBytes > progress_step)
    {
      progress_step = total_in / kProgressStepBytes;
      std::printf("%dMB ", static_cast<int>(total_in >> 20));
      std::fflush(stdout);
    }
  }
  const uLong check = stream.adler;
  inflateEnd(&stream);
  std::printf("\n");
  std::fflush(stdout);

  if (status != Z_STREAM_END)
  {
    *zlib_code = status;
    return std::nullopt;
  }
  *zlib_code = Z_OK;
  index.check = static_cast<uint32_t>(check);
  index.points.shrink_to_fit();
  index.span = kGzipSpanBytes;
  index.uncompressed_size = total_out;
  return index;
}

std::optional<GzipImageEnd> GzipReadImageEnd(std::FILE* file)
{
  const int64_t position = FileSystem::TellFile64(file);
  const int64_t size = FileSystem::SizeOfOpenFile(file);
  uint8_t magic[2];
  uint8_t trailer[8];
  const bool read = position >= 0 && size >= static_cast<int64_t>(sizeof(trailer)) &&
                    FileSystem::SeekFile64(file, 0, SEEK_SET) == 0 && std::fread(magic, 1, 2, file) == 2 &&
                    FileSystem::SeekFile64(file, size - 8, SEEK_SET) == 0 &&
                    std::fread(trailer, 1, sizeof(trailer), file) == sizeof(trailer);
  if (position < 0 || FileSystem::SeekFile64(file, position, SEEK_SET) != 0 || !read)
    return std::nullopt;
  GzipImageEnd end;
  end.compressed_size = size;
  if (magic[0] == 0x1F && magic[1] == 0x8B)
  {
    // CRC-32 and size, both little-endian.
    end.check = LoadU32(trailer);
    end.size = LoadU32(trailer + 4);
  }
  else
  {
    // A zlib stream ends with its Adler-32, big-endian.
    end.check = uint32_t{trailer[4]} << 24 | uint32_t{trailer[5]} << 16 | uint32_t{trailer[6]} << 8 | trailer[7];
  }
  return end;
}

std::optional<GzipAccessIndex> GzipLoadIndex(const std::string& path, const GzipImageEnd& image)
{
  const int64_t compressed_size = image.compressed_size;
  const FileSystem::OwnedFile file =
    FileSystem::OpenOwnedReadableFile(path.c_str(), FileSystem::ReadableKind::File, nullptr);
  if (!file)
    return std::nullopt;

  const int64_t size = FileSystem::SizeOfOpenFile(file.get());
  if (size < 1)
  {
    Logger::FormatAndWrite(1, kLogErrorColor, "Invalid gzip index size: {}", size);
    return std::nullopt;
  }
  uint8_t header[kIndexHeaderBytes];
  if (std::fread(header, 1, kIndexTextBytes, file.get()) != kIndexTextBytes || std::memcmp(header, kIndexText, 4) != 0)
  {
    LogIndexError("Incompatible gzip index: '{}'", path);
    return std::nullopt;
  }
  const bool record_read =
    std::fread(header + kIndexTextBytes, 1, kIndexRecordBytes, file.get()) == kIndexRecordBytes;
  const IndexRecord record = DecodeRecord(header + kIndexTextBytes);
  if (!record_read || record.have < 0 ||
      static_cast<int64_t>(kIndexHeaderBytes) + int64_t(record.have) * int64_t(sizeof(GzipAccessPoint)) != size)
  {
    LogIndexError("Unexpected size of gzip index: '{}'.", path);
    return std::nullopt;
  }
  // The point list is as large as the file says; an image can only hold so many points.
  if (int64_t(record.have) > compressed_size / kLeastCompressedBytesPerSpan + 2)
  {
    LogIndexError("Damaged gzip index: '{}'.", path);
    return std::nullopt;
  }

  GzipAccessIndex index;
  index.span = record.span;
  index.uncompressed_size = record.uncompressed_size;
  index.points.resize(static_cast<size_t>(record.have));
  if (std::fread(index.points.data(), sizeof(GzipAccessPoint), index.points.size(), file.get()) != index.points.size())
  {
    LogIndexError("Failed read of gzip index: '{}'.", path);
    return std::nullopt;
  }
  index.check = record.check;
  if (IndexCrc(header, index.points) != record.index_crc || !IndexFitsImage(index, image))
  {
    LogIndexError("Damaged gzip index: '{}'.", path);
    return std::nullopt;
  }
  Logger::FormatAndWrite(3, kIndexColor, "Gzip quick access index read from disk: '{}'", path);
  return index;
}

void GzipSaveIndex(const std::string& path, const GzipAccessIndex& index)
{
  const size_t point_bytes = index.points.size() * sizeof(GzipAccessPoint);
  std::vector<uint8_t> bytes;
  bytes.reserve(kIndexHeaderBytes + point_bytes);
  bytes.insert(bytes.end(), kIndexText, kIndexText + kIndexTextBytes);
  const auto append = [&bytes](const void* data, size_t size) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  };
  const int32_t have = static_cast<int32_t>(index.points.size());
  const uint64_t checks_later = 0;
  append(&have, 4);
  append(&have, 4);
  append(&checks_later, 8);
  append(&index.span, 4);
  append(&index.uncompressed_size, 8);
  append(index.points.data(), point_bytes);
  const uint32_t index_crc = IndexCrc(bytes.data(), index.points);
  std::memcpy(bytes.data() + kIndexChecksOffset, &index.check, 4);
  std::memcpy(bytes.data() + kIndexChecksOffset + 4, &index_crc, 4);

  // A name of its own per writer, so two processes indexing one image never mix their bytes.
  std::random_device random;
  const std::string temporary = fmt::format("{}.{:08x}.part", path, random());
  std::FILE* file = FileSystem::OpenStdioFile(temporary.c_str(), "wb", nullptr);
  if (!file)
    return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (written && closed && FileSystem::MovePath(temporary.c_str(), path.c_str(), nullptr))
  {
    Logger::FormatAndWrite(3, kIndexColor, "Gzip quick access index file saved to disk: '{}'", path);
    return;
  }
  FileSystem::DeleteFileAt(temporary.c_str(), nullptr);
  LogIndexError("Warning: Can't write index file to disk: '{}'", path);
}
