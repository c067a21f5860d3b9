#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPngWriter.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include "common/FileSystem.h"
#include "common/ImageCodecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// Holds the jump point: false when libpng jumped back. Every valid file comes out as 8-bit RGBA:
// palettes, low grey depths and transparency chunks are expanded, 16-bit samples stripped, grey
// widened to colour, and an image without alpha gets 0x80, the GS's full opacity.
bool DecodeRows(png_structp png, png_infop info, std::FILE* file, GSTextureReplacements::ReplacementImage* image)
{
  if (setjmp(png_jmpbuf(png)))
    return false;

  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  if (png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr) == 0 ||
      width == 0 || height == 0 || !ImageSizeWithinLimit(width, height))
  {
    return false;
  }

  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0x80, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4)
    return false;

  image->width = width;
  image->height = height;
  image->format = GSTextureFormat::Color;
  image->pitch = width * 4;
  image->pixels.assign(size_t{image->pitch} * height, 0);
  image->mips.clear();
  for (int pass = 0; pass < passes; pass++)
  {
    for (png_uint_32 y = 0; y < height; y++)
      png_read_row(png, image->pixels.data() + size_t{y} * image->pitch, nullptr);
  }
  return true;
}

} // namespace

bool GSTextureReplacements::LoadPNGReplacement(const std::string& path, ReplacementImage* image,
                                               bool /*base_level_only*/)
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
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", nullptr);
  const bool ok = file && DecodeRows(png, info, file.get(), image);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool GSTextureReplacements::SavePNGImage(const std::string& path, uint32_t width, uint32_t height,
                                         const uint8_t* pixels, uint32_t pitch)
{
  std::vector<uint8_t> row(size_t{width} * 4 + 1);
  return GSPngWriter::WriteOne(path.c_str(), kGSPngRgba, pixels, row.data(), static_cast<int>(width),
                               static_cast<int>(height), static_cast<int>(pitch),
                               g_gs_active_options.png_compression_level, false, true);
}
