#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKPipelineKey.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Desc = GSHWDrawDesc;

// The "#define NAME VALUE" lines of a macro text, in order.
std::vector<std::pair<std::string, uint32_t>> ParseMacros(const std::string& text)
{
  std::vector<std::pair<std::string, uint32_t>> out;
  std::istringstream lines(text);
  std::string define, name;
  uint32_t value;
  while (lines >> define >> name >> value)
  {
    EXPECT_EQ(define, "#define");
    out.emplace_back(name, value);
  }
  return out;
}

struct Field
{
  const char* macro;
  int word, bit, width;
};

// Every pixel macro with the bits of the key it comes from, in the order the device writes them.
constexpr Field kPixelFields[] = {
  {"PS_FST", 0, 23, 1}, {"PS_WMS", 0, 28, 2}, {"PS_WMT", 0, 30, 2}, {"PS_ADJS", 1, 0, 1}, {"PS_ADJT", 1, 1, 1},
  {"PS_AEM_FMT", 0, 0, 2}, {"PS_PAL_FMT", 0, 2, 2}, {"PS_DST_FMT", 0, 4, 2}, {"PS_DEPTH_FMT", 0, 6, 2},
  {"PS_CHANNEL_FETCH", 2, 4, 3}, {"PS_URBAN_CHAOS_HLE", 2, 13, 1}, {"PS_TALES_OF_ABYSS_HLE", 2, 14, 1},
  {"PS_AEM", 0, 8, 1}, {"PS_TFX", 0, 24, 3}, {"PS_TCC", 0, 27, 1}, {"PS_ATST", 0, 15, 3}, {"PS_AFAIL", 0, 18, 3},
  {"PS_FOG", 0, 10, 1}, {"PS_BLEND_HW", 1, 22, 3}, {"PS_A_MASKED", 1, 25, 1}, {"PS_FBA", 0, 9, 1},
  {"PS_LTF", 1, 2, 1}, {"PS_SPRITE_COV", 3, 2, 1}, {"PS_AUTOMATIC_LOD", 2, 16, 1}, {"PS_MANUAL_LOD", 2, 17, 1},
  {"PS_COLCLIP", 1, 29, 1}, {"PS_DATE", 0, 12, 3}, {"PS_TCOFFSETHACK", 2, 12, 1}, {"PS_REGION_RECT", 2, 19, 1},
  {"PS_BLEND_A", 1, 13, 2}, {"PS_BLEND_B", 1, 15, 2}, {"PS_BLEND_C", 1, 17, 2}, {"PS_BLEND_D", 1, 19, 2},
  {"PS_BLEND_MIX", 1, 30, 2}, {"PS_ROUND_INV", 2, 0, 1}, {"PS_FIXED_ONE_A", 1, 21, 1}, {"PS_IIP", 0, 11, 1},
  {"PS_SHUFFLE", 1, 3, 1}, {"PS_SHUFFLE_SAME", 1, 4, 1}, {"PS_PROCESS_BA", 1, 6, 2}, {"PS_PROCESS_RG", 1, 8, 2},
  {"PS_SHUFFLE_ACROSS", 1, 10, 1}, {"PS_READ16_SRC", 1, 5, 1}, {"PS_WRITE_RG", 1, 11, 1}, {"PS_FBMASK", 1, 12, 1},
  {"PS_COLCLIP_HW", 1, 26, 1}, {"PS_RTA_CORRECTION", 1, 27, 1}, {"PS_RTA_SRC_CORRECTION", 1, 28, 1},
  {"PS_DITHER", 2, 7, 2}, {"PS_DITHER_ADJUST", 2, 9, 1}, {"PS_ZCLAMP", 2, 10, 1}, {"PS_ZFLOOR", 2, 11, 1},
  {"PS_PABE", 2, 1, 1}, {"PS_SCANMSK", 2, 20, 2}, {"PS_TEX_IS_FB", 2, 15, 1}, {"PS_NO_COLOR", 2, 2, 1},
  {"PS_NO_COLOR1", 2, 3, 1}, {"PS_ZTST", 0, 21, 2}, {"PS_AA1", 2, 22, 2}, {"PS_ABE", 2, 24, 1},
  {"PS_ANISOTROPIC_FILTERING", 2, 25, 5}, {"PS_ROV_COLOR", 2, 30, 1}, {"PS_ROV_DEPTH", 3, 0, 2},
};

Desc::PixelShaderKey PixelKey(const std::array<uint32_t, 4>& words)
{
  return std::bit_cast<Desc::PixelShaderKey>(words);
}

TEST(HWDrawShaderMacros, EveryPixelMacroComesFromItsKeyBitsInOrder)
{
  for (const Field& field : kPixelFields)
  {
    SCOPED_TRACE(field.macro);
    // Every bit of the field set, and nothing else.
    std::array<uint32_t, 4> words = {};
    const uint32_t ones = (1u << field.width) - 1;
    words[field.word] = ones << field.bit;
    const auto macros = ParseMacros(GSDeviceVK::TFXPixelMacros(PixelKey(words)));
    ASSERT_EQ(macros.size(), std::size(kPixelFields));
    for (size_t i = 0; i < macros.size(); i++)
    {
      EXPECT_EQ(macros[i].first, kPixelFields[i].macro);
      EXPECT_EQ(macros[i].second, macros[i].first == field.macro ? ones : 0u) << macros[i].first;
    }
  }

  // The bits without a macro produce none.
  std::array<uint32_t, 4> unnamed = {};
  unnamed[2] = 1u << 18 | 1u << 31;
  unnamed[3] = ~0u << 3;
  for (const auto& [name, value] : ParseMacros(GSDeviceVK::TFXPixelMacros(PixelKey(unnamed))))
    EXPECT_EQ(value, 0u) << name;
}

TEST(HWDrawShaderMacros, VertexMacrosComeFromTheKeyAndTheProvokingVertex)
{
  // Bits 1, 0, 2, 7, 3, 4-6 in the order of the macros, then the device's provoking vertex.
  const Desc::VertexShaderKey key = std::bit_cast<Desc::VertexShaderKey>(uint8_t{0b1101'1010});
  const auto macros = ParseMacros(GSDeviceVK::TFXVertexMacros(key, true));
  const std::vector<std::pair<std::string, uint32_t>> expected = {
    {"VS_TME", 1}, {"VS_FST", 0}, {"VS_IIP", 0}, {"VS_ZELT_SNAP", 1}, {"VS_POINT_SIZE", 1}, {"VS_EXPAND", 5},
    {"VS_PROVOKING_VERTEX_LAST", 1}};
  EXPECT_EQ(macros, expected);
  EXPECT_EQ(ParseMacros(GSDeviceVK::TFXVertexMacros({}, false)).back().second, 0u);
}

TEST(HWDrawShaderMacros, TheHeaderFollowsHowTheDeviceReadsItsTargets)
{
  struct Case
  {
    bool texture_barrier, feedback_loop_layout, rasterizer_ordered_views;
    const char* lines; // after the version and the samplerless-texture extension
  };
  const char* const interlock = "#extension GL_ARB_fragment_shader_interlock : require\n"
                                "#extension GL_ARB_shader_image_load_store : require\n";
  const Case cases[] = {
    {false, true, false, "#define DISABLE_TEXTURE_BARRIER 1\n"},
    {true, true, false, "#define HAS_FEEDBACK_LOOP_LAYOUT 1\n"},
    {true, false, false, ""}, // input attachments
    {true, false, true, interlock},
    {false, false, true, "#define DISABLE_TEXTURE_BARRIER 1\n"},
  };
  for (const Case& c : cases)
  {
    GSDevice::FeatureSupport features = {};
    features.texture_barrier = c.texture_barrier;
    features.rasterizer_ordered_views = c.rasterizer_ordered_views;
    std::string text;
    GSDeviceVK::WriteShaderHeader(text, features, c.feedback_loop_layout);
    std::string expected = "#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n";
    expected += c.lines;
    if (!c.texture_barrier && c.rasterizer_ordered_views)
      expected += interlock;
    EXPECT_EQ(text, expected);
  }
}

// FNV-1a over bytes and the combining step, written out from their definitions.
uint64_t Fnv(const uint8_t* p, size_t n)
{
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; i++)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

uint64_t Combine(uint64_t h, uint64_t v)
{
  return h ^ (v + 2654435769ull + (h << 6) + (h >> 2));
}

TEST(HWPipelineKeys, HashFollowsTheFieldOrderAndIgnoresTheTail)
{
  std::mt19937 random(7);
  for (int round = 0; round < 8; round++)
  {
    std::array<uint8_t, 32> bytes = {};
    for (size_t i = 0; i < 27; i++)
      bytes[i] = static_cast<uint8_t>(random());
    const HWPipelineKey key = std::bit_cast<HWPipelineKey>(bytes);

    uint64_t h = 0;
    for (const auto& [offset, size] : {std::pair{24, 1}, {8, 8}, {0, 8}, {25, 1}, {26, 1}, {20, 4}, {16, 4}})
      h = Combine(h, Fnv(bytes.data() + offset, size));
    EXPECT_EQ(HWPipelineKeyHash(key), h);

    // A byte past 26 changes the key but not the hash, so unset bytes must stay zero.
    HWPipelineKey tail = key;
    reinterpret_cast<uint8_t*>(&tail)[29] = 1;
    EXPECT_EQ(HWPipelineKeyHash(tail), h);
    EXPECT_FALSE(tail == key);

    // The fragment-shader map's hash of the pixel key alone.
    const uint64_t lo = Fnv(bytes.data(), 8) + 2654435769ull;
    EXPECT_EQ(PixelShaderKeyHasher()(key.ps), static_cast<size_t>(Combine(lo, Fnv(bytes.data() + 8, 8))));
  }
}

// A description filled with every field the key reads, and the key it gives.
struct KeyCase
{
  const char* name;
  void (*edit)(Desc& desc);
  bool texture_barrier;
  void (*expect)(const HWPipelineKey& key);
};

TEST(HWPipelineKeys, KeyFromTheDrawDescription)
{
  static GSTexture* const rt = reinterpret_cast<GSTexture*>(0x100);
  static GSTexture* const ds = reinterpret_cast<GSTexture*>(0x200);
  const KeyCase cases[] = {
    {"plain triangles", [](Desc&) {}, true,
     [](const HWPipelineKey& k) {
       EXPECT_EQ(k.topology, HWPipelineKey::kTriangleList);
       EXPECT_EQ(k.rt + k.ds, 2u);
       EXPECT_EQ(k.color_feedback + k.depth_feedback + k.depth_sampled, 0u);
       EXPECT_EQ(k.blend.constant, 0u); // the constant lives in the dynamic state
       EXPECT_EQ(k.colormask, 0x7);
       EXPECT_EQ(k.depth.zwe, 1u);
     }},
    {"a blend that reads the target with a barrier reads it in the pass", [](Desc& d) {
       d.require_one_barrier = true;
       d.ps.blend_a = 0, d.ps.blend_b = 1, d.ps.blend_c = 0, d.ps.blend_d = 1;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.color_feedback, 1u); }},
    {"without texture barriers nothing is read in the pass", [](Desc& d) {
       d.require_one_barrier = true;
       d.ps.fbmask = 1;
       d.ps.ztst = 2;
     }, false, [](const HWPipelineKey& k) { EXPECT_EQ(k.color_feedback + k.depth_feedback, 0u); }},
    {"a masked alpha with C = Ad reads the target", [](Desc& d) {
       d.require_full_barrier = true;
       d.ps.a_masked = 1, d.ps.blend_c = 1;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.color_feedback, 1u); }},
    {"a blend of Cs alone reads nothing", [](Desc& d) {
       d.require_one_barrier = true;
       d.ps.blend_c = 2;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.color_feedback, 0u); }},
    {"fail modes that keep the target and the depth", [](Desc& d) {
       d.require_one_barrier = true;
       d.ps.afail = 5;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.color_feedback + k.depth_feedback, 2u); }},
    {"the depth target as texture is sampled unless it is read in the pass", [](Desc& d) {
       d.source_texture = ds;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.depth_sampled, 1u); }},
    {"a depth hazard is read in the pass instead", [](Desc& d) {
       d.source_texture = ds;
       d.require_full_barrier = true;
       d.tex_hazard = Desc::TextureHazard::DEPTH;
     }, true, [](const HWPipelineKey& k) { EXPECT_EQ(k.depth_feedback * 2 + k.depth_sampled, 2u); }},
    {"a rasterizer-ordered colour image drops the attachment and the blend", [](Desc& d) {
       d.ps.rov_color = 1;
       d.blend.enable = 1;
     }, true, [](const HWPipelineKey& k) {
       EXPECT_EQ(k.rt, 0u);
       EXPECT_EQ(k.blend.Key(), 0u);
       EXPECT_EQ(k.colormask, 0xF);
     }},
    {"a rasterizer-ordered depth image drops the depth test", [](Desc& d) { d.ps.rov_depth = 2; }, true,
     [](const HWPipelineKey& k) {
       EXPECT_EQ(k.ds, 0u);
       EXPECT_EQ(k.depth.Key(), 1u);
     }},
    {"points always write their size", [](Desc& d) { d.topology = Desc::Topology::Point; }, true,
     [](const HWPipelineKey& k) {
       EXPECT_EQ(k.topology, HWPipelineKey::kPointList);
       EXPECT_EQ(k.vs.point_size, 1u);
     }},
  };
  for (const KeyCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Desc desc;
    desc.render_target = rt;
    desc.depth_target = ds;
    desc.topology = Desc::Topology::Triangle;
    desc.colormask = 0x7;
    desc.depth.ztst = 1;
    desc.depth.zwe = 1;
    desc.blend.enable = 1;
    desc.blend.constant_enable = 1;
    desc.blend.constant = 0x40;
    c.edit(desc);
    const HWPipelineKey key = GSDeviceVK::MakeHWPipelineKey(desc, c.texture_barrier);
    c.expect(key);
    EXPECT_EQ(key.StateWord() >> 8, 0u);
    for (int i = 27; i < 32; i++)
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(&key)[i], 0);
  }
}

TEST(ReadbackSpin, CyclesFollowTheWaitThresholdAndCeiling)
{
  struct Case
  {
    double rate;
    uint32_t suggested;
    bool calibrated;
    uint32_t cycles;
  };
  // At 0.01 cycles per ns: overhead 4000 (2000 calibrated), threshold 2000 + overhead, maximum
  // 160000.
  const Case cases[] = {
    {0.0, 128, false, 128},        // not measured yet: the planner's first suggestion
    {0.01, 6000, false, 0},        // not above 2000 + 4000
    {0.01, 6001, false, 2001},     // the wait minus the overhead
    {0.01, 4001, true, 2001},      // calibrated timestamps halve the overhead
    {0.01, 4000, true, 0},
    {0.01, 900000, false, 160000}, // 16 ms at most
    {0.00001, 5000, false, 1024},  // but never less than 1024 cycles
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(GSDeviceVK::PlanSpinCycles(c.rate, c.suggested, c.calibrated), c.cycles)
      << c.rate << " " << c.suggested << " " << c.calibrated;
  }
}

} // namespace
