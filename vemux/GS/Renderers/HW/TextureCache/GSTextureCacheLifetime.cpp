#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"

// Emptying the caches on request.

void GSTextureCache::ReleaseTemporaryTexture()
{
  if (temporary_texture)
    g_active_gs_device->ReturnToPool(temporary_texture);
  temporary_texture = nullptr;
}

void GSTextureCache::SourceMap::RemoveAll()
{
  for (Source* source : all_sources)
  {
    if (HashCacheEntry* entry = source->from_hash_cache)
    {
      // Ageing of an unreferenced entry starts afresh.
      if (--entry->refcount == 0)
        entry->age = 0;
    }
    delete source;
  }
  all_sources.clear();
  for (FastList<Source*>& list : page_sources)
    list.Clear();
}

void GSTextureCache::DropAll(bool sources, bool targets_too, bool hash_cache_too)
{
  ReleaseTemporaryTexture();
  if (sources || targets_too)
  {
    source_map.RemoveAll();
    palette_cache.Clear();
    source_memory_usage = 0;
  }
  if (targets_too)
  {
    for (FastList<Target*>& list : targets)
    {
      for (Target* target : list)
        delete target;
      list.Clear();
    }
    target_sizes.Clear();
    block_offset_cache.clear();
    target_memory_usage = 0;
  }
  if (hash_cache_too)
  {
    for (auto it = hash_cache.begin(); it != hash_cache.end();)
      it = RemoveFromHashCache(it);
    hash_cache_memory_usage = 0;
    hash_cache_replacement_memory_usage = 0;
  }
}

void GSTextureCache::ReadbackAllTargets()
{
  for (FastList<Target*>& list : targets)
  {
    for (Target* target : list)
      ReadTargetToMemory(target, target->drawn_rect);
  }
}
