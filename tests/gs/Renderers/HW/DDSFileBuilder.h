#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// DDS files written field by field, so tests can state exactly what a header says.
struct DDSFileBuilder
{
  static constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                            kMipMapCount = 0x20000, kLinearSize = 0x80000, kDepth = 0x800000;

  uint32_t size = 124;
  uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat;
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t pitch_or_linear_size = 0;
  uint32_t mip_map_count = 0;
  // dwSize, dwFlags, dwFourCC, dwRGBBitCount, R, G, B, A masks
  uint32_t pixel_format[8] = {32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  bool dx10 = false;
  // dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2
  uint32_t dx10_header[5] = {98, 3, 0, 1, 0};
  std::vector<uint8_t> data;

  static uint32_t FourCC(const char* s) { return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
                                                   uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24; }

  DDSFileBuilder& Compressed(const char* fourcc)
  {
    const uint32_t pf[8] = {32, 0x4, FourCC(fourcc), 0, 0, 0, 0, 0};
    std::memcpy(pixel_format, pf, sizeof(pf));
    return *this;
  }
  DDSFileBuilder& Uncompressed(uint32_t pf_flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
  {
    const uint32_t pf[8] = {32, pf_flags, 0, bits, r, g, b, a};
    std::memcpy(pixel_format, pf, sizeof(pf));
    return *this;
  }
  DDSFileBuilder& DX10(uint32_t dxgi_format)
  {
    Compressed("DX10");
    dx10 = true;
    dx10_header[0] = dxgi_format;
    return *this;
  }

  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint32_t> words(32, 0);
    words[0] = 0x20534444;
    words[1] = size;
    words[2] = flags;
    words[3] = height;
    words[4] = width;
    words[5] = pitch_or_linear_size;
    words[7] = mip_map_count;
    std::memcpy(&words[19], pixel_format, sizeof(pixel_format));
    words[27] = 0x1000;
    if (dx10)
      words.insert(words.end(), dx10_header, dx10_header + 5);
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

  void Write(const std::string& path) const
  {
    const std::vector<uint8_t> bytes = Bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
};
