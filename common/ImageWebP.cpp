#include "common/Image.h"
#include "common/ImageCodecs.h"
#include "common/Logger.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <utility>

bool LoadWebPBuffer(RGBA8Image& image, const void* data, size_t size)
{
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes, size, &width, &height) || width < 1 || height < 1)
  {
    LogError("WebPGetInfo() failed");
    return false;
  }
  if (!CheckImageSize("WebP", static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    return false;

  const size_t stride = size_t(width) * 4;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  if (!WebPDecodeRGBAInto(bytes, size, reinterpret_cast<uint8_t*>(pixels.data()), stride * size_t(height),
                          static_cast<int>(stride)))
  {
    LogError("WebPDecodeRGBAInto() failed");
    return false;
  }
  image.TakePixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(pixels));
  return true;
}

bool LoadWebPStream(RGBA8Image& image, const char*, std::FILE* file)
{
  return LoadStreamThroughBuffer(image, file, &LoadWebPBuffer);
}

namespace {

// Encodes and hands the bytes to `consume`; the encoder's output is released afterwards.
template <typename Consume>
bool EncodeWebP(const RGBA8Image& image, uint8_t quality, Consume&& consume)
{
  uint8_t* output = nullptr;
  const size_t size =
    WebPEncodeRGBA(reinterpret_cast<const uint8_t*>(image.GetPixels().data()), static_cast<int>(image.GetWidth()),
                   static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth() * 4),
                   static_cast<float>(quality), &output);
  const bool ok = size != 0 && consume(output, size);
  WebPFree(output);
  return ok;
}

} // namespace

bool SaveWebPBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality)
{
  return EncodeWebP(image, quality, [&buffer](const uint8_t* data, size_t size) {
    buffer.assign(data, data + size);
    return true;
  });
}

bool SaveWebPStream(const RGBA8Image& image, const char*, std::FILE* file, uint8_t quality)
{
  return EncodeWebP(image, quality,
                    [file](const uint8_t* data, size_t size) { return WriteWholeBuffer(file, data, size); });
}
