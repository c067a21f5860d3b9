#pragma once

#include <cstddef>
#include <cstdint>

class GSTexture;
enum class GSTextureFormat : uint8_t;
struct GSRect;

// A staging texture that brings texture contents back to the CPU: copies are queued into it,
// then it is mapped and read.
class GSDownloadTexture
{
public:
  // Where a rectangle lies in the mapped memory.
  struct CopyExtent
  {
    size_t offset;      // of the rectangle's first byte
    uint32_t row_bytes; // bytes per copied row
    uint32_t rows;      // rows (of 4 x 4 blocks for block formats)
  };

  virtual ~GSDownloadTexture();

  // Queues a GPU copy of the source rectangle of one level into the destination rectangle.
  virtual void ReadFromTexture(const GSRect& dst_rect, GSTexture* source, const GSRect& src_rect, uint32_t level,
                               bool use_transfer_pitch = true) = 0;
  // Makes the mapped pointer and pitch valid for the rectangle.
  virtual bool MapForRead(const GSRect& rect) = 0;
  virtual void UnmapRead() = 0;
  // Waits until the queued copies are done.
  virtual void WaitForCopy() = 0;

  uint32_t GetWidth() const { return m_width; }
  uint32_t GetHeight() const { return m_height; }
  GSTextureFormat GetFormat() const { return m_format; }
  bool IsMapped() const { return m_map_pointer != nullptr; }
  const uint8_t* GetMapPointer() const { return m_map_pointer; }
  uint32_t GetMapPitch() const { return m_current_pitch; }

  // Bytes of a row of `width` texels (whole blocks for block formats), rounded up to the
  // alignment, a power of two.
  static uint32_t ComputeAlignedPitchOfFormat(GSTextureFormat format, uint32_t width, uint32_t alignment);
  static size_t ComputeBufferSize(uint32_t width, uint32_t height, GSTextureFormat format, uint32_t alignment);
  uint32_t ComputeAlignedPitch(uint32_t width, uint32_t alignment) const
  {
    return ComputeAlignedPitchOfFormat(m_format, width, alignment);
  }
  // The rectangle in the mapped memory at the current mapped pitch.
  CopyExtent ComputeCopyExtent(const GSRect& rect) const;

protected:
  GSDownloadTexture(uint32_t width, uint32_t height, GSTextureFormat format);

  uint32_t m_width;
  uint32_t m_height;
  GSTextureFormat m_format;
  const uint8_t* m_map_pointer = nullptr;
  uint32_t m_current_pitch = 0;
  bool m_needs_flush = false;
};
