#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <array>
#include <bit>

namespace {

// The mask a key field occupies in its 32-bit word (or in its one-byte key).
template <typename Key, typename Set>
constexpr uint32_t FieldMask(int word, Set set)
{
  Key key;
  set(key);
  if constexpr (sizeof(Key) == 1)
    return std::bit_cast<uint8_t>(key);
  else
    return std::bit_cast<std::array<uint32_t, sizeof(Key) / 4>>(key)[word];
}

constexpr uint32_t Mask(int bit, int width)
{
  return ((1u << width) - 1) << bit;
}

// Shader variants are keyed and named by these positions; a layout change must fail the build.
// clang before 15 cannot copy bit-fields with std::bit_cast at compile time: its builds leave the
// check to the other compilers.
#if defined(__clang__) && __clang_major__ < 15
#define VEMUX_KEY_FIELD(Key, word, field, bit, width) static_assert(true)
#else
#define VEMUX_KEY_FIELD(Key, word, field, bit, width)                                                    \
  static_assert(FieldMask<Key>(word, [](Key& k) { k.field = (1u << (width)) - 1; }) == Mask(bit, width), \
                #Key "::" #field " must lie at word " #word " bit " #bit)
#endif

using PS = GSHWDrawDesc::PixelShaderKey;
VEMUX_KEY_FIELD(PS, 0, aem_fmt, 0, 2);
VEMUX_KEY_FIELD(PS, 0, pal_fmt, 2, 2);
VEMUX_KEY_FIELD(PS, 0, dst_fmt, 4, 2);
VEMUX_KEY_FIELD(PS, 0, depth_fmt, 6, 2);
VEMUX_KEY_FIELD(PS, 0, aem, 8, 1);
VEMUX_KEY_FIELD(PS, 0, fba, 9, 1);
VEMUX_KEY_FIELD(PS, 0, fog, 10, 1);
VEMUX_KEY_FIELD(PS, 0, iip, 11, 1);
VEMUX_KEY_FIELD(PS, 0, date, 12, 3);
VEMUX_KEY_FIELD(PS, 0, atst, 15, 3);
VEMUX_KEY_FIELD(PS, 0, afail, 18, 3);
VEMUX_KEY_FIELD(PS, 0, ztst, 21, 2);
VEMUX_KEY_FIELD(PS, 0, fst, 23, 1);
VEMUX_KEY_FIELD(PS, 0, tfx, 24, 3);
VEMUX_KEY_FIELD(PS, 0, tcc, 27, 1);
VEMUX_KEY_FIELD(PS, 0, wms, 28, 2);
VEMUX_KEY_FIELD(PS, 0, wmt, 30, 2);
VEMUX_KEY_FIELD(PS, 1, adjs, 0, 1);
VEMUX_KEY_FIELD(PS, 1, adjt, 1, 1);
VEMUX_KEY_FIELD(PS, 1, ltf, 2, 1);
VEMUX_KEY_FIELD(PS, 1, shuffle, 3, 1);
VEMUX_KEY_FIELD(PS, 1, shuffle_same, 4, 1);
VEMUX_KEY_FIELD(PS, 1, real16src, 5, 1);
VEMUX_KEY_FIELD(PS, 1, process_ba, 6, 2);
VEMUX_KEY_FIELD(PS, 1, process_rg, 8, 2);
VEMUX_KEY_FIELD(PS, 1, shuffle_across, 10, 1);
VEMUX_KEY_FIELD(PS, 1, write_rg, 11, 1);
VEMUX_KEY_FIELD(PS, 1, fbmask, 12, 1);
VEMUX_KEY_FIELD(PS, 1, blend_a, 13, 2);
VEMUX_KEY_FIELD(PS, 1, blend_b, 15, 2);
VEMUX_KEY_FIELD(PS, 1, blend_c, 17, 2);
VEMUX_KEY_FIELD(PS, 1, blend_d, 19, 2);
VEMUX_KEY_FIELD(PS, 1, fixed_one_a, 21, 1);
VEMUX_KEY_FIELD(PS, 1, blend_hw, 22, 3);
VEMUX_KEY_FIELD(PS, 1, a_masked, 25, 1);
VEMUX_KEY_FIELD(PS, 1, colclip_hw, 26, 1);
VEMUX_KEY_FIELD(PS, 1, rta_correction, 27, 1);
VEMUX_KEY_FIELD(PS, 1, rta_source_correction, 28, 1);
VEMUX_KEY_FIELD(PS, 1, colclip, 29, 1);
VEMUX_KEY_FIELD(PS, 1, blend_mix, 30, 2);
VEMUX_KEY_FIELD(PS, 2, round_inv, 0, 1);
VEMUX_KEY_FIELD(PS, 2, pabe, 1, 1);
VEMUX_KEY_FIELD(PS, 2, no_color, 2, 1);
VEMUX_KEY_FIELD(PS, 2, no_color1, 3, 1);
VEMUX_KEY_FIELD(PS, 2, channel, 4, 3);
VEMUX_KEY_FIELD(PS, 2, dither, 7, 2);
VEMUX_KEY_FIELD(PS, 2, dither_adjust, 9, 1);
VEMUX_KEY_FIELD(PS, 2, zclamp, 10, 1);
VEMUX_KEY_FIELD(PS, 2, zfloor, 11, 1);
VEMUX_KEY_FIELD(PS, 2, tcoffsethack, 12, 1);
VEMUX_KEY_FIELD(PS, 2, urban_chaos_hle, 13, 1);
VEMUX_KEY_FIELD(PS, 2, tales_of_abyss_hle, 14, 1);
VEMUX_KEY_FIELD(PS, 2, tex_is_fb, 15, 1);
VEMUX_KEY_FIELD(PS, 2, automatic_lod, 16, 1);
VEMUX_KEY_FIELD(PS, 2, manual_lod, 17, 1);
VEMUX_KEY_FIELD(PS, 2, point_sampler, 18, 1);
VEMUX_KEY_FIELD(PS, 2, region_rect, 19, 1);
VEMUX_KEY_FIELD(PS, 2, scanmsk, 20, 2);
VEMUX_KEY_FIELD(PS, 2, aa1, 22, 2);
VEMUX_KEY_FIELD(PS, 2, abe, 24, 1);
VEMUX_KEY_FIELD(PS, 2, sw_aniso, 25, 5);
VEMUX_KEY_FIELD(PS, 2, rov_color, 30, 1);
VEMUX_KEY_FIELD(PS, 3, rov_depth, 0, 2);
VEMUX_KEY_FIELD(PS, 3, sprite_cov, 2, 1);

using VS = GSHWDrawDesc::VertexShaderKey;
VEMUX_KEY_FIELD(VS, 0, fst, 0, 1);
VEMUX_KEY_FIELD(VS, 0, tme, 1, 1);
VEMUX_KEY_FIELD(VS, 0, iip, 2, 1);
VEMUX_KEY_FIELD(VS, 0, point_size, 3, 1);
VEMUX_KEY_FIELD(VS, 0, expand, 4, 3);
VEMUX_KEY_FIELD(VS, 0, zelt_snap, 7, 1);

using Sampler = GSHWDrawDesc::SamplerKey;
VEMUX_KEY_FIELD(Sampler, 0, tau, 0, 1);
VEMUX_KEY_FIELD(Sampler, 0, tav, 1, 1);
VEMUX_KEY_FIELD(Sampler, 0, biln, 2, 1);
VEMUX_KEY_FIELD(Sampler, 0, triln, 3, 3);
VEMUX_KEY_FIELD(Sampler, 0, lodclamp, 6, 1);

using Depth = GSHWDrawDesc::DepthStencilKey;
VEMUX_KEY_FIELD(Depth, 0, ztst, 0, 2);
VEMUX_KEY_FIELD(Depth, 0, zwe, 2, 1);
VEMUX_KEY_FIELD(Depth, 0, date, 3, 1);
VEMUX_KEY_FIELD(Depth, 0, date_one, 4, 1);

VEMUX_KEY_FIELD(HWBlendState, 0, enable, 0, 1);
VEMUX_KEY_FIELD(HWBlendState, 0, constant_enable, 1, 1);
VEMUX_KEY_FIELD(HWBlendState, 0, op, 2, 6);
VEMUX_KEY_FIELD(HWBlendState, 0, src_factor, 8, 4);
VEMUX_KEY_FIELD(HWBlendState, 0, dst_factor, 12, 4);
VEMUX_KEY_FIELD(HWBlendState, 0, src_factor_alpha, 16, 4);
VEMUX_KEY_FIELD(HWBlendState, 0, dst_factor_alpha, 20, 4);
VEMUX_KEY_FIELD(HWBlendState, 0, constant, 24, 8);

#undef VEMUX_KEY_FIELD

} // namespace

bool HWBlendState::ChangesWrittenChannels(const HWBlendState& blend, uint8_t colormask)
{
  if (!blend.enable)
    return false;
  return ((colormask & 0x7) && blend.ColorFactors() != kPassThrough) ||
         ((colormask & 0x8) && blend.AlphaFactors() != kPassThrough);
}
