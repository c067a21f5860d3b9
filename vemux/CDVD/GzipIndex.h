#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Random access into a deflate stream needs places where decoding can start: the compressed
// position of a block boundary (with the bits of its first byte that belong to the block) and
// the 32 KiB of output before it.
constexpr uint32_t kGzipWindowBytes = 32768;
// Uncompressed bytes between access points, and the chunk length of the gzip reader.
constexpr int32_t kGzipSpanBytes = 4194304;
// The compressed bytes read from the file at a time.
constexpr uint32_t kGzipInputBytes = 0x10000;

#pragma pack(push, 1)
struct GzipAccessPoint
{
  int64_t out;  // uncompressed offset of the point
  int64_t in;   // offset of the first whole compressed byte after the point
  int32_t bits; // 0-7: bits of the byte before `in` that belong to the point's block
  uint8_t window[kGzipWindowBytes];
};
#pragma pack(pop)
static_assert(sizeof(GzipAccessPoint) == 32788);

struct GzipAccessIndex
{
  std::vector<GzipAccessPoint> points; // ascending `out`, the first at 0
  int32_t span = kGzipSpanBytes;
  int64_t uncompressed_size = 0;
  // The check value the stream ends with: the CRC-32 of the image for gzip, Adler-32 for zlib.
  uint32_t check = 0;
};

// What the end of a compressed image says about it, for telling whether an index belongs to it.
struct GzipImageEnd
{
  int64_t compressed_size = 0;
  uint32_t check = 0;
  std::optional<uint32_t> size; // gzip only: the uncompressed size modulo 2^32
};

// Scans the first gzip (or zlib) member from the file's position and records an access point
// about every span bytes. On failure, `zlib_code` holds the zlib result and no index is given.
std::optional<GzipAccessIndex> GzipBuildIndex(std::FILE* file, int* zlib_code);

// Reads the trailer a gzip stream ends with (or the check value of a zlib stream) from the end
// of the file, keeping the file's position. No value when the file is shorter than a trailer.
std::optional<GzipImageEnd> GzipReadImageEnd(std::FILE* file);

// Reads an index file written by GzipSaveIndex. A missing, foreign, damaged or stale index (one
// that was written for another image, or cannot describe this one) is logged and gives no value.
std::optional<GzipAccessIndex> GzipLoadIndex(const std::string& path, const GzipImageEnd& image);

// Writes the index through a temporary file that then replaces `path`, so that no reader ever
// sees a partly written index. Nothing is written or logged when the file cannot be created.
void GzipSaveIndex(const std::string& path, const GzipAccessIndex& index);
