#include "common/BMP.h"

#include "common/Image.h"
#include "common/ImageCodecs.h"
#include "common/Logger.h"

#include <cstdint>
#include <limits>

namespace {

constexpr size_t kHeadersSize = 54;

void PutU16(uint8_t* p, uint32_t value)
{
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* p, uint32_t value)
{
  PutU16(p, value);
  PutU16(p + 2, value >> 16);
}

} // namespace

bool BMPEncodeBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer)
{
  const uint32_t width = image.GetWidth(), height = image.GetHeight();
  if (width == 0 || height == 0)
  {
    LogError("Invalid BMP dimensions: %ux%u", width, height);
    return false;
  }
  const uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
  const uint64_t data_size = stride * height;
  // The size fields are 32 bits wide.
  if (kHeadersSize + data_size > std::numeric_limits<uint32_t>::max())
  {
    LogError("BMP dimensions too large: %ux%u", width, height);
    return false;
  }

  buffer.assign(kHeadersSize + data_size, 0);
  uint8_t* out = buffer.data();
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out + 2, static_cast<uint32_t>(kHeadersSize + data_size));
  PutU32(out + 10, kHeadersSize);
  PutU32(out + 14, 40);
  PutU32(out + 18, width);
  PutU32(out + 22, height);
  PutU16(out + 26, 1);
  PutU16(out + 28, 24);
  PutU32(out + 34, static_cast<uint32_t>(data_size));

  const std::vector<uint32_t>& pixels = image.GetPixels();
  for (uint32_t i = 0; i < height; i++)
  {
    const uint32_t* row = pixels.data() + size_t(height - 1 - i) * width;
    uint8_t* dest = out + kHeadersSize + i * stride;
    for (uint32_t x = 0; x < width; x++)
    {
      dest[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      dest[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      dest[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  return true;
}

bool SaveBMPBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t)
{
  return BMPEncodeBuffer(image, buffer);
}

bool SaveBMPStream(const RGBA8Image& image, const char*, std::FILE* file, uint8_t)
{
  std::vector<uint8_t> buffer;
  return BMPEncodeBuffer(image, buffer) && WriteWholeBuffer(file, buffer.data(), buffer.size());
}
