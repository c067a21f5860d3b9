#include "common/FileSystem.h"
#include "common/FmtFormatTo.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <cstdio>
#include <iterator>

namespace {

template <size_t N>
const char* Name(const char* const (&names)[N], uint32_t value, const char* unknown = "Unknown")
{
  return value < N && names[value] ? names[value] : unknown;
}

constexpr const char* kTopology[] = {"Point", "Line", "Triangle"};
constexpr const char* kTexHazard[] = {"NONE", "RT", "DEPTH"};
constexpr const char* kDestinationAlpha[] = {"Off", "Stencil", "StencilOne", "PrimIDTracking", "Full"};
constexpr const char* kDatm[] = {"DATM0", "DATM1", "DATM0_RTA_CORRECTION", "DATM1_RTA_CORRECTION"};
constexpr const char* kDstFmt[] = {"32bit", "24bit", "16bit"};
constexpr const char* kDepthFmt[] = {"None", "32bit", "16bit", "RGBA"};
constexpr const char* kDate[] = {"Off",     "PrimID Init DATM=0", "PrimID Init DATM=1", "PrimID Main",
                                 nullptr,   "Barrier DATM=0",     "Barrier DATM=1"};
constexpr const char* kAtst[] = {"NONE", "LEQUAL", "GEQUAL", "EQUAL", "NOTEQUAL"};
constexpr const char* kAfail[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY", "RGB_ONLY_DSB", "RGB_ONLY_SW_Z"};
constexpr const char* kBlendColor[] = {"Cs", "Cd", "0"};
constexpr const char* kBlendAlpha[] = {"As", "Ad", "Af"};
constexpr const char* kBlendHw[] = {"Off",
                                    "SRC_ONE_DST_FACTOR",
                                    "SRC_ALPHA_DST_FACTOR",
                                    "SRC_DOUBLE",
                                    "SRC_HALF_ONE_DST_FACTOR",
                                    "SRC_INV_DST_BLEND_HALF",
                                    "INV_SRC_DST_BLEND_HALF"};
constexpr const char* kBlendHwMix[] = {"Off", "BMIX1_ALPHA_HIGH_ONE", "BMIX1_SRC_HALF", "BMIX2_OVERFLOW"};
constexpr const char* kChannel[] = {"None",       "FetchRed", "FetchGreen", "FetchBlue",
                                    "FetchAlpha", "FetchRGB", "FetchGXBY"};
constexpr const char* kDither[] = {"None", "Standard", "ReciprocalScaled"};
constexpr const char* kAa1[] = {"NONE", "LINE", "TRIANGLE", "TRIANGLE_SW_Z"};
constexpr const char* kRovDepth[] = {"NONE", "READ_WRITE", "READ_ONLY"};
constexpr const char* kExpand[] = {"None", "Point", "Line", "Sprite", "LineAA1", "TriangleAA1"};
constexpr const char* kTriln[] = {"Nearest",
                                  "Linear",
                                  "Nearest_Mipmap_Nearest",
                                  "Nearest_Mipmap_Linear",
                                  "Linear_Mipmap_Nearest",
                                  "Linear_Mipmap_Linear"};
constexpr const char* kBlendFactor[] = {"Cs",  "(1 - Cs)",  "Cd", "(1 - Cd)", "Cs1", "(1 - Cs1)", "As", "(1 - As)",
                                        "Ad",  "(1 - Ad)",  "As1", "(1 - As1)", "Cf", "(1 - Cf)",  "1",  "0"};

// The text, built in memory: every line indented by one tab per open section.
class DumpText
{
public:
  template <typename... Args>
  void Line(fmt::format_string<Args...> format, Args&&... args)
  {
    for (int i = 0; i < m_level; i++)
      m_text.push_back('\t');
    fmt::format_to(std::back_inserter(m_text), format, std::forward<Args>(args)...);
    m_text.push_back('\n');
  }
  // A section name ends with a colon and indents its lines.
  void Open(const char* name)
  {
    Line("{}:", name);
    m_level++;
  }
  void Close() { m_level--; }

  const fmt::memory_buffer& Text() const { return m_text; }

private:
  fmt::memory_buffer m_text;
  int m_level = 0;
};

// Bit-fields cannot bind to the formatter's references; these take their value.
uint32_t V(uint32_t bits)
{
  return bits;
}

void DumpRect(DumpText& out, const char* name, const GSRect& r)
{
  out.Line("{}: [{}, {}, {}, {}]", name, r.left, r.top, r.right, r.bottom);
}

void DumpPixelKey(DumpText& out, const GSHWDrawDesc::PixelShaderKey& ps)
{
  out.Line("aem_fmt: {}", V(ps.aem_fmt));
  out.Line("pal_fmt: {}", V(ps.pal_fmt));
  out.Line("dst_fmt: {} ({})", Name(kDstFmt, ps.dst_fmt), V(ps.dst_fmt));
  out.Line("depth_fmt: {} ({})", Name(kDepthFmt, ps.depth_fmt), V(ps.depth_fmt));
  out.Line("aem: {}", V(ps.aem));
  out.Line("fba: {}", V(ps.fba));
  out.Line("fog: {}", V(ps.fog));
  out.Line("iip: {}", V(ps.iip));
  out.Line("date: {} ({})", Name(kDate, ps.date), V(ps.date));
  out.Line("atst: {} ({})", Name(kAtst, ps.atst, "UNKNOWN"), V(ps.atst));
  out.Line("afail: {} ({})", Name(kAfail, ps.afail, "UNKNOWN"), V(ps.afail));
  out.Line("fst: {}", V(ps.fst));
  out.Line("tfx: {}", V(ps.tfx));
  out.Line("tcc: {} ({})", GSInfo::TexColorComponentName(ps.tcc), V(ps.tcc));
  out.Line("wms: {} ({})", GSInfo::WrapModeName(ps.wms), V(ps.wms));
  out.Line("wmt: {} ({})", GSInfo::WrapModeName(ps.wmt), V(ps.wmt));
  out.Line("adjs: {}", V(ps.adjs));
  out.Line("adjt: {}", V(ps.adjt));
  out.Line("ltf: {}", V(ps.ltf));
  out.Line("shuffle: {}", V(ps.shuffle));
  out.Line("shuffle_same: {}", V(ps.shuffle_same));
  out.Line("real16src: {}", V(ps.real16src));
  out.Line("process_ba: {}", V(ps.process_ba));
  out.Line("process_rg: {}", V(ps.process_rg));
  out.Line("shuffle_across: {}", V(ps.shuffle_across));
  out.Line("write_rg: {}", V(ps.write_rg));
  out.Line("fbmask: {}", V(ps.fbmask));
  out.Line("blend: ({} - {}) * {} + {}", Name(kBlendColor, ps.blend_a), Name(kBlendColor, ps.blend_b),
           Name(kBlendAlpha, ps.blend_c), Name(kBlendColor, ps.blend_d));
  out.Line("fixed_one_a: {}", V(ps.fixed_one_a));
  out.Line("blend_hw: {} ({})", ps.blend_mix ? Name(kBlendHwMix, ps.blend_hw) : Name(kBlendHw, ps.blend_hw),
           V(ps.blend_hw));
  out.Line("a_masked: {}", V(ps.a_masked));
  out.Line("colclip_hw: {}", V(ps.colclip_hw));
  out.Line("rta_correction: {}", V(ps.rta_correction));
  out.Line("rta_source_correction: {}", V(ps.rta_source_correction));
  out.Line("colclip: {}", V(ps.colclip));
  out.Line("blend_mix: {}", V(ps.blend_mix));
  out.Line("round_inv: {}", V(ps.round_inv));
  out.Line("pabe: {}", V(ps.pabe));
  out.Line("no_color: {}", V(ps.no_color));
  out.Line("no_color1: {}", V(ps.no_color1));
  out.Line("channel: {} ({})", Name(kChannel, ps.channel), V(ps.channel));
  out.Line("dither: {} ({})", Name(kDither, ps.dither), V(ps.dither));
  out.Line("dither_adjust: {}", V(ps.dither_adjust));
  out.Line("zclamp: {}", V(ps.zclamp));
  out.Line("tcoffsethack: {}", V(ps.tcoffsethack));
  out.Line("urban_chaos_hle: {}", V(ps.urban_chaos_hle));
  out.Line("tales_of_abyss_hle: {}", V(ps.tales_of_abyss_hle));
  out.Line("tex_is_fb: {}", V(ps.tex_is_fb));
  out.Line("automatic_lod: {}", V(ps.automatic_lod));
  out.Line("manual_lod: {}", V(ps.manual_lod));
  out.Line("point_sampler: {}", V(ps.point_sampler));
  out.Line("region_rect: {}", V(ps.region_rect));
  out.Line("scanmsk: {} ({})", GSInfo::ScanMaskName(ps.scanmsk), V(ps.scanmsk));
  out.Line("aa1: {} ({})", Name(kAa1, ps.aa1), V(ps.aa1));
  out.Line("abe: {}", V(ps.abe));
  out.Line("sw_aniso: {}", V(ps.sw_aniso));
  out.Line("rov_color: {}", V(ps.rov_color));
  out.Line("rov_depth: {} ({})", Name(kRovDepth, ps.rov_depth), V(ps.rov_depth));
  out.Line("ztst: {} ({})", GSInfo::DepthTestName(ps.ztst), V(ps.ztst));
  out.Line("zfloor: {}", V(ps.zfloor));
}

void DumpDepthKey(DumpText& out, const GSHWDrawDesc::DepthStencilKey& depth)
{
  out.Line("ztst: {} ({})", GSInfo::DepthTestName(depth.ztst), V(depth.ztst));
  out.Line("zwe: {}", V(depth.zwe));
  out.Line("date: {}", V(depth.date));
  out.Line("date_one: {}", V(depth.date_one));
}

void DumpBlend(DumpText& out, const HWBlendState& blend)
{
  out.Line("enable: {}", V(blend.enable));
  out.Line("constant_enable: {}", V(blend.constant_enable));
  out.Line("constant: {}", V(blend.constant));
  const char* src = Name(kBlendFactor, blend.src_factor);
  const char* dst = Name(kBlendFactor, blend.dst_factor);
  if (blend.op == HWBlendState::OP_REV_SUBTRACT)
    out.Line("{}: Cd * {} - Cs * {}", "equation", dst, src);
  else
    out.Line("{}: Cs * {} {} Cd * {}", "equation", src,
             blend.op == HWBlendState::OP_ADD ? "+" : blend.op == HWBlendState::OP_SUBTRACT ? "-" : "Unknown", dst);
  out.Line("{}: Cs * {} {} Cd * {}", "equation_alpha", Name(kBlendFactor, blend.src_factor_alpha), "+",
           Name(kBlendFactor, blend.dst_factor_alpha));
}

void DumpVec2(DumpText& out, const char* name, const float (&v)[2])
{
  out.Line("{}: [{}, {}]", name, v[0], v[1]);
}

template <typename T>
void DumpVec4(DumpText& out, const char* name, const T (&v)[4])
{
  out.Line("{}: [{}, {}, {}, {}]", name, v[0], v[1], v[2], v[3]);
}

} // namespace

void GSHWDrawDesc::DumpToFile(const char* path, const GSHWDrawDesc& desc, bool ps, bool vs, bool blend, bool depth,
                              bool sampler, bool alpha_second_pass, bool blend_multi_pass, bool cb_vs, bool cb_ps)
{
  DumpText out;
  out.Line("topology: {} ({})", Name(kTopology, uint32_t(desc.topology)), uint32_t(desc.topology));
  out.Line("require_one_barrier: {}", desc.require_one_barrier);
  out.Line("require_full_barrier: {}", desc.require_full_barrier);
  DumpRect(out, "drawarea", desc.drawarea);
  DumpRect(out, "samplearea", desc.samplearea);
  out.Line("tex_hazard: {}", Name(kTexHazard, uint32_t(desc.tex_hazard)));
  out.Line("destination_alpha: {} ({})", Name(kDestinationAlpha, uint32_t(desc.destination_alpha)),
           uint32_t(desc.destination_alpha));
  out.Line("datm: {} ({})", Name(kDatm, uint32_t(desc.datm)), uint32_t(desc.datm));
  out.Line("line_expand: {}", desc.line_expand);
  out.Line("colormask: {:x}", desc.colormask);

  if (ps)
  {
    out.Open("ps");
    DumpPixelKey(out, desc.ps);
    out.Close();
  }
  if (vs)
  {
    out.Open("vs");
    out.Line("fst: {}", V(desc.vs.fst));
    out.Line("tme: {}", V(desc.vs.tme));
    out.Line("iip: {}", V(desc.vs.iip));
    out.Line("point_size: {}", V(desc.vs.point_size));
    out.Line("expand: {} ({})", Name(kExpand, desc.vs.expand), V(desc.vs.expand));
    out.Close();
  }
  if (blend)
  {
    out.Open("blend");
    DumpBlend(out, desc.blend);
    out.Close();
  }
  if (sampler)
  {
    out.Open("sampler");
    out.Line("tau: {}", V(desc.sampler.tau));
    out.Line("tav: {}", V(desc.sampler.tav));
    out.Line("biln: {}", V(desc.sampler.biln));
    out.Line("triln: {} ({})", Name(kTriln, desc.sampler.triln), V(desc.sampler.triln));
    out.Line("lodclamp: {}", V(desc.sampler.lodclamp));
    out.Close();
  }
  if (depth)
  {
    out.Open("depth");
    DumpDepthKey(out, desc.depth);
    out.Close();
  }
  if (alpha_second_pass)
  {
    const AlphaSecondPass& pass = desc.alpha_second_pass;
    out.Open("alpha_second_pass");
    out.Line("enable: {}", V(pass.enable));
    out.Line("require_one_barrier: {}", V(pass.require_one_barrier));
    out.Line("require_full_barrier: {}", V(pass.require_full_barrier));
    out.Line("colormask: {:x}", pass.colormask);
    out.Line("ps_aref: {}", pass.ps_aref);
    out.Open("ps");
    DumpPixelKey(out, pass.ps);
    out.Close();
    out.Open("dss");
    DumpDepthKey(out, pass.depth);
    out.Close();
    out.Close();
  }
  if (blend_multi_pass)
  {
    const BlendMultiPass& pass = desc.blend_multi_pass;
    out.Open("blend_multi_pass");
    out.Line("enable: {}", V(pass.enable));
    out.Line("no_color1: {}", V(pass.no_color1));
    out.Line("blend_hw: {} ({})", pass.blend_hw ? Name(kBlendHw, pass.blend_hw) : "Unknown", V(pass.blend_hw));
    out.Line("dither: {}", V(pass.dither));
    out.Open("blend");
    DumpBlend(out, pass.blend);
    out.Close();
    out.Close();
  }
  if (cb_vs)
  {
    const VSConstantBuffer& cb = desc.cb_vs;
    out.Open("cb_vs");
    DumpVec2(out, "vertex_scale", cb.vertex_scale);
    DumpVec2(out, "vertex_offset", cb.vertex_offset);
    DumpVec2(out, "texture_scale", cb.texture_scale);
    DumpVec2(out, "texture_offset", cb.texture_offset);
    DumpVec2(out, "point_size", cb.point_size);
    out.Line("max_depth: {}", cb.max_depth);
    out.Line("line_aa1_width: {}", cb.line_aa1_width);
    out.Close();
  }
  if (cb_ps)
  {
    const PSConstantBuffer& cb = desc.cb_ps;
    out.Open("cb_ps");
    DumpVec4(out, "FogColor_AREF", cb.FogColor_AREF);
    DumpVec4(out, "WH", cb.WH);
    DumpVec4(out, "TA_MaxDepth_Af", cb.TA_MaxDepth_Af);
    DumpVec4(out, "FbMask", cb.FbMask);
    DumpVec4(out, "HalfTexel", cb.HalfTexel);
    DumpVec4(out, "MinMax", cb.MinMax);
    DumpVec4(out, "LODParams", cb.LODParams);
    DumpVec4(out, "STRange", cb.STRange);
    DumpVec4(out, "ChannelShuffle", cb.ChannelShuffle);
    DumpVec2(out, "ChannelShuffleOffset", cb.ChannelShuffleOffset);
    DumpVec2(out, "TCOffsetHack", cb.TCOffsetHack);
    DumpVec2(out, "STScale", cb.STScale);
    DumpVec4(out, "DitherMatrix_0", cb.DitherMatrix[0]);
    DumpVec4(out, "DitherMatrix_1", cb.DitherMatrix[1]);
    DumpVec4(out, "DitherMatrix_2", cb.DitherMatrix[2]);
    DumpVec4(out, "DitherMatrix_3", cb.DitherMatrix[3]);
    DumpVec4(out, "ScaleFactor", cb.ScaleFactor);
    out.Line("LineCovScale: {}", cb.LineCovScale);
    out.Close();
  }

  std::FILE* file = FileSystem::OpenStdioFile(path, "w", nullptr);
  if (!file)
    return;
  std::fwrite(out.Text().data(), 1, out.Text().size(), file);
  std::fclose(file);
}
