#pragma once

#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <functional>
#include <optional>
#include <string>

class GSTexture;

// Texture replacements: image files in a folder per game whose names spell the identity of a
// texture the hash cache meets, loaded in place or by a worker thread and handed to the hash
// cache; and dumps of hashed textures under the names a replacement must carry. Everything runs
// on the GS owner thread except the worker's jobs.
namespace GSTextureReplacements {

// Life cycle and options.
void StartUp();
void ReloadForGame();
void RescanReplacementDirectory();
void ApplyOptionChanges(const VemuxConfig::GraphicsOptions& previous);
void StopAll();

// The hash cache's lookups.
bool HasAnyReplacementFiles();
bool HasReplacementForAnyPalette(const GSTextureCache::HashCacheKey& key);
// The replacement texture for the key, owned by the caller from then on; null with `pending`
// set when it is loading in the background. alpha_range: minimum and maximum of the top level.
GSTexture* FindReplacementTexture(const GSTextureCache::HashCacheKey& key, bool mipmap, bool* pending,
                                  uint8_t alpha_range[2]);
// Hands finished background loads to the active texture cache; once per vsync.
void CollectLoadedReplacements();
void PrecacheReplacementImages();
void ClearReplacementState();
// The number of loaded images, for the on-screen overlay.
int ReplacementCount();

// Dumping.
void DumpTexture(const GSTextureCache::HashCacheKey& key, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                 GSTextureCache::SourceRegion region, GSLocalMemory& mem, uint32_t level);
void ClearDumpedTextures();
int DumpedCount();

// The worker thread and its queue: high-priority jobs run first in the order queued, then the
// others in the order queued.
void StartLoaderThread();
void StopLoaderThread();
void CancelQueuedWork();
void QueueLoaderWork(std::function<void()> work, bool high_priority);
// True while a worker thread exists.
bool LoaderThreadRunning();

// One file with its alpha range; none for an unknown extension or a failed load.
std::optional<ReplacementImage> LoadReplacementImage(const std::string& path, bool base_level_only);
// A pooled texture of the image with its mip levels; null when the device gives none.
GSTexture* UploadReplacementImage(const ReplacementImage& image, bool mipmap);

} // namespace GSTextureReplacements
