#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include "vemux/GS/GSAlphaRange.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSBlockCompression.h"
#include "vemux/Host/Host.h"

#include "common/Logger.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

// The replacement worker: one thread running queued jobs one at a time, loads that a draw waits
// for ahead of preloads and dumps. Also the loading of one file and its upload to the device.

namespace {

struct LoaderJob
{
  std::function<void()> work;
  bool high_priority;
};

std::thread s_loader_thread;
bool s_loader_running = false;
std::deque<LoaderJob> s_loader_queue;
std::mutex s_loader_queue_mutex;
std::condition_variable s_loader_queue_cv;
bool s_mipmap_warning_shown = false;

void LoaderThreadMain()
{
  std::unique_lock lock(s_loader_queue_mutex);
  while (s_loader_running)
  {
    if (s_loader_queue.empty())
    {
      s_loader_queue_cv.wait(lock);
      continue;
    }
    std::function<void()> work = std::move(s_loader_queue.front().work);
    s_loader_queue.pop_front();
    lock.unlock();
    work();
    // What the job captured is freed outside the queue's lock.
    work = nullptr;
    lock.lock();
  }
}

bool IsBlockCompressed(GSTextureFormat format)
{
  return format >= GSTextureFormat::BC1 && format <= GSTextureFormat::BC7;
}

// Decodes every block of the top level into one scratch, partial blocks beyond the edge included.
void ScanBlockAlphaRange(GSTextureReplacements::ReplacementImage& image)
{
  const uint32_t block_bytes = image.format == GSTextureFormat::BC1 ? 8 : 16;
  const uint32_t blocks_across = (image.width + 3) / 4;
  const uint32_t block_rows = (image.height + 3) / 4;
  uint8_t lo = 255, hi = 0;
  uint8_t scratch[64];
  for (uint32_t by = 0; by < block_rows; by++)
  {
    const uint8_t* row = image.pixels.data() + size_t{by} * image.pitch;
    for (uint32_t bx = 0; bx < blocks_across; bx++)
    {
      const uint8_t* block = row + size_t{bx} * block_bytes;
      switch (image.format)
      {
        case GSTextureFormat::BC1: DecodeBC1Block(0, 0, 16, block, scratch); break;
        case GSTextureFormat::BC2: DecodeBC2Block(0, 0, 16, block, scratch); break;
        case GSTextureFormat::BC3: DecodeBC3Block(0, 0, 16, block, scratch); break;
        default: DecodeBC7Block(block, scratch); break;
      }
      for (uint32_t i = 0; i < 16; i++)
      {
        lo = std::min(lo, scratch[i * 4 + 3]);
        hi = std::max(hi, scratch[i * 4 + 3]);
      }
    }
  }
  image.alpha_min = lo;
  image.alpha_max = hi;
}

} // namespace

void GSTextureReplacements::StartLoaderThread()
{
  std::lock_guard lock(s_loader_queue_mutex);
  if (s_loader_thread.joinable())
    return;
  s_loader_running = true;
  s_loader_thread = std::thread(LoaderThreadMain);
}

void GSTextureReplacements::StopLoaderThread()
{
  {
    std::lock_guard lock(s_loader_queue_mutex);
    if (!s_loader_thread.joinable())
      return;
    s_loader_running = false;
    s_loader_queue_cv.notify_one();
  }
  s_loader_thread.join();
  s_loader_thread = std::thread();
  CancelQueuedWork();
}

bool GSTextureReplacements::LoaderThreadRunning()
{
  std::lock_guard lock(s_loader_queue_mutex);
  return s_loader_thread.joinable();
}

void GSTextureReplacements::CancelQueuedWork()
{
  std::deque<LoaderJob> cancelled;
  {
    std::lock_guard lock(s_loader_queue_mutex);
    cancelled.swap(s_loader_queue);
  }
  // The jobs and what they own go now; the cache mutex is taken after the queue's is released,
  // keeping the order cache mutex before queue mutex.
  cancelled.clear();
  std::lock_guard lock(ImageCacheMutex());
  ClearPendingLoadsLocked();
}

void GSTextureReplacements::QueueLoaderWork(std::function<void()> work, bool high_priority)
{
  std::lock_guard lock(s_loader_queue_mutex);
  if (high_priority)
  {
    auto it = s_loader_queue.end();
    while (it != s_loader_queue.begin() && !std::prev(it)->high_priority)
      --it;
    s_loader_queue.insert(it, LoaderJob{std::move(work), true});
  }
  else
  {
    s_loader_queue.push_back(LoaderJob{std::move(work), false});
  }
  s_loader_queue_cv.notify_one();
}

bool GSTextureReplacements::LoaderQueueEmpty()
{
  std::lock_guard lock(s_loader_queue_mutex);
  return s_loader_queue.empty();
}

bool GSTextureReplacements::LoaderStopRequested()
{
  std::lock_guard lock(s_loader_queue_mutex);
  return s_loader_thread.joinable() && !s_loader_running;
}

std::optional<GSTextureReplacements::ReplacementImage>
GSTextureReplacements::LoadReplacementImage(const std::string& path, bool base_level_only)
{
  const ReplacementImageLoader loader = LoaderForFileName(path);
  if (!loader)
    return std::nullopt;
  ReplacementImage image;
  if (!loader(path, &image, base_level_only))
  {
    LogWarning("Failed to load replacement texture %s", path.c_str());
    return std::nullopt;
  }
  if (IsBlockCompressed(image.format))
  {
    ScanBlockAlphaRange(image);
  }
  else
  {
    uint8_t range[2];
    GSScanRgba8AlphaRange(range, image.pixels.data(), image.width, image.height, image.pitch);
    image.alpha_min = range[0];
    image.alpha_max = range[1];
  }
  return image;
}

GSTexture* GSTextureReplacements::UploadReplacementImage(const ReplacementImage& image, bool mipmap)
{
  if (mipmap && IsBlockCompressed(image.format) && image.mips.empty() && !s_mipmap_warning_shown)
  {
    LogWarning("Disabling autogenerated mipmaps on one or more compressed replacement textures.");
    GSMessages::QueueIconOSDMessage(
      "DisablingReplacementAutoGeneratedMipmap", "\xef\x81\xaa",
      Host::LookupTranslationAsView("GS", "Disabling autogenerated mipmaps on one or more compressed replacement "
                                          "textures. Please generate mipmaps when compressing your textures."),
      10.0f);
    s_mipmap_warning_shown = true;
  }

  GSTexture* texture =
    g_active_gs_device->GetPooledTexture(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                                         static_cast<int32_t>(image.mips.size() + 1), image.format, false);
  if (!texture)
    return nullptr;
  texture->Upload(GSRect{0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)},
                  image.pixels.data(), image.pitch, 0);
  for (size_t i = 0; i < image.mips.size(); i++)
  {
    const ReplacementMipLevel& level = image.mips[i];
    texture->Upload(GSRect{0, 0, static_cast<int32_t>(level.width), static_cast<int32_t>(level.height)},
                    level.pixels.data(), level.pitch, static_cast<int>(i + 1));
  }
  return texture;
}
