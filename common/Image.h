#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A plain 32-bit picture: width × height pixels, top row first, rows packed. A pixel holds red in
// bits 0-7, green in 8-15, blue in 16-23 and alpha in 24-31, so its bytes are R, G, B, A.
//
// Files are read and written as PNG, JPEG, WebP or BMP, chosen by the extension of the name
// ignoring case; an extension that is a prefix of a known one picks that codec, and a name
// without one is PNG. Quality is the PNG compression level times ten, the JPEG quality or the
// WebP quality factor; BMP ignores it.
class RGBA8Image
{
public:
  RGBA8Image();
  RGBA8Image(uint32_t width, uint32_t height, std::vector<uint32_t> pixels);
  RGBA8Image(const RGBA8Image& other);
  RGBA8Image(RGBA8Image&& other) noexcept;
  RGBA8Image& operator=(const RGBA8Image& other);
  RGBA8Image& operator=(RGBA8Image&& other) noexcept;
  ~RGBA8Image();

  uint32_t GetWidth() const { return m_width; }
  uint32_t GetHeight() const { return m_height; }
  const std::vector<uint32_t>& GetPixels() const { return m_pixels; }
  std::vector<uint32_t>& GetPixels() { return m_pixels; }

  void TakePixels(uint32_t width, uint32_t height, std::vector<uint32_t> pixels);

  // Loaders replace the size and the pixels. Only a JPEG that fails while its rows are read leaves
  // the image changed: at its new size, with the rows decoded so far.
  bool LoadFile(const char* path);
  bool LoadStream(const char* file_name, std::FILE* file);
  bool LoadMemory(const char* file_name, const void* data, size_t size);

  // A file that cannot be written whole is removed.
  bool SaveFile(const char* path, uint8_t quality) const;
  // True only when the codec succeeded and the stream was flushed.
  bool SaveStream(const char* file_name, std::FILE* file, uint8_t quality) const;

private:
  uint32_t m_width;
  uint32_t m_height;
  std::vector<uint32_t> m_pixels;
};
