#pragma once

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Everything a hardware-draw pipeline is built from, compared and hashed as its 32 bytes: every
// bit without a meaning stays zero, so that two keys for the same pipeline are equal bytes.
struct HWPipelineKey
{
  // Topology classes of the state word.
  enum : uint32_t
  {
    kPointList = 0,
    kLineList = 1,
    kTriangleList = 2,
  };

  GSHWDrawDesc::PixelShaderKey ps;
  uint32_t topology : 2 = 0;
  uint32_t rt : 1 = 0;              // colour target present
  uint32_t ds : 1 = 0;              // depth target present
  uint32_t line_expand : 1 = 0;     // wide lines drawn by the hardware
  uint32_t color_feedback : 1 = 0;  // the shader reads the colour target in its own pass
  uint32_t depth_sampled : 1 = 0;   // the depth target is the draw's texture
  uint32_t depth_feedback : 1 = 0;  // the shader reads the depth target in its own pass
  uint32_t unused_state : 24 = 0;
  HWBlendState blend;
  GSHWDrawDesc::VertexShaderKey vs;
  GSHWDrawDesc::DepthStencilKey depth;
  uint8_t colormask = 0;
  uint8_t unused[5] = {};

  uint32_t StateWord() const;
  bool operator==(const HWPipelineKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(HWPipelineKey) == 32);

// The 64-bit hash of a pipeline key: vertex key, pixel key words 2-3 then 0-1, depth key, colour
// mask, blend, state word, each through FNV-1a and combined in that order. Bytes 27-31 do not
// enter it.
uint64_t HWPipelineKeyHash(const HWPipelineKey& key);

struct HWPipelineKeyHasher
{
  size_t operator()(const HWPipelineKey& key) const { return static_cast<size_t>(HWPipelineKeyHash(key)); }
};

// The hash of the fragment-shader map: the two halves of the pixel key through FNV-1a.
struct PixelShaderKeyHasher
{
  size_t operator()(const GSHWDrawDesc::PixelShaderKey& key) const;
};
