#include "vemux/GS/Renderers/Vulkan/VKPipelineKey.h"

#include "common/HashCombine.h"

uint32_t HWPipelineKey::StateWord() const
{
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(this) + 16, sizeof(word));
  return word;
}

uint64_t HWPipelineKeyHash(const HWPipelineKey& key)
{
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
  uint64_t h = 0;
  h = HashCombine(h, Fnv1a64(bytes + 24, 1));
  h = HashCombine(h, Fnv1a64(bytes + 8, 8));
  h = HashCombine(h, Fnv1a64(bytes + 0, 8));
  h = HashCombine(h, Fnv1a64(bytes + 25, 1));
  h = HashCombine(h, Fnv1a64(bytes + 26, 1));
  h = HashCombine(h, Fnv1a64(bytes + 20, 4));
  h = HashCombine(h, Fnv1a64(bytes + 16, 4));
  return h;
}

size_t PixelShaderKeyHasher::operator()(const GSHWDrawDesc::PixelShaderKey& key) const
{
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
  return static_cast<size_t>(HashCombine(Fnv1a64(bytes, 8) + 0x9e3779b9ull, Fnv1a64(bytes + 8, 8)));
}
