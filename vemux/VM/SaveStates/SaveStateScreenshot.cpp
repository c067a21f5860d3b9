// The preview picture of a save state: captured from the GS, written into the archive as PNG and
// read back for the lists of slots.
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/SaveStateArchiveEntries.h"

#include "common/Image.h"
#include "common/ImageCodecs.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <png.h>
#include <zip.h>

#include <csetjmp>

namespace {

constexpr uint32_t kCaptureWidth = 640;
constexpr uint32_t kCaptureHeight = 480;
// Compression level 5 of the PNG writer (quality / 10).
constexpr uint8_t kPngQuality = 50;

void PngReadFromEntry(png_structp png, png_bytep data, png_size_t length)
{
  auto* file = static_cast<zip_file_t*>(png_get_io_ptr(png));
  if (zip_fread(file, data, length) != static_cast<zip_int64_t>(length))
    png_error(png, "read from the archive failed");
}

// Encodes the picture, made opaque, into `source`, which is open for writing.
bool EncodePng(zip_source_t* source, StateScreenshot& screenshot)
{
  for (uint32_t& pixel : screenshot.pixels)
    pixel |= 0xFF000000u;
  const RGBA8Image image(screenshot.width, screenshot.height, screenshot.pixels);
  std::vector<uint8_t> png;
  if (!SavePNGBuffer(image, png, kPngQuality))
    return false;
  return zip_source_write(source, png.data(), png.size()) == static_cast<zip_int64_t>(png.size());
}

// Decodes the entry's PNG into the caller's outputs; false on a refused header or a libpng error.
bool DecodeScreenshotEntry(zip_file_t* file, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels)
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
  std::vector<uint8_t> row;
  if (setjmp(png_jmpbuf(png)))
  {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, file, PngReadFromEntry);
  png_read_info(png, info);
  png_uint_32 w = 0;
  png_uint_32 h = 0;
  int bit_depth = 0;
  int color_type = 0;
  // A damaged or hostile archive could ask for any size and depth: rows are read as 8-bit samples
  // into a buffer of width x height, so larger pictures and other depths are refused.
  if (png_get_IHDR(png, info, &w, &h, &bit_depth, &color_type, nullptr, nullptr, nullptr) != 1 || w == 0 || h == 0 ||
      w > SaveState::kMaxScreenshotSide || h > SaveState::kMaxScreenshotSide || bit_depth != 8)
  {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  *width = w;
  *height = h;
  pixels->resize(static_cast<size_t>(w) * h, 0);
  const uint32_t channels = color_type == PNG_COLOR_TYPE_RGBA ? 4 : color_type == PNG_COLOR_TYPE_RGB ? 3 : 0;
  if (channels != 0)
  {
    row.resize(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < h; ++y)
    {
      png_read_row(png, row.data(), nullptr);
      uint32_t* out = pixels->data() + static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < w; ++x)
      {
        const uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
        out[x] = p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace

std::unique_ptr<StateScreenshot> SaveState::CaptureScreenshot()
{
  auto screenshot = std::make_unique<StateScreenshot>();
  if (!MTGS::SaveMemorySnapshot(kCaptureWidth, kCaptureHeight, true, false, &screenshot->width, &screenshot->height,
                                &screenshot->pixels) ||
      screenshot->pixels.size() != static_cast<size_t>(screenshot->width) * screenshot->height)
  {
    return nullptr;
  }
  return screenshot;
}

bool SaveState::AddScreenshotEntry(zip* archive, StateScreenshot& screenshot)
{
  zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
  if (!source)
    return false;
  if (zip_source_begin_write(source) != 0)
  {
    zip_source_free(source);
    return false;
  }
  if (!EncodePng(source, screenshot))
  {
    zip_source_rollback_write(source);
    zip_source_free(source);
    return false;
  }
  if (zip_source_commit_write(source) != 0)
  {
    zip_source_free(source);
    return false;
  }
  const zip_int64_t index = zip_file_add(archive, kScreenshotEntryName, source, 0);
  if (index < 0)
  {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

bool SaveState::ReadScreenshotFromFile(const std::string& path, uint32_t* width, uint32_t* height,
                                       std::vector<uint32_t>* pixels)
{
  int open_error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &open_error);
  if (!archive)
  {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    Logger::FormatAndWrite(1, kLogErrorColor, "Failed to open zip file '{}' for save state screenshot: {}", path,
                           zip_error_strerror(&error));
    zip_error_fini(&error);
    return false;
  }
  bool result = false;
  if (zip_file_t* file = zip_fopen(archive, kScreenshotEntryName, 0))
  {
    result = DecodeScreenshotEntry(file, width, height, pixels);
    zip_fclose(file);
  }
  if (zip_close(archive) != 0)
  {
    Logger::FormatAndWrite(1, kLogErrorColor, "Failed to close zip file: {}", zip_error_code_zip(zip_get_error(archive)));
    zip_discard(archive);
  }
  return result;
}
