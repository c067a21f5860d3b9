#include "launcher/PngEncoding.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace launcher {
namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void noFlush(png_structp) {}

// The encoder reports errors by a jump back to the setjmp below; nothing between the two owns
// anything, so the jump leaves no destructor unrun.
bool encodeRows(png_structp png, png_infop info, png_bytepp rows, std::uint32_t width, std::uint32_t height)
{
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool encodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride, std::string* png)
{
  png->clear();
  std::vector<png_bytep> rows;
  try {
    rows.resize(height);
  } catch (...) {
    return false;
  }
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels + y * stride);
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!writer)
    return false;
  png_infop info = png_create_info_struct(writer);
  bool ok = info != nullptr;
  if (ok) {
    png_set_write_fn(writer, png, appendBytes, noFlush);
    ok = encodeRows(writer, info, rows.data(), width, height);
  }
  png_destroy_write_struct(&writer, info ? &info : nullptr);
  return ok;
}

}  // namespace launcher
