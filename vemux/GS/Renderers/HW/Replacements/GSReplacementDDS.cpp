#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"

#include <algorithm>
#include <cstring>
#include <optional>

// DDS files: a magic, a 124-byte header with its pixel format, an optional DX10 header, then
// the levels one after the other. All header fields are little-endian 32-bit words.

namespace {

using GSTextureReplacements::ReplacementImage;

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPixelFourCC = 0x4;

constexpr uint32_t FourCC(const char (&s)[5])
{
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Words of the header after the magic: dwSize at 0, then dwFlags, dwHeight, dwWidth,
// dwPitchOrLinearSize, ..., dwMipMapCount at 6 and the pixel format's eight words from 18.
struct Header
{
  uint32_t words[31];
  uint32_t Size() const { return words[0]; }
  uint32_t Flags() const { return words[1]; }
  uint32_t Height() const { return words[2]; }
  uint32_t Width() const { return words[3]; }
  uint32_t PitchOrLinearSize() const { return words[4]; }
  uint32_t MipMapCount() const { return words[6]; }
  const uint32_t* PixelFormat() const { return words + 18; }
};

// Converts one level to RGBA8 in place, or into a new buffer with a new pitch.
using DDSConverter = void (*)(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t& pitch);

template <typename PixelFn>
void ForEachPixel32(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t pitch, PixelFn fn)
{
  for (uint32_t y = 0; y < height; y++)
  {
    uint8_t* row = pixels.data() + size_t{y} * pitch;
    for (uint32_t x = 0; x < width; x++)
      fn(row + size_t{x} * 4);
  }
}

void SwapRedBlue(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t& pitch)
{
  ForEachPixel32(width, height, pixels, pitch, [](uint8_t* p) { std::swap(p[0], p[2]); });
}

void SwapRedBlueOpaque(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t& pitch)
{
  ForEachPixel32(width, height, pixels, pitch, [](uint8_t* p) {
    std::swap(p[0], p[2]);
    p[3] = 0xFF;
  });
}

void SetAlphaHalf(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t& pitch)
{
  ForEachPixel32(width, height, pixels, pitch, [](uint8_t* p) { p[3] = 0x80; });
}

void WidenBGR(uint32_t width, uint32_t height, std::vector<uint8_t>& pixels, uint32_t& pitch)
{
  std::vector<uint8_t> widened(size_t{width} * 4 * height);
  for (uint32_t y = 0; y < height; y++)
  {
    const uint8_t* in = pixels.data() + size_t{y} * pitch;
    uint8_t* out = widened.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; x++, in += 3, out += 4)
    {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 0xFF;
    }
  }
  pixels = std::move(widened);
  pitch = width * 4;
}

struct UncompressedLayout
{
  uint32_t pixel_format[8];  // dwSize, dwFlags, dwFourCC, dwRGBBitCount, R, G, B, A masks
  DDSConverter converter;
};

const UncompressedLayout kUncompressedLayouts[] = {
  {{32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, SwapRedBlue},
  {{32, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, SwapRedBlueOpaque},
  {{32, 0x40, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, SetAlphaHalf},
  {{32, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, WidenBGR},
  {{32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, nullptr},
};

struct Layout
{
  GSTextureFormat format;
  uint32_t block_width;
  uint32_t bytes_per_block;
  DDSConverter converter;
  uint32_t data_offset;
};

struct Compressed
{
  uint32_t fourcc_a, fourcc_b, dxgi;
  GSTextureFormat format;
  bool bc7;
};

constexpr Compressed kCompressed[] = {
  {FourCC("DXT1"), FourCC("DXT1"), 71, GSTextureFormat::BC1, false},
  {FourCC("DXT2"), FourCC("DXT3"), 74, GSTextureFormat::BC2, false},
  {FourCC("DXT4"), FourCC("DXT5"), 77, GSTextureFormat::BC3, false},
  {0, 0, 98, GSTextureFormat::BC7, true},
};

bool ReadWords(std::FILE* file, uint32_t* words, size_t count)
{
  if (std::fread(words, 4, count, file) != count)
    return false;
  // Little-endian words: nothing to swap on x86.
  return true;
}

std::optional<Layout> CompressedLayout(const Header& header, std::FILE* file)
{
  const uint32_t fourcc = header.PixelFormat()[2];
  uint32_t data_offset = 128;
  uint32_t dxgi = 0;
  if (fourcc == FourCC("DX10"))
  {
    // dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2
    uint32_t dx10[5];
    if (!ReadWords(file, dx10, 5) || dx10[1] != 3 || dx10[3] != 1)
      return std::nullopt;
    dxgi = dx10[0];
    data_offset = 148;
  }
  for (const Compressed& c : kCompressed)
  {
    const bool named = dxgi ? dxgi == c.dxgi : c.fourcc_a != 0 && (fourcc == c.fourcc_a || fourcc == c.fourcc_b);
    if (!named)
      continue;
    // Compressed replacements are uploaded as they are: a device that cannot sample them gets none.
    const GSDevice* device = g_active_gs_device;
    if (!device || !(c.bc7 ? device->Features().bc7_textures : device->Features().bc1to3_textures))
      return std::nullopt;
    return Layout{c.format, 4, c.format == GSTextureFormat::BC1 ? 8u : 16u, nullptr, data_offset};
  }
  return std::nullopt;
}

std::optional<Layout> UncompressedLayoutOf(const Header& header)
{
  for (const UncompressedLayout& l : kUncompressedLayouts)
  {
    if (std::memcmp(l.pixel_format, header.PixelFormat(), sizeof(l.pixel_format)) == 0)
      return Layout{GSTextureFormat::Color, 1, l.pixel_format[3] / 8, l.converter, 128};
  }
  return std::nullopt;
}

uint64_t BlocksOf(uint32_t pixels, uint32_t block_width)
{
  return std::max<uint64_t>(1, (uint64_t{pixels} + block_width - 1) / block_width);
}

// Reads one level at the file's position. The level must fit in what is left of the file, so a
// header cannot make the reader allocate more than the file holds.
bool ReadLevel(std::FILE* file, const std::string& path, const Layout& layout, bool top, uint32_t width,
               uint32_t height, uint64_t size, std::vector<uint8_t>& pixels, uint32_t& pitch)
{
  if (top && layout.block_width > 1 && (width % layout.block_width != 0 || height % layout.block_width != 0))
  {
    LogError("Invalid dimensions for DDS texture %s. For compressed textures of this format, the width/height of "
             "the first mip level must be a multiple of %u.",
             path.c_str(), layout.block_width);
    return false;
  }
  const int64_t position = FileSystem::TellFile64(file);
  const int64_t file_size = FileSystem::SizeOfOpenFile(file);
  if (position < 0 || file_size < position || size > static_cast<uint64_t>(file_size - position))
    return false;
  pixels.assign(static_cast<size_t>(size), 0);
  if (std::fread(pixels.data(), 1, pixels.size(), file) != pixels.size())
    return false;
  if (layout.converter)
    layout.converter(width, height, pixels, pitch);
  return true;
}

} // namespace

bool GSTextureReplacements::LoadDDSReplacement(const std::string& path, ReplacementImage* image, bool base_level_only)
{
  FileSystem::OwnedFile owned = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", nullptr);
  std::FILE* file = owned.get();
  if (!file)
    return false;

  uint32_t magic = 0;
  Header header;
  if (!ReadWords(file, &magic, 1) || magic != kMagic || !ReadWords(file, header.words, 31) || header.Size() < 124 ||
      header.Width() < 1 || header.Width() > 32767 || header.Height() < 1 || header.Height() > 32767 ||
      (header.Flags() & kFlagDepth))
  {
    return false;
  }
  const uint32_t width = header.Width();
  const uint32_t height = header.Height();
  // A count past the full chain would only name levels of 1 x 1 again.
  const uint32_t full_chain = FullMipChainLength(width, height);
  uint32_t levels = 1;
  if (header.Flags() & kFlagMipMapCount)
    levels = header.MipMapCount() ? std::min(header.MipMapCount(), full_chain) : full_chain;

  const std::optional<Layout> layout =
    (header.PixelFormat()[1] & kPixelFourCC) ? CompressedLayout(header, file) : UncompressedLayoutOf(header);
  if (!layout)
    return false;

  const uint64_t row_bytes = BlocksOf(width, layout->block_width) * layout->bytes_per_block;
  uint64_t pitch = row_bytes;
  if ((header.Flags() & kFlagPitch) && (header.Flags() & kFlagLinearSize))
  {
    // A stated pitch may pad rows but never cut them short.
    pitch = header.PitchOrLinearSize();
    if (pitch < row_bytes)
      return false;
  }
  const uint64_t top_size = BlocksOf(height, layout->block_width) * pitch;

  const int64_t file_size = FileSystem::SizeOfOpenFile(file);
  if (file_size <= static_cast<int64_t>(layout->data_offset) ||
      FileSystem::SeekFile64(file, layout->data_offset, SEEK_SET) != 0)
  {
    return false;
  }

  image->width = width;
  image->height = height;
  image->format = layout->format;
  image->pitch = static_cast<uint32_t>(pitch);
  image->mips.clear();
  if (!ReadLevel(file, path, *layout, true, width, height, top_size, image->pixels, image->pitch))
    return false;

  if (base_level_only)
    return true;
  for (uint32_t i = 1; i < levels; i++)
  {
    ReplacementMipLevel level;
    level.width = std::max(1u, width >> i);
    level.height = std::max(1u, height >> i);
    const uint64_t level_pitch = BlocksOf(level.width, layout->block_width) * layout->bytes_per_block;
    level.pitch = static_cast<uint32_t>(level_pitch);
    const uint64_t size = BlocksOf(level.height, layout->block_width) * level_pitch;
    if (!ReadLevel(file, path, *layout, false, level.width, level.height, size, level.pixels, level.pitch))
      break;
    image->mips.push_back(std::move(level));
  }
  return true;
}
