#include "vemux/GS/GSFullFrameHooks.h"

#include <atomic>
#include <unordered_set>

GSFullFrameHooks g_full_frame_hooks;
uint64_t g_gs_present_count = 0;
std::unordered_set<uint64_t> g_hud_seen_sprites;

namespace {

// Counters are plain words that every access reaches atomically; no other memory is ordered
// by them.
uint64_t Load(uint64_t& counter)
{
  return std::atomic_ref<uint64_t>(counter).load(std::memory_order_relaxed);
}

void Store(uint64_t& counter, uint64_t value)
{
  std::atomic_ref<uint64_t>(counter).store(value, std::memory_order_relaxed);
}

} // namespace

void GSResetPresentCount()
{
  Store(g_gs_present_count, 0);
}

uint64_t GSCountPresent()
{
  return std::atomic_ref<uint64_t>(g_gs_present_count).fetch_add(1, std::memory_order_relaxed);
}

uint64_t GSPresentCount()
{
  return Load(g_gs_present_count);
}

void GSSetFieldOfyCanonical(uint16_t from, uint16_t to)
{
  g_full_frame_hooks.ofy_from = from;
  g_full_frame_hooks.ofy_to = to;
  Store(g_full_frame_hooks.ofy_rewrites, 0);
}

uint64_t GSOfyRewriteCount()
{
  return Load(g_full_frame_hooks.ofy_rewrites);
}

void GSSetRoundSpriteUOnly(bool enabled)
{
  g_full_frame_hooks.round_sprite_u_only = enabled;
}

void GSSetLargeStDrop(bool enabled)
{
  g_full_frame_hooks.large_st_mode = enabled;
  Store(g_full_frame_hooks.large_st_drops, 0);
}

uint64_t GSLargeStDropCount()
{
  return Load(g_full_frame_hooks.large_st_drops);
}

void GSSetDofScratchBlock(uint32_t block)
{
  g_full_frame_hooks.dof_scratch_block = block;
  Store(g_full_frame_hooks.dof_forward_passes, 0);
  Store(g_full_frame_hooks.dof_return_passes, 0);
}

uint32_t GSDofScratchBlock()
{
  return g_full_frame_hooks.dof_scratch_block;
}

uint64_t GSDofPassCount(int index)
{
  if (index == 1)
    return Load(g_full_frame_hooks.dof_forward_passes);
  if (index == 2)
    return Load(g_full_frame_hooks.dof_return_passes);
  return 0;
}

void GSSetSpriteFilter(uint8_t mode)
{
  g_full_frame_hooks.sprite_filter = mode;
  Store(g_full_frame_hooks.sprite_coverage_draws, 0);
}

uint64_t GSSpriteCoverageCount()
{
  return Load(g_full_frame_hooks.sprite_coverage_draws);
}

void GSHudSpriteInsert(uint64_t key)
{
  g_hud_seen_sprites.insert(key);
}

bool GSHudSpriteSeen(uint64_t key)
{
  // Most fields have no HUD sprite: no hashing then.
  return !g_hud_seen_sprites.empty() && g_hud_seen_sprites.contains(key);
}

void GSHudSpritesClear()
{
  g_hud_seen_sprites.clear();
}
