#pragma once

// The vector texture stage of the specialised functions built for any combination of texture
// choices, so that tests can run it on draws no drawing key covers: integer or s/t/q coordinates,
// point or bilinear filtering, direct or palette texels, and the level modes (no mip levels on
// sprites and on triangles, nearest level and between levels, each per pixel and constant).

#include "vemux/GS/Renderers/SW/SWDrawSelector.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace VEMUX_ISA {

inline constexpr size_t kSWSamplerKeyCount = 48;

// Key i of row width exponent tw: bits 0-2 of i are fst, ltf and tlu, i / 8 the level mode.
constexpr uint64_t SWSamplerKey(size_t i, uint32_t tw)
{
  constexpr uint64_t kBase = 0x0000101F11288364;  // a textured key without those fields
  constexpr uint32_t kLevelModes[6][3] = {{0, 0, 3}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {2, 0, 2}, {2, 1, 2}};
  const uint32_t* mode = kLevelModes[i / 8];
  return kBase | uint64_t{i & 7} << 16 | uint64_t{mode[2]} << 47 | uint64_t{tw} << 50 | uint64_t{mode[1]} << 53 |
         uint64_t{mode[0]} << 54;
}

// The index of the key with the selector's texture choices.
inline size_t SWSamplerKeyIndex(const SWDrawSelector& sel)
{
  const size_t mode = sel.mmin == 0 ? (sel.prim == 3 ? 0 : 1) : 2 * sel.mmin + sel.lcm;
  return mode * 8 + (sel.fst | sel.ltf << 1 | sel.tlu << 2);
}

// Calls F::template Run<key>(args...) for the key of the given index.
template <typename F, uint32_t Tw, typename... Args, size_t... I>
void SWWithSamplerKey(size_t index, std::index_sequence<I...>, Args&&... args)
{
  ((I == index ? F::template Run<SWSamplerKey(I, Tw)>(args...) : void()), ...);
}

template <typename F, uint32_t Tw, typename... Args>
void SWWithSamplerKey(size_t index, Args&&... args)
{
  SWWithSamplerKey<F, Tw>(index, std::make_index_sequence<kSWSamplerKeyCount>(), args...);
}

} // namespace VEMUX_ISA
