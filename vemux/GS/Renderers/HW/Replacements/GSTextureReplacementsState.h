#pragma once

#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// What the replacement module's files share: the identity of a replaceable texture and the
// module's containers.
namespace GSTextureReplacements {

// 32 bytes, equal only when all of them are. bits: PSM 0-5, TW 6-9, TH 10-13, bit 14 clear,
// TEXA.TA0 15-22, AEM 23, TA1 24-31.
struct TextureName
{
  uint64_t TEX0_hash = 0;
  uint64_t CLUT_hash = 0;
  uint32_t region_width = 0;
  uint32_t region_height = 0;
  uint32_t bits = 0;
  uint32_t mip_level = 0;

  uint32_t PSM() const { return bits & 0x3F; }
  uint32_t TW() const { return (bits >> 6) & 0xF; }
  uint32_t TH() const { return (bits >> 10) & 0xF; }
  bool HasRegion() const { return region_width != 0 || region_height != 0; }
  bool HasPalette() const;
  bool operator==(const TextureName& other) const;
};

struct TextureNameHash
{
  size_t operator()(const TextureName& name) const;
};

TextureName TextureNameFromKey(const GSTextureCache::HashCacheKey& key, uint32_t mip_level);
GSTextureCache::HashCacheKey KeyFromTextureName(const TextureName& name);
// A file name in one of the six replacement patterns; none otherwise (mip dumps included).
std::optional<TextureName> TextureNameFromFileName(const std::string& file_name);

using NameMap = std::unordered_map<TextureName, std::string, TextureNameHash>;
using NameSet = std::unordered_set<TextureName, TextureNameHash>;

// GS owner thread only.
const NameMap& ReplacementFiles();

// Guarded by ImageCacheMutex: cleared by a stop's cancel of queued work.
std::mutex& ImageCacheMutex();
void ClearPendingLoadsLocked();

// The worker queue is empty; the job in progress may still run.
bool LoaderQueueEmpty();
// A stop has been asked of the running worker; the job in progress may still run.
bool LoaderStopRequested();

} // namespace GSTextureReplacements
