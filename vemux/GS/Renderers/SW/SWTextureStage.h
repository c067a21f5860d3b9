#pragma once

#include "vemux/GS/Renderers/SW/SWLaneVector.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedKeys.h"
#include "vemux/GS/Renderers/SW/SWTextureSampler.h"

#include <bit>
#include <cstdint>

// The texture stage of the specialised draw-scanline functions: the step's texture coordinates
// interpolated in lane vectors, then level of detail, wrapping, fetch and filtering in lane
// vectors too. Integer coordinates (fst) add their steps with wrapping; s, t and q add theirs in
// single precision, and s / q and t / q convert through the truncating instruction, so a quotient
// that is a NaN or leaves the 32-bit range becomes -2^31. A sprite without mip levels keeps its
// first row and vertical weight along the whole span.

namespace VEMUX_ISA::SWLanes {

template <uint64_t CodeKey>
class SWTextureCoords
{
  static constexpr SWKey key{CodeKey};
  static constexpr bool Fst = key.fst();
  static constexpr bool SpriteRow = key.prim() == 3 && key.mmin() == 0;
  static constexpr bool Ltf = key.ltf();
  // A direct texture's next quotients are worked out while a step is sampled, so that their
  // divisions run beside this step's work instead of at the head of the next one; a palette
  // texture's step waits on its palette reads more than on them.
  static constexpr bool QuotientsAhead = !Fst && !key.tlu();

public:
  void Start(const GSVertexSW& scan, const SWLaneOffsets& d, const SWScanlineLocals& local)
  {
    sampler_.Start(local);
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
      if constexpr (QuotientsAhead)
      {
        u_ = TruncToI32(s_ / q_);
        v_ = TruncToI32(t_ / q_);
      }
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
      if constexpr (QuotientsAhead)
      {
        u_ = ahead_ ? next_u_ : TruncToI32(s_ / q_);
        v_ = ahead_ ? next_v_ : TruncToI32(t_ / q_);
        ahead_ = false;
      }
    }
  }

  // The texel colour of every lane as 0..255 words, rb and ga as the colour stage holds them.
  void Sample(const SWScanlineLocals& local, U16& rb, U16& ga)
  {
    if constexpr (Fst)
    {
      sampler_.Sample(local, reinterpret_cast<I32>(si_), reinterpret_cast<I32>(ti_), q_, sprite_vf_, rb, ga);
    }
    else if constexpr (QuotientsAhead)
    {
      const F32 next_q = q_ + local.step.stq[2];
      next_u_ = TruncToI32((s_ + local.step.stq[0]) / next_q);
      next_v_ = TruncToI32((t_ + local.step.stq[1]) / next_q);
      ahead_ = true;
      sampler_.Sample(local, u_, v_, q_, 0, rb, ga);
    }
    else
    {
      sampler_.Sample(local, TruncToI32(s_ / q_), TruncToI32(t_ / q_), q_, 0, rb, ga);
    }
  }

private:
  U32 si_{}, ti_{};
  F32 s_{}, t_{}, q_{};
  // This step's quotients, and the next step's once worked out ahead.
  I32 u_{}, v_{}, next_u_{}, next_v_{};
  bool ahead_ = false;
  int16_t sprite_vf_ = 0;
  SWTextureSampler<CodeKey> sampler_;
};

} // namespace VEMUX_ISA::SWLanes
