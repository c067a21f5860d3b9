#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class GSTextureFormat : uint8_t;

// Replacement images as files: the record a load fills, the choice of a loader by extension, the
// PNG and DDS loaders and the PNG writer of texture dumps. No state; any thread.
namespace GSTextureReplacements {

struct ReplacementMipLevel
{
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> pixels;
};

// pitch: bytes from one row to the next, a row of pixels for RGBA8, of 4 x 4 blocks for BC.
struct ReplacementImage
{
  uint32_t width = 0;
  uint32_t height = 0;
  GSTextureFormat format{};
  uint8_t alpha_min = 0;
  uint8_t alpha_max = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> pixels;
  std::vector<ReplacementMipLevel> mips;
};

// True on success; a loader that fails leaves the record in no particular state.
using ReplacementImageLoader = bool (*)(const std::string& path, ReplacementImage* image, bool base_level_only);

// By extension, case-insensitively: "png" or "dds", or a prefix of one ("P", "dD"); else null.
ReplacementImageLoader LoaderForFileName(const std::string& path);

// Every colour type and depth becomes RGBA8; no alpha in the file gives alpha 0x80. No mip levels.
bool LoadPNGReplacement(const std::string& path, ReplacementImage* image, bool base_level_only);
// BC1, BC2, BC3 and BC7 (when the active device samples them) and five uncompressed layouts.
bool LoadDDSReplacement(const std::string& path, ReplacementImage* image, bool base_level_only);

// RGBA8 rows `pitch` bytes apart as a PNG at the GS option's compression level.
bool SavePNGImage(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t pitch);

// floor(log2(max(width, height))) + 1.
uint32_t FullMipChainLength(uint32_t width, uint32_t height);

} // namespace GSTextureReplacements
