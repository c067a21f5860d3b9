#pragma once

#include "vemux/GS/GSGeometry.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

class GSTexture;
struct GSDrawVertex;

// The fixed-function blend of a draw: Cs * src op Cd * dst per colour and alpha. Factor codes:
// 0 Cs, 1 (1 - Cs), 2 Cd, 3 (1 - Cd), 4 Cs1, 5 (1 - Cs1), 6 As, 7 (1 - As), 8 Ad, 9 (1 - Ad),
// 10 As1, 11 (1 - As1), 12 Cf (the constant), 13 (1 - Cf), 14 one, 15 zero.
struct HWBlendState
{
  enum : uint8_t
  {
    OP_ADD = 0,
    OP_SUBTRACT = 1,
    OP_REV_SUBTRACT = 2,
  };
  enum : uint8_t
  {
    SRC_COLOR = 0,
    INV_SRC_COLOR,
    DST_COLOR,
    INV_DST_COLOR,
    SRC1_COLOR,
    INV_SRC1_COLOR,
    SRC_ALPHA,
    INV_SRC_ALPHA,
    DST_ALPHA,
    INV_DST_ALPHA,
    SRC1_ALPHA,
    INV_SRC1_ALPHA,
    CONST_COLOR,
    INV_CONST_COLOR,
    CONST_ONE,
    CONST_ZERO,
  };
  // A factor byte of source one, destination zero passes the source through.
  static constexpr uint8_t kPassThrough = 0xFE;

  uint8_t enable : 1 = 0;
  uint8_t constant_enable : 1 = 0;
  uint8_t op : 6 = 0;
  uint8_t src_factor : 4 = 0;
  uint8_t dst_factor : 4 = 0;
  uint8_t src_factor_alpha : 4 = 0;
  uint8_t dst_factor_alpha : 4 = 0;
  uint8_t constant = 0;

  bool operator==(const HWBlendState&) const = default;
  uint32_t Key() const { return std::bit_cast<uint32_t>(*this); }
  uint8_t ColorFactors() const { return static_cast<uint8_t>(Key() >> 8); }
  uint8_t AlphaFactors() const { return static_cast<uint8_t>(Key() >> 16); }

  // True when blending is on and changes a written channel: the colour factors matter when any
  // of red, green and blue is written (colormask bits 0-2), the alpha factors when alpha is.
  static bool ChangesWrittenChannels(const HWBlendState& blend, uint8_t colormask);
};
static_assert(sizeof(HWBlendState) == 4);

// One GPU draw, complete and self-contained: bound textures, vertex and index data, the shader
// variants as bit-packed keys, fixed-function state, destination-alpha technique, barriers, the
// optional second alpha-test pass and extra blend pass, the two constant blocks and the
// colour-clip target handling. The key bit layouts name the shader variants and are fixed.
struct GSHWDrawDesc
{
  enum class Topology : uint8_t
  {
    Point = 0,
    Line = 1,
    Triangle = 2,
  };

  enum class TextureHazard : uint32_t
  {
    NONE = 0,
    RT = 1,    // the source texture is the colour target
    DEPTH = 2, // it is the depth target
  };

  enum class DestinationAlphaMode : uint8_t
  {
    Off = 0,
    Stencil = 1,
    StencilOne = 2,
    PrimIDTracking = 3,
    Full = 4,
  };

  enum class DestinationAlphaTest : uint8_t
  {
    DATM0 = 0,
    DATM1 = 1,
    DATM0_RTA_CORRECTION = 2,
    DATM1_RTA_CORRECTION = 3,
  };

  // What a back end does about the device's colour-clip target (a higher-precision copy of the
  // render target kept while a run of draws needs colour wrapping).
  enum class ColClipMode : uint8_t
  {
    Off = 0,           // nothing; the draw goes into the colour-clip target while one is held
    Begin = 1,         // create it from the whole render target
    End = 2,           // draw into it, copy it back whole into the render target, release it
    BeginAndEnd = 3,   // create it from the draw area, draw, copy the draw area back, release it
    ResolveBefore = 4, // copy it back over the dirty rectangle, release it, then draw normally
  };

  // Values of the vertex key's expand field.
  enum class VSExpand : uint8_t
  {
    None = 0,
    Point = 1,
    Line = 2,
    Sprite = 3,
    LineAA1 = 4,
    TriangleAA1 = 5,
  };

  struct VertexShaderKey
  {
    uint8_t fst : 1 = 0;
    uint8_t tme : 1 = 0;
    uint8_t iip : 1 = 0;
    uint8_t point_size : 1 = 0;
    uint8_t expand : 3 = 0;    // VSExpand
    uint8_t zelt_snap : 1 = 0; // sprite-coverage snapping

    bool operator==(const VertexShaderKey&) const = default;
    uint8_t Key() const { return std::bit_cast<uint8_t>(*this); }
  };

  struct PixelShaderKey
  {
    // Word 0.
    uint32_t aem_fmt : 2 = 0;
    uint32_t pal_fmt : 2 = 0;
    uint32_t dst_fmt : 2 = 0;   // 0 32bit, 1 24bit, 2 16bit
    uint32_t depth_fmt : 2 = 0; // 0 none, 1 32bit, 2 16bit, 3 RGBA
    uint32_t aem : 1 = 0;
    uint32_t fba : 1 = 0;
    uint32_t fog : 1 = 0;
    uint32_t iip : 1 = 0;
    // 0 off; 1, 2 primitive-number set-up for DATM 0, 1; 3 primitive-number test; 5, 6 barrier
    // for DATM 0, 1.
    uint32_t date : 3 = 0;
    uint32_t atst : 3 = 0;  // 0 none, 1 LEQUAL, 2 GEQUAL, 3 EQUAL, 4 NOTEQUAL
    uint32_t afail : 3 = 0; // 0 KEEP, 1 FB_ONLY, 2 ZB_ONLY, 3 RGB_ONLY, 4 RGB_ONLY_DSB, 5 RGB_ONLY_SW_Z
    uint32_t ztst : 2 = 0;  // the GS ZTST value
    uint32_t fst : 1 = 0;
    uint32_t tfx : 3 = 0;
    uint32_t tcc : 1 = 0;
    uint32_t wms : 2 = 0;
    uint32_t wmt : 2 = 0;

    // Word 1.
    uint32_t adjs : 1 = 0;
    uint32_t adjt : 1 = 0;
    uint32_t ltf : 1 = 0;
    uint32_t shuffle : 1 = 0;
    uint32_t shuffle_same : 1 = 0;
    uint32_t real16src : 1 = 0;
    uint32_t process_ba : 2 = 0;
    uint32_t process_rg : 2 = 0;
    uint32_t shuffle_across : 1 = 0;
    uint32_t write_rg : 1 = 0;
    uint32_t fbmask : 1 = 0;
    uint32_t blend_a : 2 = 0; // 0 Cs, 1 Cd, 2 zero
    uint32_t blend_b : 2 = 0; // 0 Cs, 1 Cd, 2 zero
    uint32_t blend_c : 2 = 0; // 0 As, 1 Ad, 2 Af
    uint32_t blend_d : 2 = 0; // 0 Cs, 1 Cd, 2 zero
    uint32_t fixed_one_a : 1 = 0;
    uint32_t blend_hw : 3 = 0;
    uint32_t a_masked : 1 = 0;
    uint32_t colclip_hw : 1 = 0;
    uint32_t rta_correction : 1 = 0;
    uint32_t rta_source_correction : 1 = 0;
    uint32_t colclip : 1 = 0;
    uint32_t blend_mix : 2 = 0;

    // Word 2.
    uint32_t round_inv : 1 = 0;
    uint32_t pabe : 1 = 0;
    uint32_t no_color : 1 = 0;
    uint32_t no_color1 : 1 = 0;
    uint32_t channel : 3 = 0; // 0 none, 1-4 fetch red, green, blue, alpha, 5 RGB, 6 GXBY
    uint32_t dither : 2 = 0;  // 0 none, 1 standard, 2 reciprocal scaled
    uint32_t dither_adjust : 1 = 0;
    uint32_t zclamp : 1 = 0;
    uint32_t zfloor : 1 = 0;
    uint32_t tcoffsethack : 1 = 0;
    uint32_t urban_chaos_hle : 1 = 0;
    uint32_t tales_of_abyss_hle : 1 = 0;
    uint32_t tex_is_fb : 1 = 0;
    uint32_t automatic_lod : 1 = 0;
    uint32_t manual_lod : 1 = 0;
    uint32_t point_sampler : 1 = 0;
    uint32_t region_rect : 1 = 0;
    uint32_t scanmsk : 2 = 0;
    uint32_t aa1 : 2 = 0; // 0 none, 1 line, 2 triangle, 3 triangle with software depth
    uint32_t abe : 1 = 0;
    uint32_t sw_aniso : 5 = 0;
    uint32_t rov_color : 1 = 0;
    uint32_t unused_w2 : 1 = 0;

    // Word 3.
    uint32_t rov_depth : 2 = 0; // 0 none, 1 read-write, 2 read-only
    uint32_t sprite_cov : 1 = 0;
    uint32_t unused_w3 : 29 = 0;

    bool operator==(const PixelShaderKey&) const = default;
    uint32_t Word(int index) const { return std::bit_cast<std::array<uint32_t, 4>>(*this)[index]; }
  };

  struct SamplerKey
  {
    uint8_t tau : 1 = 0; // wrap in U
    uint8_t tav : 1 = 0; // wrap in V
    uint8_t biln : 1 = 0;
    uint8_t triln : 3 = 0; // 0 nearest, 1 linear, 2-5 nearest/linear with nearest/linear mipmaps
    uint8_t lodclamp : 1 = 0;
    uint8_t unused : 1 = 0;

    bool operator==(const SamplerKey&) const = default;
    uint8_t Key() const { return std::bit_cast<uint8_t>(*this); }
  };

  struct DepthStencilKey
  {
    uint8_t ztst : 2 = 0; // the GS ZTST value
    uint8_t zwe : 1 = 0;
    uint8_t date : 1 = 0;
    uint8_t date_one : 1 = 0;
    uint8_t unused : 3 = 0;

    bool operator==(const DepthStencilKey&) const = default;
    uint8_t Key() const { return std::bit_cast<uint8_t>(*this); }
  };

  // The pass for the pixels that fail the alpha test.
  struct AlphaSecondPass
  {
    PixelShaderKey ps;
    uint8_t enable : 1 = 0;
    uint8_t require_one_barrier : 1 = 0;
    uint8_t require_full_barrier : 1 = 0;
    uint8_t unused : 5 = 0;
    uint8_t colormask = 0;
    DepthStencilKey depth;
    float ps_aref = 0.0f;
  };

  // An extra blend pass over the same draw.
  struct BlendMultiPass
  {
    HWBlendState blend;
    uint8_t enable : 1 = 0;
    uint8_t no_color1 : 1 = 0;
    uint8_t blend_hw : 3 = 0; // as the pixel key's blend_hw without blend_mix
    uint8_t dither : 2 = 0;
    uint8_t unused : 1 = 0;
  };

  struct alignas(16) VSConstantBuffer
  {
    float vertex_scale[2];
    float vertex_offset[2];
    float texture_scale[2];
    float texture_offset[2];
    float point_size[2];
    uint32_t max_depth;
    float line_aa1_width;
  };

  // Laid out as the shaders read it.
  struct alignas(16) PSConstantBuffer
  {
    float FogColor_AREF[4];
    float WH[4];
    float TA_MaxDepth_Af[4];
    int32_t FbMask[4];
    float HalfTexel[4];
    float MinMax[4];
    float LODParams[4];
    float STRange[4];
    int32_t ChannelShuffle[4];
    float ChannelShuffleOffset[2];
    float TCOffsetHack[2];
    float STScale[2];
    float padding0[2];
    float DitherMatrix[4][4];
    float ScaleFactor[4];
    float LineCovScale;
    float SpriteCovBias; // the fraction bilinear weights of sprite-coverage draws start from
    float padding1[2];
  };

  GSTexture* render_target = nullptr;
  GSTexture* depth_target = nullptr;
  GSTexture* source_texture = nullptr;
  GSTexture* palette_texture = nullptr;
  GSDrawVertex* vertex_data = nullptr; // 32 bytes each
  uint16_t* index_data = nullptr;
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
  uint32_t prim_index_count = 0; // 1 points, 2 lines, 3 triangles, 6 primitives expanded to quads
  // Per barrier batch, walked when require_full_barrier is set: its primitive count and its
  // bounding rectangle in target pixels.
  std::vector<uint64_t>* batch_prim_counts = nullptr;
  std::vector<GSRect>* batch_rects = nullptr;
  GSRect scissor_rect{};
  GSRect drawarea{};   // area of the target the draw may touch
  GSRect samplearea{}; // area of the source the draw samples; limits a hazard copy
  Topology topology = Topology::Point;
  PixelShaderKey ps;
  VertexShaderKey vs;
  HWBlendState blend;
  SamplerKey sampler;
  uint8_t colormask = 0; // low 4 bits: write red, green, blue, alpha
  DepthStencilKey depth;
  bool require_one_barrier = false;
  bool require_full_barrier = false;
  TextureHazard tex_hazard = TextureHazard::NONE;
  uint32_t alpha_test_mode = 0; // the hardware renderer's own; back ends do not read it
  DestinationAlphaMode destination_alpha = DestinationAlphaMode::Off;
  DestinationAlphaTest datm = DestinationAlphaTest::DATM0;
  bool line_expand = false;
  AlphaSecondPass alpha_second_pass;
  BlendMultiPass blend_multi_pass;
  VSConstantBuffer cb_vs{};
  PSConstantBuffer cb_ps{};
  ColClipMode colclip_mode = ColClipMode::Off;
  uint64_t colclip_frame = 0;  // FRAME of the draw that created the colour-clip target
  GSRect colclip_dirty_rect{}; // union of the draw areas drawn into it since

  // Writes the text form of `desc` to `path`, each section when its selector is set. A file that
  // cannot be opened is skipped without a report.
  static void DumpToFile(const char* path, const GSHWDrawDesc& desc, bool ps, bool vs, bool blend, bool depth,
                         bool sampler, bool alpha_second_pass, bool blend_multi_pass, bool cb_vs, bool cb_ps);
};

static_assert(sizeof(GSHWDrawDesc::VertexShaderKey) == 1);
static_assert(sizeof(GSHWDrawDesc::PixelShaderKey) == 16);
static_assert(sizeof(GSHWDrawDesc::SamplerKey) == 1);
static_assert(sizeof(GSHWDrawDesc::DepthStencilKey) == 1);
static_assert(sizeof(GSHWDrawDesc::VSConstantBuffer) == 48);
static_assert(sizeof(GSHWDrawDesc::PSConstantBuffer) == 272);
