// The toolkit's textures: image and SVG files turned into GS textures, cached by name with
// least-recently-used eviction, loaded at once or on the loader thread while the placeholder
// stands in.
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/ImGui/LRUCache.h"

#include "common/FileSystem.h"
#include "common/Image.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/Threading.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <fmt/format.h>
#include <plutosvg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace ImGuiFullscreen {
namespace {

struct SvgRequest
{
  uint8_t fit_mode;
  ImVec2 size;
  std::string name;
};

struct LoadedImage
{
  std::string key;
  RGBA8Image image;
};

struct TextureState
{
  LRUCache<TextureHandle> textures{128};
  LRUCache<std::vector<uint8_t>> svg_files{64};
  TextureHandle placeholder;
  // Textures dropped by the cache while the frame being built may still draw them.
  std::vector<TextureHandle> pending_releases;

  std::mutex loader_mutex;
  std::condition_variable loader_cv;
  std::deque<std::string> image_requests;
  std::deque<SvgRequest> svg_requests;
  std::deque<LoadedImage> results;
  std::atomic<bool> shutdown{true};
  Threading::Thread loader;
  bool loader_running = false;

  TextureState()
  {
    textures.SetEvictHandler([this](TextureHandle&& texture) {
      if (texture)
        pending_releases.push_back(std::move(texture));
    });
  }
};

TextureState& Textures()
{
  static TextureState state;
  return state;
}

// Absolute paths as they stand, others inside the resources folder.
std::string ResourcePath(std::string_view path)
{
  return Path::HasAbsoluteRoot(path) ? std::string(path) : Path::Join(EmuFolders::Resources, path);
}

void ReturnTexture(GSTexture* texture)
{
  if (g_active_gs_device)
    g_active_gs_device->ReturnToPool(texture);
  else
    delete texture;
}

void LoaderThread()
{
  Threading::NameCurrentThread("ImGuiFullscreen Texture Loader");
  TextureState& state = Textures();
  std::unique_lock lock(state.loader_mutex);
  for (;;)
  {
    state.loader_cv.wait(lock, [&state] {
      return state.shutdown.load(std::memory_order_acquire) || !state.image_requests.empty() ||
             !state.svg_requests.empty();
    });
    if (state.shutdown.load(std::memory_order_acquire))
      break;

    while (!state.image_requests.empty() && !state.shutdown.load(std::memory_order_acquire))
    {
      std::string path = std::move(state.image_requests.front());
      state.image_requests.pop_front();
      lock.unlock();
      std::optional<RGBA8Image> image = LoadTextureImage(path);
      lock.lock();
      if (image)
        state.results.push_back({std::move(path), std::move(*image)});
    }
    while (state.image_requests.empty() && !state.svg_requests.empty() &&
           !state.shutdown.load(std::memory_order_acquire))
    {
      SvgRequest request = std::move(state.svg_requests.front());
      state.svg_requests.pop_front();
      lock.unlock();
      std::optional<RGBA8Image> image = RenderSvgImage(request.name, request.size, request.fit_mode);
      lock.lock();
      if (image)
        state.results.push_back({SvgTextureKey(request.name, request.size, request.fit_mode), std::move(*image)});
    }
  }
  state.image_requests.clear();
  state.svg_requests.clear();
}

void StopLoader()
{
  TextureState& state = Textures();
  {
    std::lock_guard lock(state.loader_mutex);
    state.shutdown.store(true, std::memory_order_release);
  }
  state.loader_cv.notify_one();
  if (state.loader_running)
  {
    state.loader.Join();
    state.loader_running = false;
  }
  std::lock_guard lock(state.loader_mutex);
  state.results.clear();
}

// An f32 in its shortest form: 150 prints as 150, 112.5 as 112.5.
std::string ShortFloat(float value)
{
  return fmt::format("{}", value);
}

} // namespace

bool Initialize(const char* placeholder_path)
{
  RequestFocusReset(FocusResetViewChanged);
  TextureState& state = Textures();
  state.placeholder = LoadTexture(placeholder_path);
  if (!state.placeholder)
  {
    LogError("Missing placeholder texture '%s', cannot continue",
                            placeholder_path);
    return false;
  }
  if (!state.loader_running)
  {
    state.shutdown.store(false, std::memory_order_release);
    state.loader_running = state.loader.Start(LoaderThread);
  }
  Internal::ResetSelectionHighlight();
  return true;
}

void Shutdown(bool clear_state)
{
  TextureState& state = Textures();
  StopLoader();
  if (state.placeholder)
    state.pending_releases.push_back(std::move(state.placeholder));
  state.placeholder.reset();
  SetFont(nullptr);
  state.textures.Clear();
  state.svg_files.Clear();
  if (clear_state)
  {
    Internal::CloseAllDialogs();
    Internal::ClearNotices();
  }
}

const TextureHandle& FallbackTexture()
{
  return Textures().placeholder;
}

std::optional<RGBA8Image> LoadTextureImage(std::string_view path)
{
  const std::string full_path = ResourcePath(path);
  std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(full_path.c_str());
  if (!bytes)
  {
    LogError("Failed to open texture resource '%.*s'",
                            static_cast<int>(path.size()), path.data());
    return std::nullopt;
  }
  RGBA8Image image;
  if (!image.LoadMemory(full_path.c_str(), bytes->data(), bytes->size()))
  {
    LogError("Failed to read texture resource '%.*s'",
                            static_cast<int>(path.size()), path.data());
    return std::nullopt;
  }
  return image;
}

TextureHandle UploadTexture(std::string_view name, const RGBA8Image& image)
{
  const uint32_t width = image.GetWidth();
  const uint32_t height = image.GetHeight();
  GSDevice* device = g_active_gs_device;
  // The pool would clamp an oversized request and the upload would then write past the texture.
  if (device && (width > device->GetMaxTextureSize() || height > device->GetMaxTextureSize()))
  {
    LogError("Texture resource '%.*s' (%ux%u) exceeds the device limit of %u",
                            static_cast<int>(name.size()), name.data(), width, height, device->GetMaxTextureSize());
    return {};
  }
  GSTexture* texture = device ? device->GetPooledTexture(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                         1, GSTextureFormat::Color, false)
                              : nullptr;
  if (!texture)
  {
    LogError("failed to create %ux%u texture for resource", width, height);
    return {};
  }
  const GSRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (!texture->Upload(rect, image.GetPixels().data(), width * 4u, 0))
  {
    LogError("Failed to upload %ux%u texture for resource", width, height);
    device->ReturnToPool(texture);
    return {};
  }
  LogVerbose("Uploaded texture resource '%.*s' (%ux%u)", static_cast<int>(name.size()), name.data(), width,
                     height);
  return TextureHandle(texture, ReturnTexture);
}

TextureHandle LoadTexture(std::string_view path)
{
  if (std::optional<RGBA8Image> image = LoadTextureImage(path))
  {
    if (TextureHandle texture = UploadTexture(path, *image))
      return texture;
  }
  return Textures().placeholder;
}

TextureHandle GetCachedTexture(std::string_view path)
{
  TextureState& state = Textures();
  if (TextureHandle* hit = state.textures.Lookup(path))
    return *hit;
  return state.textures.Insert(path, LoadTexture(path));
}

TextureHandle RequestTexture(std::string_view path)
{
  TextureState& state = Textures();
  if (TextureHandle* hit = state.textures.Lookup(path))
    return *hit;
  state.textures.Insert(path, state.placeholder);
  {
    std::lock_guard lock(state.loader_mutex);
    state.image_requests.emplace_back(path);
  }
  state.loader_cv.notify_one();
  return state.placeholder;
}

bool InvalidateCachedTexture(std::string_view path)
{
  return Textures().textures.Remove(path);
}

std::string SvgTextureKey(std::string_view name, const ImVec2& size, uint8_t fit_mode)
{
  return fmt::format("{}_{}x{}_{}", name, ShortFloat(size.x), ShortFloat(size.y), static_cast<unsigned>(fit_mode));
}

std::optional<RGBA8Image> RenderSvgImage(std::string_view name, const ImVec2& size, uint8_t fit_mode)
{
  TextureState& state = Textures();
  std::vector<uint8_t> bytes;
  {
    // The loader thread and the GS thread both render; the file cache is shared under the lock.
    std::lock_guard lock(state.loader_mutex);
    if (const std::vector<uint8_t>* hit = state.svg_files.Lookup(name))
      bytes = *hit;
  }
  if (bytes.empty())
  {
    const std::string full_path = ResourcePath(name);
    std::optional<std::vector<uint8_t>> file = FileSystem::LoadFileBytes(full_path.c_str());
    if (!file)
    {
      LogError("Failed to open texture resource '%.*s'",
                              static_cast<int>(name.size()), name.data());
      return std::nullopt;
    }
    bytes = std::move(*file);
    std::lock_guard lock(state.loader_mutex);
    state.svg_files.Insert(name, bytes);
  }

  plutosvg_document_t* document = plutosvg_document_load_from_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), -1.0f, -1.0f, nullptr, nullptr);
  if (!document)
  {
    LogError("Failed to load svg '%.*s'", static_cast<int>(name.size()),
                            name.data());
    return std::nullopt;
  }

  // The size's parts may be anything a layout computed: only a positive size up to the largest
  // texture is drawn.
  constexpr float kLargestSide = 16384.0f;
  const bool drawable = size.x > 0.0f && size.y > 0.0f && size.x <= kLargestSide && size.y <= kLargestSide;
  const int width = drawable ? static_cast<int>(std::ceil(size.x)) : 0;
  const int height = drawable ? static_cast<int>(std::ceil(size.y)) : 0;
  std::vector<uint32_t> pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
  std::optional<RGBA8Image> result;
  plutovg_surface_t* surface =
      width > 0 && height > 0
          ? plutovg_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), width, height, width * 4)
          : nullptr;
  plutovg_canvas_t* canvas = surface ? plutovg_canvas_create(surface) : nullptr;
  if (!surface)
  {
    LogError("Failed to create plutovg surface '%.*s'",
                            static_cast<int>(name.size()), name.data());
  }
  else if (!canvas)
  {
    LogError("Failed to create plutovg canvas '%.*s'",
                            static_cast<int>(name.size()), name.data());
  }
  else
  {
    const float doc_width = plutosvg_document_get_width(document);
    const float doc_height = plutosvg_document_get_height(document);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (fit_mode == 0)
    {
      plutovg_canvas_scale(canvas, w / doc_width, h / doc_height);
    }
    else
    {
      const float aspect = doc_width / doc_height;
      // Fit fills the height of a wider box; fill makes the opposite choice.
      const bool fill_height = (w / h > aspect) == (fit_mode == 1);
      float scale, offset_x = 0.0f, offset_y = 0.0f;
      if (fill_height)
      {
        scale = h / doc_height;
        offset_x = (w - aspect * h) / 2.0f;
      }
      else
      {
        scale = w / aspect / doc_height;
        offset_y = (h - w / aspect) / 2.0f;
      }
      plutovg_canvas_scale(canvas, scale, scale);
      plutovg_canvas_translate(canvas, offset_x / scale, offset_y / scale);
    }
    if (!plutosvg_document_render(document, nullptr, canvas, nullptr, nullptr, nullptr))
    {
      LogError("Failed to render svg '%.*s'", static_cast<int>(name.size()),
                              name.data());
    }
    else
    {
      unsigned char* data = reinterpret_cast<unsigned char*>(pixels.data());
      plutovg_convert_argb_to_rgba(data, data, width, height, width * 4);
      result.emplace(static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(pixels));
    }
  }
  if (canvas)
    plutovg_canvas_destroy(canvas);
  if (surface)
    plutovg_surface_destroy(surface);
  plutosvg_document_destroy(document);
  return result;
}

TextureHandle LoadSvgTexture(std::string_view name, const ImVec2& size, uint8_t fit_mode)
{
  if (std::optional<RGBA8Image> image = RenderSvgImage(name, size, fit_mode))
  {
    if (TextureHandle texture = UploadTexture(name, *image))
      return texture;
  }
  return Textures().placeholder;
}

TextureHandle SvgTextureAtSize(std::string_view name, const ImVec2& size, uint8_t fit_mode)
{
  TextureState& state = Textures();
  const std::string key = SvgTextureKey(name, size, fit_mode);
  if (TextureHandle* hit = state.textures.Lookup(key))
    return *hit;
  return state.textures.Insert(key, LoadSvgTexture(name, size, fit_mode));
}

TextureHandle RequestSvgTextureAtSize(std::string_view name, const ImVec2& size, uint8_t fit_mode)
{
  TextureState& state = Textures();
  const std::string key = SvgTextureKey(name, size, fit_mode);
  if (TextureHandle* hit = state.textures.Lookup(key))
    return *hit;
  state.textures.Insert(key, state.placeholder);
  {
    std::lock_guard lock(state.loader_mutex);
    state.svg_requests.push_back({fit_mode, size, std::string(name)});
  }
  state.loader_cv.notify_one();
  return state.placeholder;
}

void UploadAsyncTextures()
{
  TextureState& state = Textures();
  std::unique_lock lock(state.loader_mutex);
  while (!state.results.empty())
  {
    LoadedImage result = std::move(state.results.front());
    state.results.pop_front();
    lock.unlock();
    if (TextureHandle texture = UploadTexture(result.key, result.image))
      state.textures.Insert(result.key, std::move(texture));
    lock.lock();
  }
}

void TrimTextureCache()
{
  Textures().textures.Trim();
}

void ReleasePendingTextures()
{
  Textures().pending_releases.clear();
}

ImRect FitImageInSize(const ImVec2& box, const ImVec2& image, bool fill)
{
  // Nothing fits into an empty box (a window shrunk below its layout), and an empty image fills
  // nothing.
  if (!(box.x > 0.0f && box.y > 0.0f && image.x > 0.0f && image.y > 0.0f))
    return ImRect(ImVec2(0.0f, 0.0f), ImVec2(0.0f, 0.0f));
  const float box_aspect = box.x / box.y;
  const float image_aspect = image.x / image.y;
  if ((box_aspect > image_aspect) == fill)
  {
    const float height = box.x / image_aspect;
    const float offset = (box.y - height) / 2.0f;
    return ImRect(ImVec2(0.0f, offset), ImVec2(box.x, height + offset));
  }
  const float width = image_aspect * box.y;
  const float offset = (box.x - width) / 2.0f;
  return ImRect(ImVec2(offset, 0.0f), ImVec2(width + offset, box.y));
}

ImRect FitImageInRect(const ImVec2& box_min, const ImVec2& box_max, const ImVec2& image, bool fill)
{
  ImRect rect = FitImageInSize(ImVec2(box_max.x - box_min.x, box_max.y - box_min.y), image, fill);
  rect.Translate(box_min);
  return rect;
}

ImTextureRef TextureRef(const TextureHandle& texture)
{
  return texture ? ImTextureRef(static_cast<ImTextureID>(texture->GetUIHandle())) : ImTextureRef();
}

} // namespace ImGuiFullscreen
