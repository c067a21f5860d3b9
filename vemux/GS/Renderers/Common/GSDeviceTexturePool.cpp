#include "vemux/GS/Renderers/Common/GSDevice.h"

#include "common/Logger.h"

#include <algorithm>
#include <bit>

namespace {

// Textures beyond this many in one pool are handed out or dropped more eagerly.
constexpr uint32_t kPoolSoftLimit = 300;
// Frames a texture stays pooled before it may be dropped.
constexpr uint32_t kTextureMaxAge = 10;
constexpr uint32_t kTargetMaxAge = 20;

uint64_t PoolBytesOf(const GSTexture* texture)
{
  const uint64_t pixels = uint64_t(uint32_t(texture->GetWidth())) * uint32_t(texture->GetHeight());
  return texture->GetFormat() == GSTextureFormat::UNorm8 ? pixels : pixels * 4;
}

bool Matches(const GSTexture* t, GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
             GSTextureFormat format)
{
  return t->GetUsage() == usage && t->GetFormat() == format && t->GetWidth() == width && t->GetHeight() == height &&
         t->GetMipmapLevels() == levels;
}

} // namespace

FastList<GSTexture*>& GSDevice::PoolFor(GSTextureUsage usage)
{
  return usage == GSTextureUsage::Sampled ? m_texture_pool : m_target_pool;
}

GSTexture* GSDevice::TakeFromPool(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                  GSTextureFormat format, bool prefer_reuse)
{
  FastList<GSTexture*>& pool = PoolFor(usage);
  uint16_t taken = 0;
  if (prefer_reuse)
  {
    for (auto it = pool.begin(); it != pool.end(); ++it)
    {
      if (Matches(*it, usage, width, height, levels, format))
      {
        taken = it.slot();
        break;
      }
    }
  }
  else
  {
    // A texture returned in this frame may still be in use by queued GPU work; take it only when
    // the pool is crowded and nothing older fits.
    uint16_t same_frame = 0;
    for (auto it = pool.begin(); it != pool.end(); ++it)
    {
      if (!Matches(*it, usage, width, height, levels, format))
        continue;
      if ((*it)->GetLastFrameUsed() != m_frame_number)
      {
        taken = it.slot();
        break;
      }
      if (!same_frame)
        same_frame = it.slot();
    }
    if (!taken && pool.size() >= kPoolSoftLimit)
      taken = same_frame;
  }
  if (!taken)
    return nullptr;
  GSTexture* texture = pool.ValueAt(taken);
  pool.Remove(taken);
  m_pool_memory_usage -= PoolBytesOf(texture);
  return texture;
}

GSSize GSDevice::ClampTextureSize(int64_t width, int64_t height) const
{
  const int64_t max_size = std::clamp<int64_t>(m_max_texture_size, 1, INT32_MAX);
  return {static_cast<int32_t>(std::clamp<int64_t>(width, 1, max_size)),
          static_cast<int32_t>(std::clamp<int64_t>(height, 1, max_size))};
}

GSTexture* GSDevice::AllocateFromPool(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                      GSTextureFormat format, bool clear, bool prefer_reuse)
{
  const GSSize size = ClampTextureSize(width, height);
  width = size.width;
  height = size.height;

  GSTexture* texture = TakeFromPool(usage, width, height, levels, format, prefer_reuse);
  if (!texture)
  {
    texture = CreateBackendTexture(usage, width, height, levels, format);
    if (!texture)
    {
      Logger::FormatAndWrite(1, 12, "GS: Memory allocation failure for {}x{} texture. Purging pool and retrying.",
                             width, height);
      ClearTexturePools();
      texture = CreateBackendTexture(usage, width, height, levels, format);
      if (!texture)
      {
        Logger::FormatAndWrite(1, 12, "GS: Memory allocation failure for {}x{} texture after purging pool.", width,
                               height);
        return nullptr;
      }
    }
  }

  if (texture->IsRenderTargetOrDepthStencil())
  {
    if (clear)
    {
      texture->SetState(GSTexture::State::Cleared);
      texture->SetClearColor(0);
    }
    else
    {
      texture->SetState(GSTexture::State::Invalidated);
    }
  }
  return texture;
}

GSTexture* GSDevice::AllocateFromPoolBySize(GSTextureUsage usage, GSSize size, int32_t levels,
                                            GSTextureFormat format, bool clear, bool prefer_reuse)
{
  return AllocateFromPool(usage, size.width, size.height, levels, format, clear, prefer_reuse);
}

void GSDevice::ReturnToPool(GSTexture* texture)
{
  if (!texture)
    return;
  texture->SetLastFrameUsed(m_frame_number);
  FastList<GSTexture*>& pool = PoolFor(texture->GetUsage());
  // A pool that cannot take another entry has reported it; the texture is freed instead of lost.
  if (pool.PushFront(texture) == 0)
  {
    delete texture;
    return;
  }
  m_pool_memory_usage += PoolBytesOf(texture);

  DropOldest(pool, &pool == &m_texture_pool ? kTextureMaxAge : kTargetMaxAge, kPoolSoftLimit);
}

void GSDevice::DropOldest(FastList<GSTexture*>& pool, uint32_t min_age, uint32_t keep_count)
{
  while (pool.size() > keep_count)
  {
    const uint16_t oldest = pool.Last();
    GSTexture* old = pool.ValueAt(oldest);
    if (m_frame_number - old->GetLastFrameUsed() < min_age)
      break;
    m_pool_memory_usage -= PoolBytesOf(old);
    pool.Remove(oldest);
    delete old;
  }
}

void GSDevice::AgeTexturePools()
{
  m_frame_number++;
  DropOldest(m_texture_pool, kTextureMaxAge, 0);
  DropOldest(m_target_pool, kTargetMaxAge, 0);
}

void GSDevice::ClearTexturePools()
{
  for (FastList<GSTexture*>* pool : {&m_texture_pool, &m_target_pool})
  {
    for (GSTexture* texture : *pool)
      delete texture;
    pool->Clear();
  }
  m_pool_memory_usage = 0;
}

int32_t GSDevice::MipLevelsForSize(int32_t width, int32_t height)
{
  const uint32_t largest = static_cast<uint32_t>(std::max({width, height, 1}));
  return std::min(static_cast<int32_t>(std::bit_width(largest)), 7);
}

GSTexture* GSDevice::GetPooledTexture(int32_t width, int32_t height, int32_t levels, GSTextureFormat format,
                                      bool prefer_reuse)
{
  if (levels < 0)
    levels = MipLevelsForSize(width, height);
  return AllocateFromPool(GSTextureUsage::Sampled, width, height, levels, format, false,
                          prefer_reuse || !m_features.prefer_new_textures);
}

GSTexture* GSDevice::GetRenderTarget(int32_t width, int32_t height, GSTextureFormat format, bool clear,
                                     bool prefer_reuse)
{
  return AllocateFromPool(GSTextureUsage::RenderTarget, width, height, 1, format, clear, prefer_reuse);
}

GSTexture* GSDevice::GetFeedbackTarget(int32_t width, int32_t height, GSTextureFormat format, bool clear,
                                       bool prefer_reuse)
{
  return AllocateFromPool(GSTextureUsage::FeedbackTarget, width, height, 1, format, clear, prefer_reuse);
}

GSTextureUsage GSDevice::DepthTargetUsage() const
{
  return m_features.depth_feedback ? GSTextureUsage::DepthStencil | GSTextureUsage::Feedback
                                   : GSTextureUsage::DepthStencil;
}

GSTexture* GSDevice::GetDepthTarget(int32_t width, int32_t height, bool clear, bool prefer_reuse)
{
  return AllocateFromPool(DepthTargetUsage(), width, height, 1, GSTextureFormat::DepthStencil, clear, prefer_reuse);
}

GSTexture* GSDevice::GetDepthTargetBySize(GSSize size, bool clear, bool prefer_reuse)
{
  return GetDepthTarget(size.width, size.height, clear, prefer_reuse);
}

GSTexture* GSDevice::GetTextureLike(const GSTexture* texture, bool clear, bool prefer_reuse)
{
  return GetTextureLikeWithSize(texture, texture->GetWidth(), texture->GetHeight(), clear, prefer_reuse);
}

GSTexture* GSDevice::GetTextureLikeWithSize(const GSTexture* texture, int32_t width, int32_t height, bool clear,
                                            bool prefer_reuse)
{
  return AllocateFromPool(texture->GetUsage(), width, height, texture->GetMipmapLevels(), texture->GetFormat(), clear,
                          prefer_reuse);
}

GSTexture* GSDevice::GetTextureLikeWithSizeVector(const GSTexture* texture, GSSize size, bool clear,
                                                  bool prefer_reuse)
{
  return GetTextureLikeWithSize(texture, size.width, size.height, clear, prefer_reuse);
}

bool GSDevice::ResizeTexture(GSTexture** slot, int32_t width, int32_t height, bool keep_contents, bool recycle)
{
  GSTexture* old = *slot;
  // Compared with the size the pool would give, so that a request beyond the largest texture
  // does not reallocate on every call.
  const GSSize size = ClampTextureSize(width, height);
  width = size.width;
  height = size.height;
  if (old && old->GetWidth() == width && old->GetHeight() == height)
  {
    if (!keep_contents)
      old->SetState(GSTexture::State::Invalidated);
    return true;
  }

  const GSTextureUsage usage = old ? old->GetUsage() : GSTextureUsage::RenderTarget;
  const GSTextureFormat format = old ? old->GetFormat() : GSTextureFormat::Color;
  GSTexture* texture = AllocateFromPool(usage, width, height, 1, format, !(keep_contents && old), false);
  if (!texture)
  {
    LogInfo("%dx%d texture allocation failed in ResizeTexture()", width, height);
    return false;
  }
  if (old)
  {
    if (keep_contents)
    {
      DoStretchRectConvert(old, GSRectF{0, 0, 1, 1}, texture,
                           GSRectF{0, 0, float(old->GetWidth()), float(old->GetHeight())},
                           GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA), true);
    }
    if (recycle)
      ReturnToPool(old);
    else
      delete old;
  }
  *slot = texture;
  return true;
}

void GSDevice::QueueTargetClear(GSTexture* texture, uint32_t color)
{
  texture->SetState(GSTexture::State::Cleared);
  texture->SetClearColor(color);
}

void GSDevice::QueueDepthClear(GSTexture* texture, float depth)
{
  texture->SetState(GSTexture::State::Cleared);
  texture->SetClearDepth(depth);
}

void GSDevice::DiscardTargetContents(GSTexture* texture)
{
  texture->SetState(GSTexture::State::Invalidated);
}

bool GSDevice::PropagateClearForCopy(GSTexture* source, GSTexture* destination, bool full_copy)
{
  if (source->GetState() != GSTexture::State::Cleared)
    return false;
  if (full_copy)
  {
    destination->SetState(GSTexture::State::Cleared);
    destination->SetClearColor(source->GetClearColor());
    return true;
  }
  if (destination->GetState() != GSTexture::State::Cleared)
    return false;
  if (destination->GetFormat() == GSTextureFormat::DepthStencil)
    return destination->GetClearDepth() == source->GetClearDepth();
  return destination->GetClearColor() == source->GetClearColor();
}
