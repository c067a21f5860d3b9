#pragma once

#include "vemux/GS/Renderers/SW/SWColourStage.h"
#include "vemux/GS/Renderers/SW/SWDrawConstants.h"
#include "vemux/GS/Renderers/SW/SWLaneVector.h"

#include <cstdint>
#include <cstring>

// The depth test and depth write, the destination alpha test, blending and the frame write of the
// specialised draw-scanline functions. The keys that reach them have a 24-bit depth buffer and a
// 32- or 24-bit frame, all in 32-bit words laid out in pairs as LoadPairs reads them.

namespace VEMUX_ISA::SWLanes {

// The step's frame (which 0) or depth (which 1) words: row and column offsets in 16-bit units,
// wrapped within local memory. Reads reach up to 63 bytes past the wrapped address, which the
// mirrored mapping of local memory after its end turns into the start of the same memory.
inline uint8_t* StepAddress(const SWDrawConstants& g, const int32_t* row, int column, int which)
{
  const uint32_t a = static_cast<uint32_t>(row[which] + g.fzbc[column][which]) & 0x1FFFFF;
  return g.vm + 2 * static_cast<size_t>(a);
}

// The lanes that fail the depth comparison: greater-or-equal (ztst 2) or greater (ztst 3), signed,
// against the stored word's low 24 bits.
template <uint32_t Ztst>
inline U32 DepthFails(I32 z, U32 stored)
{
  static_assert(Ztst == 2 || Ztst == 3);
  const I32 s = reinterpret_cast<I32>(stored & 0x00FFFFFF);
  return reinterpret_cast<U32>(Ztst == 2 ? s > z : z <= s);
}

// A lane's frame or depth word is written unless its mask keeps every bit.

// Stores the pairs that hold a written lane; a kept lane of such a pair gets back what was read.
inline void StoreMergedPairs(uint8_t* p, U32 value, U32 old, U32 mask)
{
  const uint32_t written = WrittenLanes(mask);
  const U32 merged = (value & ~mask) | (old & mask);
  if (written == kAllLanes)
  {
    StorePairs(p, merged);
    return;
  }
  for (int j = 0; j < N / 2; j++)
  {
    if ((written >> (2 * j)) & 3)
      StorePair(p, j, merged);
  }
}

// Depth words of a step that read nothing first: each written lane is merged with its word as it
// stands at the store.
inline void StoreDepthWords(uint8_t* p, U32 z, U32 mask)
{
  const uint32_t written = WrittenLanes(mask);
  if (written == kAllLanes)
  {
    StorePairs(p, (z & ~mask) | (LoadPairs(p) & mask));
    return;
  }
  for (int i = 0; i < N; i++)
  {
    if (!((written >> i) & 1))
      continue;
    uint8_t* w = p + LaneByteOffset(i);
    uint32_t old;
    std::memcpy(&old, w, sizeof(old));
    const uint32_t v = (z[i] & ~mask[i]) | (old & mask[i]);
    std::memcpy(w, &v, sizeof(v));
  }
}

// Frame pixels written whole, one word per written lane.
inline void StoreFrameWords(uint8_t* p, U32 pixels, U32 mask)
{
  const uint32_t written = WrittenLanes(mask);
  if (written == kAllLanes)
  {
    StorePairs(p, pixels);
    return;
  }
  for (int i = 0; i < N; i++)
  {
    if ((written >> i) & 1)
    {
      const uint32_t v = pixels[i];
      std::memcpy(p + LaneByteOffset(i), &v, sizeof(v));
    }
  }
}

// Lanes whose destination alpha bit (bit 31) is 1 with datm 0, or 0 with datm 1.
template <bool Datm>
inline U32 DestinationAlphaFails(U32 frame)
{
  const I32 s = reinterpret_cast<I32>(frame);
  return reinterpret_cast<U32>(Datm ? s >= 0 : s < 0);
}

// One blend operand per 16-bit word: 0 the source, 1 the destination, 2 zero.
template <uint32_t Which>
inline U16 BlendOperand(U16 source, U16 destination)
{
  if constexpr (Which == 0)
    return source;
  else if constexpr (Which == 1)
    return destination;
  else
    return U16{};
}

// ((A - B) x C >> 7) + D per word, as the high half of ((A - B) << 2) x (C << 7), every operation
// wrapping at 16 bits. With a 32-bit frame the alpha word keeps the source alpha.
template <uint32_t A, uint32_t B, uint32_t C, uint32_t D, bool KeepSourceAlpha>
inline void Blend(const SWDrawConstants& g, U32 frame, U16& rb, U16& ga)
{
  const U16 drb = Words(frame & 0x00FF00FF);
  const U16 dga = Words((frame >> 8) & 0x00FF00FF);
  U16 c;
  if constexpr (C == 2)
  {
    c = U16{} + g.afix[0];
  }
  else
  {
    const U32 alpha = C == 0 ? Lanes(ga) >> 16 : frame >> 24;
    c = Words(alpha | alpha << 16) << 7;
  }
  const U16 new_rb = BlendOperand<D>(rb, drb) + MulHi((BlendOperand<A>(rb, drb) - BlendOperand<B>(rb, drb)) << 2, c);
  U16 new_ga = BlendOperand<D>(ga, dga) + MulHi((BlendOperand<A>(ga, dga) - BlendOperand<B>(ga, dga)) << 2, c);
  if constexpr (KeepSourceAlpha)
    new_ga = HighWordFrom(new_ga, ga);
  rb = new_rb;
  ga = new_ga;
}

// Each word limited to 0..255 and packed: R, G, B, A from the low byte up.
inline U32 Pack(U16 rb, U16 ga)
{
  return Lanes(Clamp255(rb)) | Lanes(Clamp255(ga)) << 8;
}

} // namespace VEMUX_ISA::SWLanes
