#include "common/BMP.h"

#include "common/Image.h"
#include "common/ImageCodecs.h"
#include "common/Logger.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kMinimumFileSize = 54;
constexpr uint32_t kOpaque = 0xFF000000u;

enum Compression : uint32_t
{
  kPlain = 0,
  kRLE8 = 1,
  kRLE4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 4,
};

uint16_t ReadU16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t MagnitudeOf(uint32_t stored)
{
  // Negating in unsigned arithmetic keeps the most negative value defined (it becomes 2^31).
  return (stored & 0x80000000u) ? 0u - stored : stored;
}

// A channel taken from a bit-field pixel and widened to 8 bits by repeating its high bits.
struct ChannelMask
{
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t bits = 0;

  explicit ChannelMask(uint32_t m) : mask(m)
  {
    if (mask == 0)
      return;
    uint32_t shifted = mask;
    while (shifted > 0xFF || (shifted & 1) == 0)
    {
      shifted >>= 1;
      shift++;
    }
    while (shifted >> bits)
      bits++;
  }

  uint32_t Extract(uint32_t pixel) const
  {
    if (mask == 0)
      return 0;
    uint32_t value = (pixel & mask) >> shift;
    const uint32_t missing = 8 - bits;
    if (missing >= 1 && missing <= 7)
    {
      value <<= missing;
      for (uint32_t step = bits; step < 8; step *= 2)
        value |= value >> step;
    }
    return value & 0xFF;
  }
};

struct BitFields
{
  ChannelMask red, green, blue, alpha;
  bool alpha_from_file;

  uint32_t Decode(uint32_t pixel) const
  {
    const uint32_t a = alpha_from_file ? alpha.Extract(pixel) : 0xFF;
    return red.Extract(pixel) | (green.Extract(pixel) << 8) | (blue.Extract(pixel) << 16) | (a << 24);
  }
};

struct BMPInfo
{
  uint32_t data_offset;
  uint32_t header_size;
  bool top_down;
  uint32_t width;
  uint32_t height;
  uint32_t bit_count;
  uint32_t compression;
  uint32_t image_size;
  uint32_t colors_used;
};

bool IsSupportedFormat(uint32_t compression, uint32_t bit_count)
{
  switch (compression)
  {
    case kPlain:
      return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 16 || bit_count == 24 ||
             bit_count == 32;
    case kRLE8:
      return bit_count == 8;
    case kRLE4:
      return bit_count == 4;
    case kBitFields:
    case kAlphaBitFields:
      return bit_count == 16 || bit_count == 32;
    default:
      return false;
  }
}

uint64_t RowStride(const BMPInfo& info)
{
  return ((uint64_t(info.bit_count) * info.width + 31) / 32) * 4;
}

// The image row that file row `file_row` fills.
size_t ImageRow(const BMPInfo& info, uint64_t file_row)
{
  return static_cast<size_t>(info.top_down ? file_row : info.height - 1 - file_row);
}

// Masks that the file is too short to hold stay 0.
BitFields ReadMasks(const BMPInfo& info, const uint8_t* bytes, size_t size)
{
  uint32_t masks[4] = {};
  const uint64_t header_size = info.header_size;
  const bool bit_field_format = (info.compression == kBitFields || info.compression == kAlphaBitFields) &&
                                (info.bit_count == 16 || info.bit_count == 32);
  if (header_size < 108)
  {
    const uint64_t at = kFileHeaderSize + header_size;
    if (bit_field_format && size >= header_size + 26)
    {
      for (int i = 0; i < 3; i++)
        masks[i] = ReadU32(bytes + at + 4 * i);
      if (info.compression == kAlphaBitFields && size >= header_size + 30)
        masks[3] = ReadU32(bytes + at + 12);
    }
  }
  else if (size >= 70)
  {
    for (int i = 0; i < 4; i++)
      masks[i] = ReadU32(bytes + 54 + 4 * i);
  }

  const bool alpha_from_file =
    ((info.compression == kBitFields || info.compression == kAlphaBitFields) && masks[3] != 0) ||
    (info.compression == kPlain && info.bit_count == 32 && masks[3] == 0xFF000000u);
  return BitFields{ChannelMask(masks[0]), ChannelMask(masks[1]), ChannelMask(masks[2]), ChannelMask(masks[3]),
                   alpha_from_file};
}

bool DataIsComplete(const BMPInfo& info, size_t size)
{
  if (info.compression != kPlain && info.compression != kBitFields && info.compression != kAlphaBitFields)
  {
    if (info.data_offset >= size)
      return false;
    if (info.image_size != 0 && uint64_t(info.data_offset) + info.image_size > size)
      return false;
    return true;
  }
  return uint64_t(info.data_offset) + RowStride(info) * info.height <= size;
}

bool ReadPalette(const BMPInfo& info, const uint8_t* bytes, size_t size, std::vector<uint32_t>* palette)
{
  const uint32_t count = info.colors_used != 0 ? info.colors_used : (1u << info.bit_count);
  const uint64_t at = kFileHeaderSize + uint64_t(info.header_size);
  uint32_t entries = count;
  if (info.bit_count == 1)
  {
    // Both colours are stored before the pixels (monochrome files may hold black at index 0 or
    // at 1); a file without room for them there has white at 0 and black at 1.
    if (count < 2 || at + 8 > info.data_offset || at + 8 > size)
    {
      *palette = {0xFFFFFFFFu, kOpaque};
      return true;
    }
    entries = 2;
  }
  else if (count > 256)
  {
    LogError("Invalid palette size: %u", count);
    return false;
  }
  else if (at + uint64_t(count) * 4 > size)
  {
    LogError("BMP palette lies past the end of the file");
    return false;
  }
  palette->resize(entries);
  for (uint32_t i = 0; i < entries; i++)
  {
    const uint8_t* entry = bytes + at + 4 * i;
    (*palette)[i] = entry[2] | (entry[1] << 8) | (entry[0] << 16) | kOpaque;
  }
  return true;
}

bool PaletteIndexValid(uint32_t index, const std::vector<uint32_t>& palette)
{
  if (index < palette.size())
    return true;
  LogError("Invalid palette index: %u (palette size: %zu)", index, palette.size());
  return false;
}

// Plain and bit-field rows; the data was checked to hold every row.
bool BMPDecodeRows(const BMPInfo& info, const uint8_t* bytes, const std::vector<uint32_t>& palette,
                   const BitFields& fields, std::vector<uint32_t>& pixels)
{
  const uint64_t stride = RowStride(info);
  const bool bit_fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
  for (uint64_t i = 0; i < info.height; i++)
  {
    const uint8_t* row = bytes + info.data_offset + i * stride;
    uint32_t* out = pixels.data() + ImageRow(info, i) * info.width;
    for (uint32_t x = 0; x < info.width; x++)
    {
      switch (info.bit_count)
      {
        case 1:
        case 4:
        case 8:
        {
          uint32_t index;
          if (info.bit_count == 1)
            index = (row[x >> 3] >> (7 - (x & 7))) & 1;
          else if (info.bit_count == 4)
            index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
          else
            index = row[x];
          if (!PaletteIndexValid(index, palette))
            return false;
          out[x] = palette[index];
          break;
        }
        case 16:
        {
          const uint32_t value = ReadU16(row + 2 * x);
          if (bit_fields)
          {
            out[x] = (fields.Decode(value) & 0x00FFFFFFu) | kOpaque;
          }
          else
          {
            const uint32_t b = (value & 0x1F) << 3, g = ((value >> 5) & 0x1F) << 3, r = ((value >> 10) & 0x1F) << 3;
            out[x] = r | (g << 8) | (b << 16) | kOpaque;
          }
          break;
        }
        case 24:
        {
          const uint8_t* p = row + 3 * x;
          out[x] = p[2] | (p[1] << 8) | (p[0] << 16) | kOpaque;
          break;
        }
        default: // 32
        {
          const uint8_t* p = row + 4 * x;
          out[x] = bit_fields ? fields.Decode(ReadU32(p))
                              : (p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24));
          break;
        }
      }
    }
  }
  return true;
}

// RLE8 and RLE4 commands over the bytes from the data offset to the end of the file.
bool BMPDecodeRLE(const BMPInfo& info, const uint8_t* bytes, size_t size, const std::vector<uint32_t>& palette,
                  std::vector<uint32_t>& pixels)
{
  const bool rle4 = info.compression == kRLE4;
  const uint8_t* p = bytes + info.data_offset;
  const uint8_t* const end = bytes + size;
  uint64_t x = 0, y = 0;

  const auto put = [&](uint32_t index) {
    if (x < info.width)
      pixels[ImageRow(info, y) * info.width + x] = index < palette.size() ? palette[index] : 0;
    x++;
  };

  for (;;)
  {
    if (y >= info.height)
      return true;
    const size_t left = static_cast<size_t>(end - p);
    if (left == 0 && y == info.height - 1 && x >= info.width)
      return true;
    if (left < 2)
      return false;

    const uint8_t first = p[0], second = p[1];
    p += 2;
    if (first > 0)
    {
      for (uint32_t k = 0; k < first; k++)
        put(rle4 ? ((k & 1) ? (second & 0x0F) : (second >> 4)) : second);
      continue;
    }
    switch (second)
    {
      case 0: // end of row
        x = 0;
        y++;
        break;
      case 1: // end of picture
        return true;
      case 2: // move
        if (end - p < 2)
          return false;
        x += p[0];
        y += p[1];
        p += 2;
        if (x >= info.width || y >= info.height)
          return false;
        break;
      default: // literal run of `second` pixels, padded to whole 16-bit words
      {
        const size_t count = second;
        const size_t data_bytes = rle4 ? (count + 1) / 2 : count;
        if (data_bytes > static_cast<size_t>(end - p))
          return false;
        for (size_t k = 0; k < count; k++)
          put(rle4 ? ((k & 1) ? (p[k / 2] & 0x0F) : (p[k / 2] >> 4)) : p[k]);
        const size_t padded = data_bytes + (data_bytes & 1);
        p += std::min(padded, static_cast<size_t>(end - p));
        break;
      }
    }
  }
}

} // namespace

bool BMPDecodeBuffer(RGBA8Image& image, const void* data, size_t size)
{
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size < kMinimumFileSize)
  {
    LogError("BMP file too small");
    return false;
  }
  if (bytes[0] != 'B' || bytes[1] != 'M')
  {
    LogError("Invalid BMP signature");
    return false;
  }

  BMPInfo info;
  info.data_offset = ReadU32(bytes + 10);
  info.header_size = ReadU32(bytes + 14);
  const uint32_t stored_width = ReadU32(bytes + 18);
  const uint32_t stored_height = ReadU32(bytes + 22);
  info.bit_count = ReadU16(bytes + 28);
  info.compression = ReadU32(bytes + 30);
  info.image_size = ReadU32(bytes + 34);
  info.colors_used = ReadU32(bytes + 46);

  if (info.header_size == 124)
    LogWarning("BITMAPV5HEADER detected, reading as BITMAPINFOHEADER");
  else if (info.header_size == 108)
    LogWarning("BITMAPV4HEADER detected, reading as BITMAPINFOHEADER");
  else if (info.header_size != 40)
    LogWarning("Unknown BMP header size: %u, attempting to read as BITMAPINFOHEADER", info.header_size);

  if (!IsSupportedFormat(info.compression, info.bit_count))
  {
    LogError("Unsupported BMP format: compression=%u, bit_count=%u", info.compression, info.bit_count);
    return false;
  }

  info.width = MagnitudeOf(stored_width);
  info.height = MagnitudeOf(stored_height);
  info.top_down = (stored_height & 0x80000000u) != 0;
  if (info.width == 0 || info.height == 0)
  {
    LogError("Invalid BMP dimensions: %ux%u", info.width, info.height);
    return false;
  }
  if (info.width >= 65536 || info.height >= 65536 || !ImageSizeWithinLimit(info.width, info.height))
  {
    LogError("BMP dimensions too large: %ux%u", info.width, info.height);
    return false;
  }

  LogInfo("BMP: %ux%u, %u-bit, compression=%u", info.width, info.height, info.bit_count, info.compression);

  const BitFields fields = ReadMasks(info, bytes, size);

  if (!DataIsComplete(info, size))
  {
    LogError("BMP file data incomplete");
    return false;
  }

  std::vector<uint32_t> palette;
  if (info.bit_count <= 8 && !ReadPalette(info, bytes, size, &palette))
  {
    LogError("Failed to load BMP palette");
    return false;
  }

  std::vector<uint32_t> pixels(size_t(info.width) * info.height);
  if (info.compression == kRLE8 || info.compression == kRLE4)
  {
    if (!BMPDecodeRLE(info, bytes, size, palette, pixels))
    {
      LogError("Failed to load compressed BMP data");
      return false;
    }
  }
  else if (!BMPDecodeRows(info, bytes, palette, fields, pixels))
  {
    LogError("Failed to load uncompressed BMP data");
    return false;
  }

  if (info.bit_count == 32 && !fields.alpha_from_file)
  {
    for (uint32_t& pixel : pixels)
      pixel |= kOpaque;
  }

  image.TakePixels(info.width, info.height, std::move(pixels));
  return true;
}

bool LoadBMPBuffer(RGBA8Image& image, const void* data, size_t size)
{
  return BMPDecodeBuffer(image, data, size);
}

bool LoadBMPStream(RGBA8Image& image, const char*, std::FILE* file)
{
  return LoadStreamThroughBuffer(image, file, &BMPDecodeBuffer);
}
