#pragma once

#include <cstdint>

// Channel layouts of PNG dumps: which bytes of each source pixel go to which image.
enum GSPngFormat : int
{
  kGSPngRgba = 0,      // 4 bytes: RGBA, "_full.png"
  kGSPngRgb = 1,       // 4 bytes: RGB of bytes 0-2, ".png"
  kGSPngRgbAlpha = 2,  // 4 bytes: RGB ".png" and byte 3 as grey "_alpha.png"
  kGSPngAlpha = 3,     // 4 bytes: byte 0 as grey, "_alpha.png"
  kGSPngR8 = 4,        // 1 byte: grey, "_R8I.png"
  kGSPngR16 = 5,       // 2 bytes (little-endian): 16-bit grey, "_R16I.png"
  kGSPngR32 = 6,       // 4 bytes: low and high halves as 16-bit grey, "_R32I_lsb.png" and "_R32I_msb.png"
};

// PNG files of the GS's debugging dumps, written with libpng.
namespace GSPngWriter {

// Writes the pixels (rows pitch bytes apart) as the format's one or two images. File names are
// `file` without its last four characters (its extension) followed by the image's suffix. A
// compression of 10 or more means level 1. rb_swapped says the source colour is in BGR order.
// False on any failure, with no message; a second image is written only after the first.
bool Save(GSPngFormat format, const char* file, const uint8_t* pixels, int width, int height, int pitch,
          unsigned compression, bool rb_swapped);

// Writes the first or the second image of the format to path, using `row` (width x the image's
// bytes per pixel) to assemble each row.
bool WriteOne(const char* path, GSPngFormat format, const uint8_t* pixels, uint8_t* row, int width, int height,
              int pitch, unsigned compression, bool rb_swapped, bool first);

} // namespace GSPngWriter
