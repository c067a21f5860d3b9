#include "vemux/GS/GSPngWriter.h"

#include "common/FileSystem.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Layout
{
  int source_bytes;
  int first_bytes, first_colour_type;
  const char* first_suffix;
  int second_colour_type;  // -1: no second image
  const char* second_suffix;
  int bit_depth;
};

constexpr Layout kLayouts[] = {
  {4, 4, PNG_COLOR_TYPE_RGBA, "_full.png", -1, nullptr, 8},
  {4, 3, PNG_COLOR_TYPE_RGB, ".png", -1, nullptr, 8},
  {4, 3, PNG_COLOR_TYPE_RGB, ".png", PNG_COLOR_TYPE_GRAY, "_alpha.png", 8},
  {4, 1, PNG_COLOR_TYPE_GRAY, "_alpha.png", -1, nullptr, 8},
  {1, 1, PNG_COLOR_TYPE_GRAY, "_R8I.png", -1, nullptr, 8},
  {2, 2, PNG_COLOR_TYPE_GRAY, "_R16I.png", -1, nullptr, 16},
  {4, 2, PNG_COLOR_TYPE_GRAY, "_R32I_lsb.png", PNG_COLOR_TYPE_GRAY, "_R32I_msb.png", 16},
};

void WriteData(png_structp png, png_bytep data, size_t length)
{
  std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length)
    png_error(png, "file write error");
}

void FlushNothing(png_structp)
{
}

// What one image takes of each source pixel.
struct Image
{
  const uint8_t* pixels;
  uint8_t* row;
  int width, height, pitch;
  int source_bytes, offset, bytes;
  int colour_type, bit_depth;
  unsigned compression;
  bool swap_16bit, bgr;
};

// Encodes the image; a libpng error returns here as false. Nothing in this frame or below it
// needs destroying, as the error jumps over the frames between.
bool Encode(png_structp png, png_infop info, std::FILE* file, const Image& im)
{
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_write_fn(png, file, WriteData, FlushNothing);
  png_set_compression_level(png, static_cast<int>(im.compression));
  png_set_IHDR(png, info, static_cast<png_uint_32>(im.width), static_cast<png_uint_32>(im.height), im.bit_depth,
               im.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (im.swap_16bit)
    png_set_swap(png);
  if (im.bgr)
    png_set_bgr(png);
  for (int y = 0; y < im.height; y++)
  {
    const uint8_t* line = im.pixels + static_cast<ptrdiff_t>(y) * im.pitch;
    for (int x = 0; x < im.width; x++)
      std::memcpy(im.row + x * im.bytes, line + x * im.source_bytes + im.offset, static_cast<size_t>(im.bytes));
    png_write_row(png, im.row);
  }
  png_write_end(png, nullptr);
  return true;
}

} // namespace

bool GSPngWriter::WriteOne(const char* path, GSPngFormat format, const uint8_t* pixels, uint8_t* row, int width,
                           int height, int pitch, unsigned compression, bool rb_swapped, bool first)
{
  const Layout& l = kLayouts[format];
  Image im;
  im.pixels = pixels;
  im.row = row;
  im.width = width;
  im.height = height;
  im.pitch = pitch;
  im.source_bytes = l.source_bytes;
  im.offset = first ? 0 : l.first_bytes;
  im.bytes = first ? l.first_bytes : l.source_bytes - l.first_bytes;
  im.colour_type = first ? l.first_colour_type : PNG_COLOR_TYPE_GRAY;
  im.bit_depth = l.bit_depth;
  im.compression = compression;
  im.swap_16bit = format == kGSPngR16 || format == kGSPngR32;
  im.bgr = rb_swapped && (im.colour_type & PNG_COLOR_MASK_COLOR);

  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "wb", nullptr);
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  if (!info)
  {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool written = Encode(png, info, file.get(), im);
  png_destroy_write_struct(&png, &info);
  return written;
}

bool GSPngWriter::Save(GSPngFormat format, const char* file, const uint8_t* pixels, int width, int height, int pitch,
                       unsigned compression, bool rb_swapped)
{
  const Layout& l = kLayouts[format];
  const std::string name(file);
  const std::string base = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
  const unsigned level = compression < 10 ? compression : 1;
  std::vector<uint8_t> row(static_cast<size_t>(width > 0 ? width : 0) * l.first_bytes + 1);

  bool ok = WriteOne((base + l.first_suffix).c_str(), format, pixels, row.data(), width, height, pitch, level,
                     rb_swapped, true);
  if (ok && l.second_colour_type >= 0)
    ok = WriteOne((base + l.second_suffix).c_str(), format, pixels, row.data(), width, height, pitch, level, false,
                  false);
  return ok;
}
