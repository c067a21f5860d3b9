#pragma once

#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include <cstdint>
#include <set>
#include <vector>

// A texture whose level-0 contents live in memory, so tests can see what the device layer wrote
// and read. Rows are GetRowBytes(width) apart (rows of blocks for block formats).
class CpuTexture final : public GSTexture
{
public:
  CpuTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels, GSTextureFormat format);
  ~CpuTexture() override;

  uint64_t GetUIHandle() const override;
  bool Upload(const GSRect& rect, const void* data, uint32_t pitch, int layer) override;
  bool MapForWrite(Map& map, const GSRect* rect, int layer) override;
  void UnmapWrite() override;
  void BuildMipmaps() override;

  uint32_t Pitch() const { return GetRowBytes(static_cast<uint32_t>(m_width)); }
  uint8_t* PixelAt(int32_t x, int32_t y);
  uint32_t Pixel32(int32_t x, int32_t y);
  void SetPixel32(int32_t x, int32_t y, uint32_t value);
  void Fill32(uint32_t value);
  // What a back end does when it binds the texture: a pending clear fills it with the clear
  // value; invalidated contents become a poison pattern, so a test sees them being read.
  void ResolvePendingState();

  static constexpr uint32_t kPoison = 0xCDCDCDCD;
  // Textures alive now, over all tests of the process.
  static int live;
  static bool IsLive(const GSTexture* texture);

  std::vector<uint8_t> contents;
  bool mappable = true; // MapForWrite fails when false
  int uploads = 0;      // Upload calls
  int maps = 0;         // successful MapForWrite calls
  int mipmap_builds = 0;
};

// A download texture that copies from CpuTexture contents when the copy is queued.
class CpuDownloadTexture final : public GSDownloadTexture
{
public:
  CpuDownloadTexture(uint32_t width, uint32_t height, GSTextureFormat format);

  void ReadFromTexture(const GSRect& dst_rect, GSTexture* source, const GSRect& src_rect, uint32_t level,
                       bool use_transfer_pitch) override;
  bool MapForRead(const GSRect& rect) override;
  void UnmapRead() override;
  void WaitForCopy() override;

  void SetPitchForTest(uint32_t pitch) { m_current_pitch = pitch; }

  std::vector<uint8_t> buffer;
  uint32_t pitch;
  bool copy_waited = false;
  bool fail_map = false;
};
