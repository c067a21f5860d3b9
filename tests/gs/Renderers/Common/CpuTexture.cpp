#include "CpuTexture.h"

#include "vemux/GS/GSGeometry.h"

#include <cstring>

namespace {

// Rows and byte columns of a rectangle, in blocks for block formats.
struct RowSpan
{
  uint32_t first_row, rows, first_byte, bytes;
};

std::set<const GSTexture*>& LiveTextures()
{
  static std::set<const GSTexture*> textures;
  return textures;
}

RowSpan SpanOf(GSTextureFormat format, const GSRect& rect)
{
  const uint32_t block = GSTexture::GetTexelBlockWidthOfFormat(format);
  const uint32_t bytes = GSTexture::GetCompressedBytesPerBlockOfFormat(format);
  const auto left = static_cast<uint32_t>(rect.left) / block;
  const auto right = (static_cast<uint32_t>(rect.right) + block - 1) / block;
  const auto top = static_cast<uint32_t>(rect.top) / block;
  const auto bottom = (static_cast<uint32_t>(rect.bottom) + block - 1) / block;
  return {top, bottom - top, left * bytes, (right - left) * bytes};
}

} // namespace

CpuTexture::CpuTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels, GSTextureFormat format)
{
  m_usage = usage;
  m_width = width;
  m_height = height;
  m_mipmap_levels = levels;
  m_format = format;
  const uint32_t rows = IsBlockCompressed() ? (static_cast<uint32_t>(height) + 3) / 4 : static_cast<uint32_t>(height);
  contents.assign(size_t{Pitch()} * rows, 0);
  live++;
  LiveTextures().insert(this);
}

int CpuTexture::live = 0;

CpuTexture::~CpuTexture()
{
  live--;
  LiveTextures().erase(this);
}

bool CpuTexture::IsLive(const GSTexture* texture)
{
  return LiveTextures().count(texture) != 0;
}

void CpuTexture::Fill32(uint32_t value)
{
  for (size_t i = 0; i + 4 <= contents.size(); i += 4)
    std::memcpy(&contents[i], &value, 4);
}

void CpuTexture::ResolvePendingState()
{
  if (m_state == State::Cleared)
    Fill32(GetClearColor());
  else if (m_state == State::Invalidated)
    Fill32(kPoison);
  m_state = State::Dirty;
}

uint64_t CpuTexture::GetUIHandle() const
{
  return reinterpret_cast<uintptr_t>(this);
}

bool CpuTexture::Upload(const GSRect& rect, const void* data, uint32_t pitch, int layer)
{
  uploads++;
  if (layer != 0)
    return true;
  const RowSpan span = SpanOf(m_format, rect);
  for (uint32_t r = 0; r < span.rows; r++)
    std::memcpy(&contents[size_t{span.first_row + r} * Pitch() + span.first_byte],
                static_cast<const uint8_t*>(data) + size_t{r} * pitch, span.bytes);
  return true;
}

bool CpuTexture::MapForWrite(Map& map, const GSRect* rect, int layer)
{
  if (!mappable || layer != 0)
    return false;
  maps++;
  const RowSpan span = rect ? SpanOf(m_format, *rect) : RowSpan{0, 0, 0, 0};
  map.bits = &contents[size_t{span.first_row} * Pitch() + span.first_byte];
  map.pitch = Pitch();
  return true;
}

void CpuTexture::UnmapWrite()
{
}

void CpuTexture::BuildMipmaps()
{
  mipmap_builds++;
}

uint8_t* CpuTexture::PixelAt(int32_t x, int32_t y)
{
  return &contents[size_t(y) * Pitch() + size_t(x) * GetCompressedBytesPerBlock()];
}

uint32_t CpuTexture::Pixel32(int32_t x, int32_t y)
{
  uint32_t value;
  std::memcpy(&value, PixelAt(x, y), 4);
  return value;
}

void CpuTexture::SetPixel32(int32_t x, int32_t y, uint32_t value)
{
  std::memcpy(PixelAt(x, y), &value, 4);
}

CpuDownloadTexture::CpuDownloadTexture(uint32_t width, uint32_t height, GSTextureFormat format)
  : GSDownloadTexture(width, height, format), pitch(ComputeAlignedPitch(width, 32))
{
  buffer.assign(ComputeBufferSize(width, height, format, 32), 0);
}

void CpuDownloadTexture::ReadFromTexture(const GSRect& dst_rect, GSTexture* source, const GSRect& src_rect,
                                         uint32_t level, bool /*use_transfer_pitch*/)
{
  auto* cpu = static_cast<CpuTexture*>(source);
  if (level != 0)
    return;
  cpu->ResolvePendingState();
  const RowSpan from = SpanOf(m_format, src_rect);
  const RowSpan to = SpanOf(m_format, dst_rect);
  for (uint32_t r = 0; r < from.rows; r++)
    std::memcpy(&buffer[size_t{to.first_row + r} * pitch + to.first_byte],
                &cpu->contents[size_t{from.first_row + r} * cpu->Pitch() + from.first_byte], from.bytes);
  copy_waited = false;
}

bool CpuDownloadTexture::MapForRead(const GSRect& /*rect*/)
{
  if (fail_map)
    return false;
  m_map_pointer = buffer.data();
  m_current_pitch = pitch;
  return true;
}

void CpuDownloadTexture::UnmapRead()
{
  m_map_pointer = nullptr;
}

void CpuDownloadTexture::WaitForCopy()
{
  copy_waited = true;
}
