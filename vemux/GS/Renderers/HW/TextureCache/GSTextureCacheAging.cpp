#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/Renderers/HW/GSRects.h"

#include <algorithm>

// Once per vsync: what was not used lately leaves the caches.

namespace {

constexpr uint32_t kHashCacheGoal = 800;
constexpr uint16_t kHashEntryMaxAge = 30;
constexpr int32_t kTargetMaxAge = 60;
constexpr uint32_t kTargetSizeMaxAge = 120;

// Small textures, the ones preloading loads whole, are cheap to keep and often come back; sources
// sharing a hash-cache texture lose little when they go.
int32_t SourceMaxAge(const GSTextureCache::Source& source)
{
  return !source.from_hash_cache && GSTextureCache::IsPreloadable(source.TEX0) ? 30 : 3;
}

// Two targets' stored block ranges meet; a range that wraps past the end of memory is compared
// with the other raised into its unwrapped span.
bool RangesOverlap(uint32_t b, uint32_t e, uint32_t b2, uint32_t e2)
{
  if (e2 > 0x4000 && e < b2)
  {
    b += 0x4000;
    e += 0x4000;
  }
  return e2 >= b2 && e >= b && e >= b2 && e2 >= b;
}

} // namespace

void GSTextureCache::AgeHashCache()
{
  const bool over = hash_cache.size() > kHashCacheGoal;
  if (over)
    hash_cache_eviction_list.clear();
  bool collecting = over;

  for (auto it = hash_cache.begin(); it != hash_cache.end();)
  {
    HashCacheEntry& entry = it->second;
    if (entry.refcount != 0)
    {
      ++it;
      continue;
    }
    if (++entry.age > kHashEntryMaxAge)
    {
      it = RemoveFromHashCache(it);
      continue;
    }
    if (collecting)
    {
      if (hash_cache.size() > kHashCacheGoal)
        hash_cache_eviction_list.emplace_back(it, entry.age);
      else
        collecting = false;
    }
    ++it;
  }

  if (!collecting)
    return;
  // Iterators of entries still listed stay valid: erasing one entry leaves the others in place.
  std::sort(hash_cache_eviction_list.begin(), hash_cache_eviction_list.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  const size_t excess = hash_cache.size() > kHashCacheGoal ? hash_cache.size() - kHashCacheGoal : 0;
  const size_t count = std::min(hash_cache_eviction_list.size(), excess);
  for (size_t i = 0; i < count; i++)
    RemoveFromHashCache(hash_cache_eviction_list[i].first);
  hash_cache_eviction_list.clear();
}

bool GSTextureCache::OverlapsOtherTarget(const Target* target)
{
  for (FastList<Target*>& list : targets)
  {
    for (Target* other : list)
    {
      if (other != target &&
          RangesOverlap(target->TEX0.TBP0, target->end_block, other->TEX0.TBP0, other->end_block))
        return true;
    }
  }
  return false;
}

void GSTextureCache::AgeCaches()
{
  for (auto it = source_map.all_sources.begin(); it != source_map.all_sources.end();)
  {
    Source* source = *it++;
    if (++source->age > SourceMaxAge(*source))
      source_map.RemoveSource(source);
  }

  AgeHashCache();

  for (FastList<Target*>& list : targets)
  {
    for (auto it = list.begin(); it != list.end(); ++it)
    {
      Target* target = *it;
      if (++target->age <= kTargetMaxAge)
        continue;
      const GSSize valid_size = {target->valid_rect.right - target->valid_rect.left, target->valid_rect.bottom - target->valid_rect.top};
      const bool wholly_dirty =
        !target->dirty.empty() &&
        GSRects::Contains(target->dirty.GetBoundingRect(target->TEX0, valid_size), target->valid_rect);
      if (OverlapsOtherTarget(target) || wholly_dirty)
      {
        RemoveSourcesOfTarget(target);
        list.Remove(it.slot());
        delete target;
      }
      else
      {
        // Looked at again in 51 vsyncs.
        target->age = 10;
      }
    }
  }

  for (auto it = target_sizes.begin(); it != target_sizes.end(); ++it)
  {
    if (it->age >= kTargetSizeMaxAge)
      target_sizes.Remove(it.slot());
    else
      it->age++;
  }
}
