#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

// The identity of a replaceable texture and how file names spell it.

namespace {

bool HasPaletteFormat(uint32_t psm)
{
  return g_gs_format_table[psm].pal != 0;
}

uint64_t Fnv1a64(uint64_t value)
{
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 8; i++)
  {
    h ^= (value >> (8 * i)) & 0xFF;
    h *= 0x100000001B3ull;
  }
  return h;
}

void Combine(size_t& seed, uint64_t value)
{
  seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2);
}

// A legacy region value: x bounds in its low 32 bits, y bounds in its high 32 bits, each bound a
// signed 16-bit number.
void RegionFromBounds(uint64_t r, GSTextureReplacements::TextureName* name)
{
  const auto part = [r](int shift) { return static_cast<int32_t>(static_cast<int16_t>(r >> shift)); };
  name->region_width = static_cast<uint32_t>(part(16) - part(0));
  name->region_height = static_cast<uint32_t>(part(48) - part(32));
}

} // namespace

bool GSTextureReplacements::TextureName::HasPalette() const
{
  return HasPaletteFormat(PSM());
}

bool GSTextureReplacements::TextureName::operator==(const TextureName& other) const
{
  return std::memcmp(this, &other, sizeof(*this)) == 0;
}

size_t GSTextureReplacements::TextureNameHash::operator()(const TextureName& name) const
{
  size_t seed = 0;
  Combine(seed, Fnv1a64(name.TEX0_hash));
  Combine(seed, Fnv1a64(name.CLUT_hash));
  Combine(seed, name.region_width);
  Combine(seed, name.region_height);
  Combine(seed, name.bits);
  Combine(seed, name.mip_level);
  return seed;
}

GSTextureReplacements::TextureName GSTextureReplacements::TextureNameFromKey(const GSTextureCache::HashCacheKey& key,
                                                                           uint32_t mip_level)
{
  static_assert(sizeof(TextureName) == 32);
  TextureName name;
  name.TEX0_hash = key.TEX0_hash;
  name.CLUT_hash = HasPaletteFormat(key.TEX0.PSM) ? key.CLUT_hash : 0;
  name.region_width = key.region_width;
  name.region_height = key.region_height;
  name.bits = static_cast<uint32_t>(key.TEX0.PSM | key.TEX0.TW << 6 | key.TEX0.TH << 10 | key.TEXA.TA0 << 15 |
                                    key.TEXA.AEM << 23 | key.TEXA.TA1 << 24);
  name.mip_level = mip_level;
  return name;
}

GSTextureCache::HashCacheKey GSTextureReplacements::KeyFromTextureName(const TextureName& name)
{
  GSTextureCache::HashCacheKey key;
  key.Reset();
  key.TEX0.PSM = name.PSM();
  key.TEX0.TW = name.TW();
  key.TEX0.TH = name.TH();
  const GSFormatInfo& f = g_gs_format_table[name.PSM()];
  if (f.pal == 0 && f.fmt != 0)
  {
    key.TEXA.TA0 = (name.bits >> 15) & 0xFF;
    key.TEXA.AEM = (name.bits >> 23) & 1;
    key.TEXA.TA1 = (name.bits >> 24) & 0xFF;
  }
  key.TEX0_hash = name.TEX0_hash;
  key.CLUT_hash = f.pal != 0 ? name.CLUT_hash : 0;
  key.region_width = name.region_width;
  key.region_height = name.region_height;
  return key;
}

std::optional<GSTextureReplacements::TextureName>
GSTextureReplacements::TextureNameFromFileName(const std::string& file_name)
{
  const char* s = file_name.c_str();
  TextureName name;
  unsigned long long tex0 = 0, clut = 0, region = 0;
  unsigned width = 0, height = 0, bits = 0;
  char dot = 0;
  bool ok = false;
  if (std::sscanf(s, "%llx-%llx-r%ux%u-%08x%c", &tex0, &clut, &width, &height, &bits, &dot) == 6 && dot == '.')
  {
    name.region_width = width;
    name.region_height = height;
    ok = true;
  }
  else if (clut = 0, std::sscanf(s, "%llx-r%ux%u-%08x%c", &tex0, &width, &height, &bits, &dot) == 5 && dot == '.')
  {
    name.region_width = width;
    name.region_height = height;
    ok = true;
  }
  else if (std::sscanf(s, "%llx-%llx-r%llx-%08x%c", &tex0, &clut, &region, &bits, &dot) == 5 && dot == '.')
  {
    RegionFromBounds(region, &name);
    ok = true;
  }
  else if (clut = 0, std::sscanf(s, "%llx-r%llx-%08x%c", &tex0, &region, &bits, &dot) == 4 && dot == '.')
  {
    RegionFromBounds(region, &name);
    ok = true;
  }
  else if (std::sscanf(s, "%llx-%llx-%08x%c", &tex0, &clut, &bits, &dot) == 4 && dot == '.')
  {
    ok = true;
  }
  else if (clut = 0, std::sscanf(s, "%llx-%08x%c", &tex0, &bits, &dot) == 3 && dot == '.')
  {
    ok = true;
  }
  if (!ok)
    return std::nullopt;
  name.TEX0_hash = tex0;
  name.CLUT_hash = clut;
  name.bits = bits & ~(1u << 14);
  return name;
}
