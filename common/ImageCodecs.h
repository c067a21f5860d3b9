#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class RGBA8Image;

// One row of the codec table of RGBA8Image.
struct ImageFormatHandler
{
  const char* extension;
  bool (*load_buffer)(RGBA8Image& image, const void* data, size_t size);
  bool (*save_buffer)(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality);
  bool (*load_stream)(RGBA8Image& image, const char* file_name, std::FILE* file);
  bool (*save_stream)(const RGBA8Image& image, const char* file_name, std::FILE* file, uint8_t quality);
};

// Searched in order: "png", "jpg", "jpeg", "webp", "bmp".
extern const ImageFormatHandler g_ImageFormatHandlers[5];

// No decoder makes a picture above this many pixels (8192 × 8192), so a small damaged or hostile
// file cannot make it allocate gigabytes before its data is found missing.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
bool ImageSizeWithinLimit(uint64_t width, uint64_t height);
// Logs "Image dimensions too large" and returns false when the size passes the limit.
bool CheckImageSize(const char* codec, uint64_t width, uint64_t height);

// Stream loading for codecs that decode a whole file at once: reads the whole stream, decodes it.
bool LoadStreamThroughBuffer(RGBA8Image& image, std::FILE* file,
                             bool (*load_buffer)(RGBA8Image& image, const void* data, size_t size));
// One fwrite of one item; true when it was written.
bool WriteWholeBuffer(std::FILE* file, const void* data, size_t size);

bool LoadPNGBuffer(RGBA8Image& image, const void* data, size_t size);
bool SavePNGBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality);
bool LoadPNGStream(RGBA8Image& image, const char* file_name, std::FILE* file);
bool SavePNGStream(const RGBA8Image& image, const char* file_name, std::FILE* file, uint8_t quality);

bool LoadJPEGBuffer(RGBA8Image& image, const void* data, size_t size);
bool SaveJPEGBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality);
bool LoadJPEGStream(RGBA8Image& image, const char* file_name, std::FILE* file);
bool SaveJPEGStream(const RGBA8Image& image, const char* file_name, std::FILE* file, uint8_t quality);

bool LoadWebPBuffer(RGBA8Image& image, const void* data, size_t size);
bool SaveWebPBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality);
bool LoadWebPStream(RGBA8Image& image, const char* file_name, std::FILE* file);
bool SaveWebPStream(const RGBA8Image& image, const char* file_name, std::FILE* file, uint8_t quality);

bool LoadBMPBuffer(RGBA8Image& image, const void* data, size_t size);
bool SaveBMPBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer, uint8_t quality);
bool LoadBMPStream(RGBA8Image& image, const char* file_name, std::FILE* file);
bool SaveBMPStream(const RGBA8Image& image, const char* file_name, std::FILE* file, uint8_t quality);
