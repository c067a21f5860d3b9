#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One GPU the adapter setting can select, as a device back end lists it.
struct GSAdapterEntry
{
  std::string name;
  std::vector<std::string> fullscreen_modes;
  uint32_t max_texture_size = 0;
  uint32_t max_upscale_multiplier = 0;
};

// The largest upscale multiplier a GPU can render at, from its largest texture side.
constexpr uint32_t GSUpscaleLimitForTextureSize(uint32_t max_texture_size)
{
  return max_texture_size < 1280 ? 1 : max_texture_size / 1280;
}

// The adapter setting value that selects the first GPU listed.
constexpr const char* GSDefaultAdapterName()
{
  return "(Default)";
}
