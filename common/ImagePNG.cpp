#include "common/Image.h"
#include "common/ImageCodecs.h"

#include <png.h>

#include <cstring>
#include <utility>

// libpng reports errors by long-jumping to the setjmp of the function that called it. Only the
// functions marked below hold that jump point, and nothing with a destructor is created in the
// frames a jump abandons (libpng's own and the read and write callbacks).

namespace {

struct BufferReader
{
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromBuffer(png_structp png, png_bytep out, size_t length)
{
  BufferReader* reader = static_cast<BufferReader*>(png_get_io_ptr(png));
  // A file cut short fails here rather than handing libpng bytes it never had.
  if (length > reader->size - reader->position)
    png_error(png, "Read error");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

void ReadFromStream(png_structp png, png_bytep out, size_t length)
{
  if (std::fread(out, length, 1, static_cast<std::FILE*>(png_get_io_ptr(png))) != 1)
    png_error(png, "Read error");
}

void AppendToBuffer(png_structp png, png_bytep data, size_t length)
{
  std::vector<uint8_t>* buffer = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  buffer->insert(buffer->end(), data, data + length);
}

void WriteToStream(png_structp png, png_bytep data, size_t length)
{
  if (std::fwrite(data, length, 1, static_cast<std::FILE*>(png_get_io_ptr(png))) != 1)
    png_error(png, "file write error");
}

void FlushNothing(png_structp)
{
}

struct DecodedPNG
{
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  std::vector<png_bytep> rows;
};

// Holds the jump point: false when libpng jumped back.
bool DecodePNG(png_structp png, png_infop info, void* io, png_rw_ptr read, DecodedPNG* out)
{
  if (setjmp(png_jmpbuf(png)))
    return false;

  png_set_read_fn(png, io, read);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (!CheckImageSize("PNG", width, height))
    return false;

  if (bit_depth == 16)
    png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  else if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  if (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_PALETTE || color_type == PNG_COLOR_TYPE_GRAY)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // png_read_image would turn this on itself for an interlaced file, with a warning.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Every colour type comes out as four 8-bit channels; rows are never written past their end.
  if (png_get_rowbytes(png, info) != size_t(width) * 4)
    return false;

  out->pixels.resize(size_t(width) * height);
  out->rows.resize(height);
  for (png_uint_32 y = 0; y < height; y++)
    out->rows[y] = reinterpret_cast<png_bytep>(out->pixels.data() + size_t(y) * width);
  png_read_image(png, out->rows.data());
  out->width = width;
  out->height = height;
  return true;
}

bool LoadPNG(RGBA8Image& image, void* io, png_rw_ptr read)
{
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  if (!info)
  {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  DecodedPNG decoded;
  const bool ok = DecodePNG(png, info, io, read, &decoded);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok)
    image.TakePixels(decoded.width, decoded.height, std::move(decoded.pixels));
  return ok;
}

// Holds the jump point: false when libpng jumped back.
bool EncodePNG(png_structp png, png_infop info, const RGBA8Image& image, void* io, png_rw_ptr write, uint8_t quality)
{
  if (setjmp(png_jmpbuf(png)))
    return false;

  png_set_write_fn(png, io, write, FlushNothing);
  png_set_compression_level(png, quality / 10 < 9 ? quality / 10 : 9);
  const uint32_t width = image.GetWidth(), height = image.GetHeight();
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const uint32_t* pixels = image.GetPixels().data();
  for (uint32_t y = 0; y < height; y++)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + size_t(y) * width));
  png_write_end(png, nullptr);
  return true;
}

bool SavePNG(const RGBA8Image& image, void* io, png_rw_ptr write, uint8_t quality)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  if (!info)
  {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool ok = EncodePNG(png, info, image, io, write, quality);
  png_destroy_write_struct(&png, &info);
  return ok;
}

} // namespace

bool LoadPNGBuffer(RGBA8Image& image, const void* data, size_t size)
{
  BufferReader reader{static_cast<const uint8_t*>(data), size, 0};
  return LoadPNG(image, &reader, ReadFromBuffer);
}

bool LoadPNGStream(RGBA8Image& image, const char*, std::FILE* file)
{
  return LoadPNG(image, file, ReadFromStream);
}

bool SavePNGBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality)
{
  buffer.clear();
  buffer.reserve(size_t(image.GetWidth()) * image.GetHeight() * 2);
  return SavePNG(image, &buffer, AppendToBuffer, quality);
}

bool SavePNGStream(const RGBA8Image& image, const char*, std::FILE* file, uint8_t quality)
{
  return SavePNG(image, file, WriteToStream, quality);
}
