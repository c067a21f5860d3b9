// Draw-path additions of the bridge's full-frame rendering: the game's depth-of-field blur passes
// sampled at native resolution, the "even" sprite filter that snaps point-sampled sprites to
// whole target pixels, and the order in which sprite texels are corrected for upscaled targets.
// The bridge switches them on through g_full_frame_hooks and reads their counters.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <atomic>
#include <cmath>

namespace {

constexpr uint32_t kDofForward = 1, kDofReturn = 2;
// ALPHA's selectors (Cs - Cd) x Ad + Cd: the blend of the blur's return pass.
constexpr uint64_t kReturnBlend = 0x54;
// The bias of the sprite-coverage weights: texels keep their own colour up to 31/64 either side
// of their centre.
constexpr float kSpriteCoverageBias = 0.484375f;

// The bridge reads the counters while the GS owner thread draws.
void Count(uint64_t& counter)
{
  std::atomic_ref<uint64_t>(counter).fetch_add(1, std::memory_order_relaxed);
}

// The source is read from local memory, not from a target.
bool IsPlainTexture(const GSTextureCache::Source& src)
{
  return !src.from_target_flag && src.from_target == nullptr;
}

} // namespace

void GSRendererHW::DetectDepthOfFieldBlur(const GSHWDrawState& d)
{
  GSFullFrameHooks& hooks = g_full_frame_hooks;
  const uint32_t block = hooks.dof_scratch_block;
  const GSTextureCache::Source* src = d.src;
  if (block == 0 || !src || !src->from_target || vertex_queue->tail < 2 || index_queue->count < 2)
    return;
  const float s = src->from_target->scale;
  if (!(s > 1.0f) || std::trunc(s) != s || s != d.scale)
    return;
  if (vertex_trace.prim_class != GSPrimClass::Sprite || !prim->TME || !prim->FST || !vertex_trace.filter.lod_linear)
    return;
  if (m_shuffle_kind != 0 || m_shuffle_run_open)
    return;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  if (tex0.PSM != GSPsm::C_32 || frame.PSM != GSPsm::C_32 || frame.FBW != tex0.TBW)
    return;
  // The blur walks its buffer in sprites of 32 x 16 pixels.
  const GSDrawVertex& a = vertex_queue->buffer[index_queue->buffer[0]];
  const GSDrawVertex& b = vertex_queue->buffer[index_queue->buffer[1]];
  if (b.X - a.X != 0x200 || b.Y - a.Y != 0x100)
    return;

  // How far the texels lead the pixels, in sixteenths: one texel for the downsample, none back.
  const int32_t du = static_cast<int32_t>(context->XYOFFSET.OFX) - a.X + a.U;
  const int32_t dv = static_cast<int32_t>(context->XYOFFSET.OFY) - a.Y + a.V;
  const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
  const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0);
  if (fb == block && !prim->ABE && tbp != block && du == 16 && dv == 16)
  {
    m_dof_blur_kind = kDofForward;
    Count(hooks.dof_forward_passes);
  }
  else if (tbp == block && prim->ABE && fb != block && du == 0 && dv == 0 &&
           (context->ALPHA.U64 & 0xFF) == kReturnBlend)
  {
    m_dof_blur_kind = kDofReturn;
    Count(hooks.dof_return_passes);
  }
  else
  {
    return;
  }
  m_native_scale_draw = true;
}

void GSRendererHW::FilterAndRoundSprites(const GSHWDrawState& d)
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  GSFullFrameHooks& hooks = g_full_frame_hooks;
  const GSTextureCache::Source* src = d.src;
  const GSTextureCache::Target* rt = d.rt;
  const bool filter_on = hooks.sprite_filter == 1;
  const bool gpu_linear = vertex_trace.filter.linear;
  const uint32_t prim_class = vertex_trace.prim_class;
  // A plain sprite texture the draw really samples, outside every shuffle.
  const bool plain = src && rt && IsPlainTexture(*src) && !g_gs_format_table[m_draw_regs.TEX0.PSM].depth &&
                     !m_shuffle_run_open && m_shuffle_kind == 0;

  m_sprite_cov_snap = 0;
  bool sprite_path = false;
  if (filter_on && prim->TME && !prim->AA1 && m_texture_in_use && plain && !gpu_linear && !DrawUsesMipLevels() &&
      rt->pixel_offset <= 1.0f)
  {
    const uint8_t h = options.UserHacks_HalfPixelOffset;
    if (rt->scale == 1.0f ? h != 5 : h < 4)
    {
      const uint32_t eq = vertex_trace.eq;
      if (prim_class == GSPrimClass::Triangle)
      {
        if ((eq & GSVertexRangeEq::kZ) && (prim->FST || (eq & kGSEqualQ)))
          m_sprite_cov_snap = SpriteFilterTrianglesQualify();
        if (m_sprite_cov_snap)
          Count(hooks.sprite_coverage_draws);
      }
      else if (prim_class == GSPrimClass::Sprite && prim->FST)
      {
        m_sprite_cov_snap = 1;
        Count(hooks.sprite_coverage_draws);
        if (!IsUpscaling() || rt->scale <= 1.0f)
          RoundSpriteTexelsNearest();
        sprite_path = true;
      }
    }
  }

  const bool upscaled = IsUpscaling() && rt && rt->scale > 1.0f;
  if (filter_on && prim->TME && prim->FST && m_texture_in_use && gpu_linear && prim_class == GSPrimClass::Sprite &&
      plain && upscaled && options.UserHacks_round_sprite_offset < 2)
  {
    AdjustLinearSpriteTexels(rt->scale);
  }

  if (!upscaled || prim_class != GSPrimClass::Sprite)
    return;
  GSDrawVertex* v = vertex_queue->buffer.get();
  const uint32_t count = vertex_queue->tail;
  // A sprite list whose second corner sits on a half pixel moves its far edges onto the next one.
  if (options.UserHacks_align_sprite_X && count >= 2 &&
      ((static_cast<int32_t>(v[1].X) - static_cast<int32_t>(context->XYOFFSET.OFX)) & 15) == 8 &&
      (count < 4 || v[1].X != v[2].X))
  {
    const bool move_u = prim->FST && (v[1].U & 15) == 0;
    if (!prim->FST || move_u)
    {
      for (uint32_t i = 1; i < count; i += 2)
      {
        v[i].X = static_cast<uint16_t>(v[i].X + 8);
        if (move_u)
          v[i].U = static_cast<uint16_t>(v[i].U + 8);
      }
    }
  }

  if (!d.textured_sprite_at_start || !prim->FST || !m_texture_in_use)
    return;
  const int8_t r = options.UserHacks_round_sprite_offset;
  const bool round = r >= 2 || (r == 1 && (sprite_path || !gpu_linear)) || (r == 0 && sprite_path);
  if (!round)
    return;
  if (gpu_linear)
    NudgeSpriteTexelsLinear();
  else
    RoundSpriteTexelsNearest();
}

void GSRendererHW::SetupSpriteCoverageSampling(const GSTextureCache::Source& src, bool linear)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const bool coverage = m_sprite_cov_snap && !linear && IsPlainTexture(src) && !desc.ps.shuffle &&
                        !g_gs_format_table[src.TEX0.PSM].depth;
  desc.cb_ps.SpriteCovBias = coverage ? kSpriteCoverageBias : 0.0f;
  if (!coverage)
    return;
  desc.ps.ltf = 1;
  desc.ps.sprite_cov = 1;
  desc.sampler.biln = 0;
}
