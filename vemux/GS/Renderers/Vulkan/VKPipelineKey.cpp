#include "vemux/GS/Renderers/Vulkan/VKPipelineKey.h"

uint32_t HWPipelineKey::StateWord() const
{
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(this) + 16, sizeof(word));
  return word;
}

uint64_t FNV1a64(const void* data, size_t size)
{
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; i++)
  {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t CombineHash(uint64_t h, uint64_t v)
{
  return h ^ (v + 0x9e3779b9ull + (h << 6) + (h >> 2));
}

uint64_t HWPipelineKeyHash(const HWPipelineKey& key)
{
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
  uint64_t h = 0;
  h = CombineHash(h, FNV1a64(bytes + 24, 1));
  h = CombineHash(h, FNV1a64(bytes + 8, 8));
  h = CombineHash(h, FNV1a64(bytes + 0, 8));
  h = CombineHash(h, FNV1a64(bytes + 25, 1));
  h = CombineHash(h, FNV1a64(bytes + 26, 1));
  h = CombineHash(h, FNV1a64(bytes + 20, 4));
  h = CombineHash(h, FNV1a64(bytes + 16, 4));
  return h;
}

size_t PixelShaderKeyHasher::operator()(const GSHWDrawDesc::PixelShaderKey& key) const
{
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
  return static_cast<size_t>(CombineHash(FNV1a64(bytes, 8) + 0x9e3779b9ull, FNV1a64(bytes + 8, 8)));
}
