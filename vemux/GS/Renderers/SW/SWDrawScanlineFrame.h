#pragma once

#include "vemux/GS/Renderers/SW/SWColourStage.h"
#include "vemux/GS/Renderers/SW/SWDepthFrameStages.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedFunctions.h"
#include "vemux/GS/Renderers/SW/SWTextureStage.h"

#include <algorithm>
#include <cstdint>

// The specialised draw-scanline function: one span drawn a step of kSWStep pixels at a time with
// every choice of its key but the alpha test fixed when it is built. The stages of a step run in
// a fixed order: depth test, colour and alpha test, fog, frame read, destination alpha test,
// depth write, blend, frame write. The frame is read before the depth is written and the depth is
// written before the frame, which shows when the two buffers share memory.

namespace VEMUX_ISA {

// Every stage is inlined into the step loop: a stage left out of line makes the loop save and
// reload its live vectors around each call.
template <uint64_t CodeKey>
[[gnu::flatten]] void SWSpecialisedDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                                SWScanlineLocals& local)
{
  using namespace SWLanes;
  constexpr SWKey key{CodeKey};
  static_assert(key.tfx() == 0 || key.tfx() == 1 || key.tfx() == 4);
  static_assert(key.zpsm() == 1 || key.zpsm() == 3);
  static_assert(key.fpsm() == 0 || key.fpsm() == 1);
  static_assert(key.cclamp() && !key.pabe() && !key.dthe() && !key.aa1() && !key.edge());
  static_assert(!key.zoverflow() && !key.zclamp());
  constexpr bool notest = key.notest();
  constexpr bool sprite = key.prim() == 3;
  constexpr bool depth = key.zwrite() || key.ztest();
  constexpr bool interpolated_z = depth && !sprite && !key.zequal();
  constexpr bool textured = key.tfx() != 4;
  static_assert(!notest || !depth, "a step without a pixel mask has no depth");
  static_assert(key.ztest() || !depth || key.ztst() == 1);

  const SWDrawConstants& g = *local.global;
  const int32_t* row = g.fzbr[top];
  const int k = notest ? 0 : left & (N - 1);
  int column = (left - k) / 4;
  int remaining = notest ? pixels : pixels + k - N;
  const SWLaneOffsets& d = local.lanes[k];
  const I32 lane = LaneIndex();
  // Lanes outside the span: before its first pixel, and past its last one.
  U32 pixel_mask{};
  if constexpr (!notest)
    pixel_mask = reinterpret_cast<U32>((lane < k) | (lane >= N + std::min(remaining, 0)));

  F64 z_interpolated{};
  uint32_t z_constant = 0;
  if constexpr (interpolated_z)
    z_interpolated = AddWidened(scan.Depth(), Load<F32>(d.z));
  else if constexpr (depth && sprite)
    z_constant = local.sprite_z;
  else if constexpr (depth)
    z_constant = static_cast<uint32_t>(TruncToI64(scan.Depth()));

  // Gouraud colour starts unclamped; flat colour is the same on every step.
  U16 vertex_rb, vertex_ga;
  if constexpr (key.iip())
  {
    vertex_rb = Words(Splat(PairWords(TruncToI32(scan.c[0]), TruncToI32(scan.c[2])))) + Load<U16>(d.rb);
    vertex_ga = Words(Splat(PairWords(TruncToI32(scan.c[1]), TruncToI32(scan.c[3])))) + Load<U16>(d.ga);
  }
  else
  {
    vertex_rb = Load<U16>(local.flat_rb);
    vertex_ga = Load<U16>(local.flat_ga);
  }
  const SWAlphaTest alpha_test(g);
  SWTextureCoords<CodeKey> coords;
  if constexpr (textured)
    coords.Start(scan, d, local);
  U16 fog{}, fog_step{};
  if constexpr (key.fge())
  {
    const uint32_t f = static_cast<uint32_t>(TruncToI32(scan.t[3])) & 0xFFFF;
    fog = Words(Splat(f | f << 16)) + Load<U16>(d.f);
    const uint32_t step = static_cast<uint32_t>(local.step.f) & 0xFFFF;
    fog_step = Words(Splat(step | step << 16));
  }

  for (;;)
  {
    do
    {
      U32 frame_mask = Splat(g.fm);
      U32 depth_mask = Splat(g.zm);
      U32 z{}, stored_z{};
      uint8_t* depth_words = nullptr;
      if constexpr (depth)
      {
        depth_words = StepAddress(g, row, column, 1);
        z = interpolated_z ? reinterpret_cast<U32>(TruncToI32(z_interpolated)) : Splat(z_constant);
      }
      if constexpr (key.ztest())
      {
        stored_z = LoadPairs(depth_words);
        pixel_mask |= DepthFails<key.ztst()>(reinterpret_cast<I32>(z), stored_z);
        if (AllSet(pixel_mask))
          break;
      }

      U16 texel_rb{}, texel_ga{};
      if constexpr (textured)
        coords.Sample(local, texel_rb, texel_ga);
      U16 rb, ga;
      ColourFunction<key.tfx(), key.tcc(), key.iip()>(texel_rb, texel_ga, vertex_rb, vertex_ga, rb, ga);
      if (!AlphaTest(alpha_test, g, ga, pixel_mask, frame_mask, depth_mask))
        break;
      if constexpr (key.fge())
        ApplyFog(g, fog, rb, ga);

      uint8_t* frame_pixels = StepAddress(g, row, column, 0);
      U32 frame{};
      if constexpr (key.rfb())
        frame = LoadPairs(frame_pixels);
      if constexpr (key.date())
      {
        pixel_mask |= DestinationAlphaFails<key.datm()>(frame);
        if (AllSet(pixel_mask))
          break;
      }
      frame_mask |= pixel_mask;
      depth_mask |= pixel_mask;

      if constexpr (key.zwrite())
      {
        if constexpr (key.ztest())
          StoreMergedPairs(depth_words, z, stored_z, depth_mask);
        else
          StoreDepthWords(depth_words, z, depth_mask);
      }

      if constexpr (key.abe())
        Blend<key.aba(), key.abb(), key.abc(), key.abd(), key.fpsm() == 0>(g, frame, rb, ga);
      U32 out = Pack(rb, ga);
      if constexpr (key.fba())
        out |= 0x80000000;

      if constexpr (notest && key.rfb())
        out = (frame & frame_mask) | (out & ~frame_mask);
      if constexpr (notest)
        StorePairs(frame_pixels, out);
      else if constexpr (key.rfb())
        StoreMergedPairs(frame_pixels, out, frame, frame_mask);
      else
        StoreFrameWords(frame_pixels, out, frame_mask);
    } while (false);

    if constexpr (notest)
    {
      remaining -= N;
      if (remaining <= 0)
        return;
    }
    else
    {
      if (remaining <= 0)
        return;
      remaining -= N;
      // Only the last step has lanes past the span's end.
      pixel_mask = remaining >= 0 ? U32{} : reinterpret_cast<U32>(lane >= N + remaining);
    }
    column += N / 4;
    if constexpr (interpolated_z)
      AddToEach(z_interpolated, local.step.z);
    if constexpr (textured)
      coords.Next(local);
    if constexpr (key.iip())
    {
      vertex_rb = MaxZero(vertex_rb + Words(Splat(local.step.c_rb)));
      vertex_ga = MaxZero(vertex_ga + Words(Splat(local.step.c_ga)));
    }
    if constexpr (key.fge())
      fog += fog_step;
  }
}

} // namespace VEMUX_ISA
