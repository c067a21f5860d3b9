#include "RecordingDevice.h"

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

RecordingDevice::RecordingDevice(uint32_t max_texture_size)
{
  m_max_texture_size = max_texture_size;
  m_name = "Recording device";
}

RecordingDevice::~RecordingDevice()
{
  CloseDevice();
  // Textures a test took from the device and kept go with the device.
  for (GSTexture* texture : m_created)
  {
    if (CpuTexture::IsLive(texture))
      delete texture;
  }
}

std::vector<RecordingDevice::Call> RecordingDevice::CallsOf(const std::string& op) const
{
  std::vector<Call> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const Call& c) { return c.op == op; });
  return found;
}

bool RecordingDevice::ListsInPool(const GSTexture* texture)
{
  for (FastList<GSTexture*>* pool : {&m_texture_pool, &m_target_pool})
  {
    for (GSTexture* pooled : *pool)
    {
      if (pooled == texture)
        return true;
    }
  }
  return false;
}

RecordingDevice::Call& RecordingDevice::Record(const char* op, GSTexture* src, GSTexture* dst)
{
  Call& call = calls.emplace_back();
  call.op = op;
  call.src = src;
  call.dst = dst;
  return call;
}

GSTexture* RecordingDevice::CreateBackendTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                                 GSTextureFormat format)
{
  Call& call = Record("CreateBackendTexture", nullptr, nullptr);
  call.usage = usage;
  call.width = width;
  call.height = height;
  call.levels = levels;
  call.format = format;
  if (fail_creations > 0)
  {
    fail_creations--;
    return nullptr;
  }
  auto* texture = new CpuTexture(usage, width, height, levels, format);
  call.dst = texture;
  m_created.push_back(texture);
  return texture;
}

void RecordingDevice::MergeCircuits(GSTexture* const* sources, const GSRectF* src_rects, GSTexture* destination,
                                    const GSRectF* dst_rects, uint64_t pmode, uint64_t extbuf, uint32_t bg_color,
                                    bool linear)
{
  Call& call = Record("MergeCircuits", nullptr, destination);
  for (int i = 0; i < 3; i++)
  {
    call.sources[i] = sources[i];
    call.src_rects[i] = src_rects[i];
    call.dst_rects[i] = dst_rects[i];
  }
  call.pmode = pmode;
  call.extbuf = extbuf;
  call.bg_color = bg_color;
  call.linear = linear;
  static_cast<CpuTexture*>(destination)->ResolvePendingState();
}

void RecordingDevice::ApplyInterlace(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                     const GSRectF& dst_rect, int32_t shader, bool linear,
                                     const std::array<float, 4>& constants)
{
  Call& call = Record("ApplyInterlace", source, destination);
  call.src_rect = src_rect;
  call.dst_rect = dst_rect;
  call.shader = shader;
  call.linear = linear;
  call.constants = constants;
}

void RecordingDevice::ApplyFXAA(GSTexture* source, GSTexture* destination)
{
  Record("ApplyFXAA", source, destination);
}

void RecordingDevice::ApplyShadeBoost(GSTexture* source, GSTexture* destination, const std::array<float, 4>& params)
{
  Record("ApplyShadeBoost", source, destination).constants = params;
}

bool RecordingDevice::ApplyCAS(GSTexture* source, GSTexture* destination, bool sharpen_only,
                               const GSCASConstants& constants)
{
  Call& call = Record("ApplyCAS", source, destination);
  call.sharpen_only = sharpen_only;
  call.cas = constants;
  return cas_succeeds;
}

void RecordingDevice::DoStretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                           const GSRectF& dst_rect, GSConvertKey key, bool linear)
{
  Call& call = Record("DoStretchRectConvert", source, destination);
  call.src_rect = src_rect;
  call.dst_rect = dst_rect;
  call.key = key;
  call.linear = linear;

  auto* src = static_cast<CpuTexture*>(source);
  auto* dst = static_cast<CpuTexture*>(destination);
  src->ResolvePendingState();
  dst->ResolvePendingState();
  if (src->GetCompressedBytesPerBlock() != 4 || dst->GetCompressedBytesPerBlock() != 4)
    return;
  // Nearest texel at each destination pixel centre; the key's write mask picks the bytes.
  const uint32_t mask = key.WriteMask();
  const int32_t x0 = std::max(0, int32_t(std::floor(dst_rect.left)));
  const int32_t y0 = std::max(0, int32_t(std::floor(dst_rect.top)));
  const int32_t x1 = std::min(dst->GetWidth(), int32_t(std::ceil(dst_rect.right)));
  const int32_t y1 = std::min(dst->GetHeight(), int32_t(std::ceil(dst_rect.bottom)));
  for (int32_t y = y0; y < y1; y++)
  {
    const float v = src_rect.top + (y + 0.5f - dst_rect.top) / (dst_rect.bottom - dst_rect.top) *
                                     (src_rect.bottom - src_rect.top);
    const int32_t sy = std::clamp(int32_t(std::floor(v * src->GetHeight())), 0, src->GetHeight() - 1);
    for (int32_t x = x0; x < x1; x++)
    {
      const float u = src_rect.left + (x + 0.5f - dst_rect.left) / (dst_rect.right - dst_rect.left) *
                                        (src_rect.right - src_rect.left);
      const int32_t sx = std::clamp(int32_t(std::floor(u * src->GetWidth())), 0, src->GetWidth() - 1);
      uint8_t* out = dst->PixelAt(x, y);
      const uint8_t* in = src->PixelAt(sx, sy);
      for (int c = 0; c < 4; c++)
      {
        if (mask & (1u << c))
          out[c] = in[c];
      }
    }
  }
}

void RecordingDevice::CopyTextureRegion(GSTexture* source, GSTexture* destination, const GSRect& rect, uint32_t dx,
                                        uint32_t dy)
{
  Call& call = Record("CopyTextureRegion", source, destination);
  const float x = static_cast<float>(dx), y = static_cast<float>(dy);
  call.src_rect = {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
  call.dst_rect = {x, y, x + float(rect.right - rect.left), y + float(rect.bottom - rect.top)};

  auto* src = static_cast<CpuTexture*>(source);
  auto* dst = static_cast<CpuTexture*>(destination);
  src->ResolvePendingState();
  dst->ResolvePendingState();
  if (src->GetCompressedBytesPerBlock() != dst->GetCompressedBytesPerBlock() || src->IsBlockCompressed())
    return;
  const size_t texel = src->GetCompressedBytesPerBlock();
  for (int32_t row = rect.top; row < rect.bottom; row++)
  {
    const int32_t to_row = static_cast<int32_t>(dy) + row - rect.top;
    if (row >= src->GetHeight() || to_row >= dst->GetHeight())
      break;
    const int32_t width = std::min(rect.right, src->GetWidth()) - rect.left;
    const int32_t fit = std::min(width, dst->GetWidth() - static_cast<int32_t>(dx));
    if (fit > 0)
      std::memcpy(dst->PixelAt(static_cast<int32_t>(dx), to_row), src->PixelAt(rect.left, row), size_t(fit) * texel);
  }
}

GSDevice::PresentResult RecordingDevice::BeginPresent(bool frame_skip)
{
  Record("BeginPresent", nullptr, nullptr).frame_skip = frame_skip;
  if (present_results.empty())
    return PresentResult::OK;
  const PresentResult result = present_results.front();
  present_results.pop_front();
  return result;
}

void RecordingDevice::PresentRectToDisplay(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                           const GSRectF& dst_rect, DisplayShader shader, float shader_time,
                                           bool linear)
{
  Call& call = Record("PresentRectToDisplay", source, destination);
  call.src_rect = src_rect;
  call.dst_rect = dst_rect;
  call.shader = static_cast<int32_t>(shader);
  call.shader_time = shader_time;
  call.linear = linear;
}

void RecordingDevice::SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  m_vsync_mode = mode;
  m_allow_present_throttle = allow_present_throttle;
}

std::unique_ptr<GSDownloadTexture> RecordingDevice::NewDownloadTexture(uint32_t width, uint32_t height,
                                                                       GSTextureFormat format)
{
  Record("NewDownloadTexture", nullptr, nullptr);
  if (downloads_fail)
    return nullptr;
  auto texture = std::make_unique<CpuDownloadTexture>(width, height, format);
  texture->fail_map = maps_fail;
  return texture;
}

void RecordingDevice::MakeIndexedTexture(GSTexture* source, float scale, uint32_t, uint32_t, uint32_t, uint32_t,
                                         GSTexture* destination, uint32_t dst_buffer_width, uint32_t)
{
  Call& call = Record("MakeIndexedTexture", source, destination);
  call.constants[0] = scale;
  call.width = static_cast<int32_t>(dst_buffer_width);
}

void RecordingDevice::DownsampleFiltered(GSTexture* source, GSTexture* destination, uint32_t factor, int32_t, int32_t,
                                         const GSRectF& dst_rect)
{
  Call& call = Record("DownsampleFiltered", source, destination);
  call.width = static_cast<int32_t>(factor);
  call.dst_rect = dst_rect;
}

void RecordingDevice::ExecuteHWDraw(GSHWDrawDesc& desc)
{
  hw_draw_scissors.push_back(desc.scissor_rect);
  hw_draws.push_back(desc);
}
