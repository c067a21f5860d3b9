#pragma once

#include "vemux/GS/Renderers/SW/SWLaneVector.h"
#include "vemux/GS/Renderers/SW/SWPixelTexture.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <bit>
#include <cstdint>

// The texture stage of the specialised draw-scanline functions: the step's texture coordinates
// interpolated in lane vectors, then level of detail, wrapping, fetch and filtering of every
// lane through the texture sampler shared with the portable functions, so both read the same
// texels and clamp every index to the level buffer's last texel. Integer coordinates (fst) add
// their steps with wrapping; s, t and q add theirs in single precision. A sprite without mip
// levels keeps its first row and vertical weight along the whole span.

namespace VEMUX_ISA::SWLanes {

template <bool Fst, bool SpriteRow, bool Ltf>
class SWTextureCoords
{
public:
  void Start(const GSVertexSW& scan, const SWLaneOffsets& d)
  {
    if constexpr (Fst)
    {
      si_ = Splat(static_cast<uint32_t>(TruncToI32(scan.t[0]))) + Load<U32>(d.s);
      ti_ = Splat(static_cast<uint32_t>(TruncToI32(scan.t[1])));
      if constexpr (!SpriteRow)
        ti_ += Load<U32>(d.t);
      if constexpr (SpriteRow && Ltf)
        sprite_vf_ = static_cast<int16_t>((ti_[0] & 0xFFFF) >> 12);
    }
    else
    {
      s_ = scan.t[0] + Load<F32>(d.s);
      t_ = scan.t[1] + Load<F32>(d.t);
      q_ = scan.t[2] + Load<F32>(d.q);
    }
  }

  void Next(const SWScanlineLocals& local)
  {
    if constexpr (Fst)
    {
      si_ += Splat(std::bit_cast<uint32_t>(local.step.stq[0]));
      if constexpr (!SpriteRow)
        ti_ += Splat(std::bit_cast<uint32_t>(local.step.stq[1]));
    }
    else
    {
      s_ += local.step.stq[0];
      t_ += local.step.stq[1];
      q_ += local.step.stq[2];
    }
  }

  // The texel colour of every lane as 0..255 words, rb and ga as the colour stage holds them.
  void Sample(const SWScanlineLocals& local, U16& rb, U16& ga) const
  {
    SWTexCoordLanes in{};
    if constexpr (Fst)
    {
      Store(in.si, si_);
      Store(in.ti, ti_);
      in.sprite_vf = sprite_vf_;
    }
    else
    {
      Store(in.s, s_);
      Store(in.t, t_);
      Store(in.q, q_);
    }
    SWColourLanes texel;
    SWSampleTexture(local, in, texel);
    rb = Load<U16>(texel.rb);
    ga = Load<U16>(texel.ga);
  }

private:
  U32 si_{}, ti_{};
  F32 s_{}, t_{}, q_{};
  int16_t sprite_vf_ = 0;
};

} // namespace VEMUX_ISA::SWLanes
