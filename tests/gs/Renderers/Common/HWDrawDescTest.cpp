#include "gs/GSScratchDirectory.h"

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using PS = GSHWDrawDesc::PixelShaderKey;

// One bit field of a key: where the layout puts it, and how the code reads and writes it.
template <typename Key>
struct Field
{
  const char* name;
  int word, bit, width;
  uint32_t (*get)(const Key&);
  void (*set)(Key&, uint32_t);
};

#define FIELD(Key, name, word, bit, width)                                                     \
  Field<Key>                                                                                   \
  {                                                                                            \
    #name, word, bit, width, [](const Key& k) -> uint32_t { return k.name; }, [](Key& k, uint32_t v) { k.name = v; } \
  }

const Field<PS> kPixelFields[] = {
  FIELD(PS, aem_fmt, 0, 0, 2),         FIELD(PS, pal_fmt, 0, 2, 2),
  FIELD(PS, dst_fmt, 0, 4, 2),         FIELD(PS, depth_fmt, 0, 6, 2),
  FIELD(PS, aem, 0, 8, 1),             FIELD(PS, fba, 0, 9, 1),
  FIELD(PS, fog, 0, 10, 1),            FIELD(PS, iip, 0, 11, 1),
  FIELD(PS, date, 0, 12, 3),           FIELD(PS, atst, 0, 15, 3),
  FIELD(PS, afail, 0, 18, 3),          FIELD(PS, ztst, 0, 21, 2),
  FIELD(PS, fst, 0, 23, 1),            FIELD(PS, tfx, 0, 24, 3),
  FIELD(PS, tcc, 0, 27, 1),            FIELD(PS, wms, 0, 28, 2),
  FIELD(PS, wmt, 0, 30, 2),            FIELD(PS, adjs, 1, 0, 1),
  FIELD(PS, adjt, 1, 1, 1),            FIELD(PS, ltf, 1, 2, 1),
  FIELD(PS, shuffle, 1, 3, 1),         FIELD(PS, shuffle_same, 1, 4, 1),
  FIELD(PS, real16src, 1, 5, 1),       FIELD(PS, process_ba, 1, 6, 2),
  FIELD(PS, process_rg, 1, 8, 2),      FIELD(PS, shuffle_across, 1, 10, 1),
  FIELD(PS, write_rg, 1, 11, 1),       FIELD(PS, fbmask, 1, 12, 1),
  FIELD(PS, blend_a, 1, 13, 2),        FIELD(PS, blend_b, 1, 15, 2),
  FIELD(PS, blend_c, 1, 17, 2),        FIELD(PS, blend_d, 1, 19, 2),
  FIELD(PS, fixed_one_a, 1, 21, 1),    FIELD(PS, blend_hw, 1, 22, 3),
  FIELD(PS, a_masked, 1, 25, 1),       FIELD(PS, colclip_hw, 1, 26, 1),
  FIELD(PS, rta_correction, 1, 27, 1), FIELD(PS, rta_source_correction, 1, 28, 1),
  FIELD(PS, colclip, 1, 29, 1),        FIELD(PS, blend_mix, 1, 30, 2),
  FIELD(PS, round_inv, 2, 0, 1),       FIELD(PS, pabe, 2, 1, 1),
  FIELD(PS, no_color, 2, 2, 1),        FIELD(PS, no_color1, 2, 3, 1),
  FIELD(PS, channel, 2, 4, 3),         FIELD(PS, dither, 2, 7, 2),
  FIELD(PS, dither_adjust, 2, 9, 1),   FIELD(PS, zclamp, 2, 10, 1),
  FIELD(PS, zfloor, 2, 11, 1),         FIELD(PS, tcoffsethack, 2, 12, 1),
  FIELD(PS, urban_chaos_hle, 2, 13, 1), FIELD(PS, tales_of_abyss_hle, 2, 14, 1),
  FIELD(PS, tex_is_fb, 2, 15, 1),      FIELD(PS, automatic_lod, 2, 16, 1),
  FIELD(PS, manual_lod, 2, 17, 1),     FIELD(PS, point_sampler, 2, 18, 1),
  FIELD(PS, region_rect, 2, 19, 1),    FIELD(PS, scanmsk, 2, 20, 2),
  FIELD(PS, aa1, 2, 22, 2),            FIELD(PS, abe, 2, 24, 1),
  FIELD(PS, sw_aniso, 2, 25, 5),       FIELD(PS, rov_color, 2, 30, 1),
  FIELD(PS, rov_depth, 3, 0, 2),       FIELD(PS, sprite_cov, 3, 2, 1),
};

using VS = GSHWDrawDesc::VertexShaderKey;
const Field<VS> kVertexFields[] = {
  FIELD(VS, fst, 0, 0, 1),        FIELD(VS, tme, 0, 1, 1),    FIELD(VS, iip, 0, 2, 1),
  FIELD(VS, point_size, 0, 3, 1), FIELD(VS, expand, 0, 4, 3), FIELD(VS, zelt_snap, 0, 7, 1),
};

using Sampler = GSHWDrawDesc::SamplerKey;
const Field<Sampler> kSamplerFields[] = {
  FIELD(Sampler, tau, 0, 0, 1),   FIELD(Sampler, tav, 0, 1, 1),      FIELD(Sampler, biln, 0, 2, 1),
  FIELD(Sampler, triln, 0, 3, 3), FIELD(Sampler, lodclamp, 0, 6, 1),
};

using Depth = GSHWDrawDesc::DepthStencilKey;
const Field<Depth> kDepthFields[] = {
  FIELD(Depth, ztst, 0, 0, 2),
  FIELD(Depth, zwe, 0, 2, 1),
  FIELD(Depth, date, 0, 3, 1),
  FIELD(Depth, date_one, 0, 4, 1),
};

const Field<HWBlendState> kBlendFields[] = {
  FIELD(HWBlendState, enable, 0, 0, 1),
  FIELD(HWBlendState, constant_enable, 0, 1, 1),
  FIELD(HWBlendState, op, 0, 2, 6),
  FIELD(HWBlendState, src_factor, 0, 8, 4),
  FIELD(HWBlendState, dst_factor, 0, 12, 4),
  FIELD(HWBlendState, src_factor_alpha, 0, 16, 4),
  FIELD(HWBlendState, dst_factor_alpha, 0, 20, 4),
  FIELD(HWBlendState, constant, 0, 24, 8),
};

#undef FIELD

// Random words read through the fields give the bits the layout names; writing those values
// into a zero key gives the words back, except for bits no field covers.
template <typename Key, size_t N>
void ExpectRoundTrip(const Field<Key> (&fields)[N], std::array<uint32_t, 4> covered)
{
  constexpr size_t kWords = (sizeof(Key) + 3) / 4;
  std::mt19937 rng(104);
  std::array<uint32_t, 4> union_of_fields{};
  for (const Field<Key>& f : fields)
    union_of_fields[f.word] |= uint32_t((uint64_t{1} << f.width) - 1) << f.bit;
  EXPECT_EQ(union_of_fields, covered);

  for (int round = 0; round < 200; round++)
  {
    std::array<uint32_t, kWords> words;
    for (uint32_t& w : words)
      w = rng();
    std::array<uint8_t, sizeof(Key)> bytes;
    std::memcpy(bytes.data(), words.data(), sizeof(Key));
    const Key key = std::bit_cast<Key>(bytes);
    Key rebuilt{};
    for (const Field<Key>& f : fields)
    {
      const uint32_t expected = uint32_t((words[f.word] >> f.bit) & ((uint64_t{1} << f.width) - 1));
      ASSERT_EQ(f.get(key), expected) << f.name;
      f.set(rebuilt, expected);
    }
    std::array<uint32_t, kWords> rebuilt_words{};
    std::memcpy(rebuilt_words.data(), &rebuilt, sizeof(Key));
    for (size_t w = 0; w < kWords; w++)
      ASSERT_EQ(rebuilt_words[w], words[w] & covered[w]) << "word " << w;
  }
}

} // namespace

TEST(HWDrawDescKeys, LayoutsRoundTripThroughTheirBitFields)
{
  {
    SCOPED_TRACE("pixel key");
    ExpectRoundTrip(kPixelFields, {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x7});
  }
  {
    SCOPED_TRACE("vertex key");
    ExpectRoundTrip(kVertexFields, {0xFF, 0, 0, 0});
  }
  {
    SCOPED_TRACE("sampler key");
    ExpectRoundTrip(kSamplerFields, {0x7F, 0, 0, 0});
  }
  {
    SCOPED_TRACE("depth key");
    ExpectRoundTrip(kDepthFields, {0x1F, 0, 0, 0});
  }
  {
    SCOPED_TRACE("blend state");
    ExpectRoundTrip(kBlendFields, {0xFFFFFFFF, 0, 0, 0});
  }
  PS ps{};
  ps.sw_aniso = 16;
  EXPECT_EQ(ps.Word(2), 16u << 25);
  EXPECT_EQ(sizeof(GSHWDrawDesc::VSConstantBuffer), 48u);
  EXPECT_EQ(sizeof(GSHWDrawDesc::PSConstantBuffer), 272u);
  EXPECT_EQ(offsetof(GSHWDrawDesc::PSConstantBuffer, DitherMatrix), 176u);
  EXPECT_EQ(offsetof(GSHWDrawDesc::PSConstantBuffer, LineCovScale), 256u);
}

TEST(HWDrawDescKeys, BlendChangesWrittenChannelsOnlyWhenAFactorPairMatters)
{
  struct Case
  {
    bool enable;
    uint8_t color_factors, alpha_factors, colormask;
    bool changes;
  };
  constexpr Case kCases[] = {
    {false, 0x76, 0x76, 0xF, false}, // blending off
    {true, 0xFE, 0xFE, 0xF, false},  // both pairs pass the source through
    {true, 0x76, 0xFE, 0xF, true},
    {true, 0x76, 0xFE, 0x8, false},  // only alpha written, and its pair passes through
    {true, 0xFE, 0x76, 0x7, false},  // only colour written
    {true, 0xFE, 0x76, 0x8, true},
    {true, 0x76, 0x76, 0x0, false},  // nothing written
    {true, 0x76, 0xFE, 0x2, true},   // green alone counts as colour
  };
  for (const Case& c : kCases)
  {
    HWBlendState blend;
    blend.enable = c.enable;
    blend.src_factor = c.color_factors & 0xF;
    blend.dst_factor = c.color_factors >> 4;
    blend.src_factor_alpha = c.alpha_factors & 0xF;
    blend.dst_factor_alpha = c.alpha_factors >> 4;
    EXPECT_EQ(HWBlendState::ChangesWrittenChannels(blend, c.colormask), c.changes)
      << std::hex << int(c.color_factors) << " " << int(c.alpha_factors) << " " << int(c.colormask);
  }
}

namespace {

std::string Join(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

std::string Dump(const GSHWDrawDesc& desc, bool all)
{
  GSScratchDirectory dir;
  const std::string path = dir.File("draw.txt");
  GSHWDrawDesc::DumpToFile(path.c_str(), desc, all, all, all, all, all, all, all, all, all);
  return GSScratchDirectory::Read(path);
}

// The first lines, which every dump has.
const std::vector<std::string> kHeadLines = {
  "topology: Triangle (2)",
  "require_one_barrier: true",
  "require_full_barrier: false",
  "drawarea: [0, 0, 640, 448]",
  "samplearea: [8, 16, 24, -32]",
  "tex_hazard: RT",
  "destination_alpha: StencilOne (2)",
  "datm: DATM1 (1)",
  "line_expand: false",
  "colormask: f",
};

GSHWDrawDesc FilledDesc()
{
  GSHWDrawDesc d;
  d.topology = GSHWDrawDesc::Topology::Triangle;
  d.require_one_barrier = true;
  d.drawarea = GSRect{0, 0, 640, 448};
  d.samplearea = GSRect{8, 16, 24, -32};
  d.scissor_rect = GSRect{1, 2, 3, 4}; // not printed
  d.tex_hazard = GSHWDrawDesc::TextureHazard::RT;
  d.destination_alpha = GSHWDrawDesc::DestinationAlphaMode::StencilOne;
  d.datm = GSHWDrawDesc::DestinationAlphaTest::DATM1;
  d.colormask = 0xF;

  PS& ps = d.ps;
  ps.aem_fmt = 1;
  ps.pal_fmt = 2;
  ps.dst_fmt = 2;
  ps.depth_fmt = 3;
  ps.aem = 1;
  ps.fog = 1;
  ps.iip = 1;
  ps.date = 4;
  ps.atst = 2;
  ps.afail = 7;
  ps.fst = 1;
  ps.tfx = 3;
  ps.tcc = 1;
  ps.wms = 2;
  ps.wmt = 3;
  ps.adjs = 1;
  ps.ltf = 1;
  ps.real16src = 1;
  ps.process_ba = 2;
  ps.process_rg = 1;
  ps.shuffle_across = 1;
  ps.fbmask = 1;
  ps.blend_a = 1;
  ps.blend_b = 0;
  ps.blend_c = 2;
  ps.blend_d = 3;
  ps.fixed_one_a = 1;
  ps.blend_hw = 3;
  ps.a_masked = 1;
  ps.rta_correction = 1;
  ps.colclip = 1;
  ps.round_inv = 1;
  ps.pabe = 1;
  ps.no_color1 = 1;
  ps.channel = 6;
  ps.dither = 2;
  ps.dither_adjust = 1;
  ps.zclamp = 1;
  ps.zfloor = 1;
  ps.urban_chaos_hle = 1;
  ps.tex_is_fb = 1;
  ps.manual_lod = 1;
  ps.point_sampler = 1;
  ps.scanmsk = 2;
  ps.aa1 = 3;
  ps.abe = 1;
  ps.sw_aniso = 16;
  ps.rov_color = 1;
  ps.rov_depth = 2;
  ps.ztst = 3;
  ps.sprite_cov = 1;

  d.vs.fst = 1;
  d.vs.tme = 1;
  d.vs.point_size = 1;
  d.vs.expand = 3;
  d.vs.zelt_snap = 1;

  d.blend.enable = 1;
  d.blend.constant_enable = 1;
  d.blend.op = HWBlendState::OP_REV_SUBTRACT;
  d.blend.src_factor = 6;
  d.blend.dst_factor = 7;
  d.blend.src_factor_alpha = 14;
  d.blend.dst_factor_alpha = 15;
  d.blend.constant = 128;

  d.sampler.tau = 1;
  d.sampler.biln = 1;
  d.sampler.triln = 5;
  d.sampler.lodclamp = 1;

  d.depth.ztst = 2;
  d.depth.zwe = 1;
  d.depth.date = 1;

  d.alpha_second_pass.enable = 1;
  d.alpha_second_pass.require_full_barrier = 1;
  d.alpha_second_pass.colormask = 7;
  d.alpha_second_pass.ps_aref = 0.5f;
  d.alpha_second_pass.ps.blend_hw = 3;
  d.alpha_second_pass.ps.blend_mix = 1;
  d.alpha_second_pass.depth.ztst = 1;
  d.alpha_second_pass.depth.date_one = 1;

  d.blend_multi_pass.enable = 1;
  d.blend_multi_pass.no_color1 = 1;
  d.blend_multi_pass.dither = 1;
  d.blend_multi_pass.blend.op = HWBlendState::OP_SUBTRACT;
  d.blend_multi_pass.blend.src_factor = 3;
  d.blend_multi_pass.blend.dst_factor = 12;
  d.blend_multi_pass.blend.src_factor_alpha = 10;
  d.blend_multi_pass.blend.dst_factor_alpha = 11;

  GSHWDrawDesc::VSConstantBuffer& vs = d.cb_vs;
  vs.vertex_scale[0] = 0.5f;
  vs.vertex_scale[1] = -0.25f;
  vs.vertex_offset[0] = 1;
  vs.vertex_offset[1] = 2;
  vs.texture_scale[0] = 0.1f;
  vs.texture_scale[1] = 3;
  vs.point_size[0] = vs.point_size[1] = 1.5f;
  vs.max_depth = 16777215;
  vs.line_aa1_width = 0.75f;

  GSHWDrawDesc::PSConstantBuffer& cb = d.cb_ps;
  const float fog[4] = {1, 0.5f, 0.25f, 128};
  std::copy(fog, fog + 4, cb.FogColor_AREF);
  const float wh[4] = {640, 448, 640, 448};
  std::copy(wh, wh + 4, cb.WH);
  cb.TA_MaxDepth_Af[1] = 1;
  cb.TA_MaxDepth_Af[3] = 0.5f;
  const int32_t fbmask[4] = {255, 0, -1, 7};
  std::copy(fbmask, fbmask + 4, cb.FbMask);
  cb.HalfTexel[0] = cb.HalfTexel[1] = 0.5f;
  cb.MinMax[2] = 1023;
  cb.MinMax[3] = 511;
  const float lod[4] = {1, 2, 3, 4};
  std::copy(lod, lod + 4, cb.LODParams);
  cb.STRange[2] = cb.STRange[3] = 1;
  const int32_t shuffle[4] = {1, 2, 3, 4};
  std::copy(shuffle, shuffle + 4, cb.ChannelShuffle);
  cb.ChannelShuffleOffset[0] = 8;
  cb.TCOffsetHack[0] = 0.25f;
  cb.TCOffsetHack[1] = 0.5f;
  cb.STScale[0] = cb.STScale[1] = 1;
  for (int r = 0; r < 4; r++)
  {
    for (int c = 0; c < 4; c++)
      cb.DitherMatrix[r][c] = float(r * 4 + c) - 4;
  }
  const float scale[4] = {2, 0.5f, 1, 0};
  std::copy(scale, scale + 4, cb.ScaleFactor);
  cb.LineCovScale = 0.125f;
  return d;
}

} // namespace

TEST(HWDrawDescDump, WithNoSectionOnlyTheTenHeadLinesAreWritten)
{
  EXPECT_EQ(Dump(FilledDesc(), false), Join(kHeadLines));
}

TEST(HWDrawDescDump, EverySectionAsTheTextFormLaysItOut)
{
  std::vector<std::string> expected = kHeadLines;
  const std::vector<std::string> sections = {
    "ps:",
    "\taem_fmt: 1",
    "\tpal_fmt: 2",
    "\tdst_fmt: 16bit (2)",
    "\tdepth_fmt: RGBA (3)",
    "\taem: 1",
    "\tfba: 0",
    "\tfog: 1",
    "\tiip: 1",
    "\tdate: Unknown (4)",
    "\tatst: GEQUAL (2)",
    "\tafail: UNKNOWN (7)",
    "\tfst: 1",
    "\ttfx: 3",
    "\ttcc: RGBA (1)",
    "\twms: REGION_CLAMP (2)",
    "\twmt: REGION_REPEAT (3)",
    "\tadjs: 1",
    "\tadjt: 0",
    "\tltf: 1",
    "\tshuffle: 0",
    "\tshuffle_same: 0",
    "\treal16src: 1",
    "\tprocess_ba: 2",
    "\tprocess_rg: 1",
    "\tshuffle_across: 1",
    "\twrite_rg: 0",
    "\tfbmask: 1",
    "\tblend: (Cd - Cs) * Af + Unknown",
    "\tfixed_one_a: 1",
    "\tblend_hw: SRC_DOUBLE (3)",
    "\ta_masked: 1",
    "\tcolclip_hw: 0",
    "\trta_correction: 1",
    "\trta_source_correction: 0",
    "\tcolclip: 1",
    "\tblend_mix: 0",
    "\tround_inv: 1",
    "\tpabe: 1",
    "\tno_color: 0",
    "\tno_color1: 1",
    "\tchannel: FetchGXBY (6)",
    "\tdither: ReciprocalScaled (2)",
    "\tdither_adjust: 1",
    "\tzclamp: 1",
    "\ttcoffsethack: 0",
    "\turban_chaos_hle: 1",
    "\ttales_of_abyss_hle: 0",
    "\ttex_is_fb: 1",
    "\tautomatic_lod: 0",
    "\tmanual_lod: 1",
    "\tpoint_sampler: 1",
    "\tregion_rect: 0",
    "\tscanmsk: Even prohibited (2)",
    "\taa1: TRIANGLE_SW_Z (3)",
    "\tabe: 1",
    "\tsw_aniso: 16",
    "\trov_color: 1",
    "\trov_depth: READ_ONLY (2)",
    "\tztst: GREATER (3)",
    "\tzfloor: 1",
    "vs:",
    "\tfst: 1",
    "\ttme: 1",
    "\tiip: 0",
    "\tpoint_size: 1",
    "\texpand: Sprite (3)",
    "blend:",
    "\tenable: 1",
    "\tconstant_enable: 1",
    "\tconstant: 128",
    "\tequation: Cd * (1 - As) - Cs * As",
    "\tequation_alpha: Cs * 1 + Cd * 0",
    "sampler:",
    "\ttau: 1",
    "\ttav: 0",
    "\tbiln: 1",
    "\ttriln: Linear_Mipmap_Linear (5)",
    "\tlodclamp: 1",
    "depth:",
    "\tztst: GEQUAL (2)",
    "\tzwe: 1",
    "\tdate: 1",
    "\tdate_one: 0",
    "alpha_second_pass:",
    "\tenable: 1",
    "\trequire_one_barrier: 0",
    "\trequire_full_barrier: 1",
    "\tcolormask: 7",
    "\tps_aref: 0.5",
    "\tps:",
    "\t\taem_fmt: 0",
    "\t\tpal_fmt: 0",
    "\t\tdst_fmt: 32bit (0)",
    "\t\tdepth_fmt: None (0)",
    "\t\taem: 0",
    "\t\tfba: 0",
    "\t\tfog: 0",
    "\t\tiip: 0",
    "\t\tdate: Off (0)",
    "\t\tatst: NONE (0)",
    "\t\tafail: KEEP (0)",
    "\t\tfst: 0",
    "\t\ttfx: 0",
    "\t\ttcc: RGB (0)",
    "\t\twms: REPEAT (0)",
    "\t\twmt: REPEAT (0)",
    "\t\tadjs: 0",
    "\t\tadjt: 0",
    "\t\tltf: 0",
    "\t\tshuffle: 0",
    "\t\tshuffle_same: 0",
    "\t\treal16src: 0",
    "\t\tprocess_ba: 0",
    "\t\tprocess_rg: 0",
    "\t\tshuffle_across: 0",
    "\t\twrite_rg: 0",
    "\t\tfbmask: 0",
    "\t\tblend: (Cs - Cs) * As + Cs",
    "\t\tfixed_one_a: 0",
    "\t\tblend_hw: BMIX2_OVERFLOW (3)",
    "\t\ta_masked: 0",
    "\t\tcolclip_hw: 0",
    "\t\trta_correction: 0",
    "\t\trta_source_correction: 0",
    "\t\tcolclip: 0",
    "\t\tblend_mix: 1",
    "\t\tround_inv: 0",
    "\t\tpabe: 0",
    "\t\tno_color: 0",
    "\t\tno_color1: 0",
    "\t\tchannel: None (0)",
    "\t\tdither: None (0)",
    "\t\tdither_adjust: 0",
    "\t\tzclamp: 0",
    "\t\ttcoffsethack: 0",
    "\t\turban_chaos_hle: 0",
    "\t\ttales_of_abyss_hle: 0",
    "\t\ttex_is_fb: 0",
    "\t\tautomatic_lod: 0",
    "\t\tmanual_lod: 0",
    "\t\tpoint_sampler: 0",
    "\t\tregion_rect: 0",
    "\t\tscanmsk: Normal (0)",
    "\t\taa1: NONE (0)",
    "\t\tabe: 0",
    "\t\tsw_aniso: 0",
    "\t\trov_color: 0",
    "\t\trov_depth: NONE (0)",
    "\t\tztst: NEVER (0)",
    "\t\tzfloor: 0",
    "\tdss:",
    "\t\tztst: ALWAYS (1)",
    "\t\tzwe: 0",
    "\t\tdate: 0",
    "\t\tdate_one: 1",
    "blend_multi_pass:",
    "\tenable: 1",
    "\tno_color1: 1",
    "\tblend_hw: Unknown (0)",
    "\tdither: 1",
    "\tblend:",
    "\t\tenable: 0",
    "\t\tconstant_enable: 0",
    "\t\tconstant: 0",
    "\t\tequation: Cs * (1 - Cd) - Cd * Cf",
    "\t\tequation_alpha: Cs * As1 + Cd * (1 - As1)",
    "cb_vs:",
    "\tvertex_scale: [0.5, -0.25]",
    "\tvertex_offset: [1, 2]",
    "\ttexture_scale: [0.1, 3]",
    "\ttexture_offset: [0, 0]",
    "\tpoint_size: [1.5, 1.5]",
    "\tmax_depth: 16777215",
    "\tline_aa1_width: 0.75",
    "cb_ps:",
    "\tFogColor_AREF: [1, 0.5, 0.25, 128]",
    "\tWH: [640, 448, 640, 448]",
    "\tTA_MaxDepth_Af: [0, 1, 0, 0.5]",
    "\tFbMask: [255, 0, -1, 7]",
    "\tHalfTexel: [0.5, 0.5, 0, 0]",
    "\tMinMax: [0, 0, 1023, 511]",
    "\tLODParams: [1, 2, 3, 4]",
    "\tSTRange: [0, 0, 1, 1]",
    "\tChannelShuffle: [1, 2, 3, 4]",
    "\tChannelShuffleOffset: [8, 0]",
    "\tTCOffsetHack: [0.25, 0.5]",
    "\tSTScale: [1, 1]",
    "\tDitherMatrix_0: [-4, -3, -2, -1]",
    "\tDitherMatrix_1: [0, 1, 2, 3]",
    "\tDitherMatrix_2: [4, 5, 6, 7]",
    "\tDitherMatrix_3: [8, 9, 10, 11]",
    "\tScaleFactor: [2, 0.5, 1, 0]",
    "\tLineCovScale: 0.125",
  };
  expected.insert(expected.end(), sections.begin(), sections.end());
  EXPECT_EQ(Dump(FilledDesc(), true), Join(expected));
}

TEST(HWDrawDescDump, NamesOfOddValues)
{
  GSHWDrawDesc d;
  d.topology = static_cast<GSHWDrawDesc::Topology>(3);
  d.tex_hazard = static_cast<GSHWDrawDesc::TextureHazard>(3);
  d.blend.op = 3;
  d.blend_multi_pass.blend_hw = 7;
  d.vs.expand = 6;
  const std::string text = Dump(d, true);
  for (const char* line : {"topology: Unknown (3)\n", "tex_hazard: Unknown\n", "\tequation: Cs * Cs Unknown Cd * Cs\n",
                           "\tblend_hw: Unknown (7)\n", "\texpand: Unknown (6)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(HWDrawDescDump, AFileThatCannotBeOpenedIsSkipped)
{
  GSScratchDirectory dir;
  const std::string path = dir.File("missing/draw.txt");
  GSHWDrawDesc::DumpToFile(path.c_str(), GSHWDrawDesc{}, true, true, true, true, true, true, true, true, true);
  EXPECT_FALSE(std::filesystem::exists(path));
}
