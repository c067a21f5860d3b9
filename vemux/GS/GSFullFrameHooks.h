#pragma once

#include <cstdint>

// The values through which the bridge steers GS code in full-frame mode, and the counters of how
// often each behaviour fired. Bridge creation sets the modes before the GS opens (field mode sets
// all of them off); the GS code reads them and counts with atomic adds, since the bridge reads
// the counters for its diagnostics while another thread may present.
struct GSFullFrameHooks
{
  // An XYOFFSET write whose OFY equals ofy_from is stored with ofy_to and counted; with from
  // equal to to nothing is rewritten.
  uint32_t ofy_from = 0;
  uint32_t ofy_to = 0;
  uint64_t ofy_rewrites = 0;
  // The hardware renderer's sprite rounding keeps V on vertically scaled sprites.
  uint8_t round_sprite_u_only = 0;
  // The large-ST rewrite collapses a triangle whose coordinates it clamped and counts it.
  uint8_t large_st_mode = 0;
  uint64_t large_st_drops = 0;
  // Block address (TBP0 units) of the buffer the game's depth-of-field blur copies through; 0
  // off. The hardware renderer counts the copies into it (forward) and out of it (return).
  uint32_t dof_scratch_block = 0;
  uint64_t dof_forward_passes = 0;
  uint64_t dof_return_passes = 0;
  // 0 draws sprites as the emulator does, 1 ("even") sends qualifying textured sprites through
  // the sprite coverage path, counted per draw.
  uint8_t sprite_filter = 0;
  uint64_t sprite_coverage_draws = 0;
};

extern GSFullFrameHooks g_full_frame_hooks;

// Presents made by the GS device (the Vulkan and Direct3D 11 devices count theirs).
void GSResetPresentCount();
// Returns the count before this present.
uint64_t GSCountPresent();
uint64_t GSPresentCount();

// Setting a mode zeroes its counters.
void GSSetFieldOfyCanonical(uint16_t from, uint16_t to);
uint64_t GSOfyRewriteCount();
void GSSetRoundSpriteUOnly(bool enabled);
void GSSetLargeStDrop(bool enabled);
uint64_t GSLargeStDropCount();
void GSSetDofScratchBlock(uint32_t block);
uint32_t GSDofScratchBlock();
// Index 1 the forward count, 2 the return count; any other index 0.
uint64_t GSDofPassCount(int index);
void GSSetSpriteFilter(uint8_t mode);
uint64_t GSSpriteCoverageCount();

// The HUD sprites seen in the current field, by key: bits 0-15 X of the sprite's first vertex,
// 16-31 X of its second, 32-47 U of the first, 48-63 U of the second, as the vertices store
// them. Filled while a field's packets are submitted and emptied at its vsync; GS owner thread
// only.
void GSHudSpriteInsert(uint64_t key);
bool GSHudSpriteSeen(uint64_t key);
void GSHudSpritesClear();
