// The texture-coordinate offset of upscaled sources and of views of targets under the half-pixel
// option and the blur passes, and equal post-processing sprites merged into rows, columns or one sprite.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"

#include <array>
#include <cstring>

namespace {

class SpriteMergeTest : public RendererTest
{
protected:
  SpriteMergeTest() { MakeRenderer<GSRendererHW>(); }
  ~SpriteMergeTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }
};

// A UV vertex at pixel (x, y) reading texel (x, y).
GSDrawVertex PixelVertex(int32_t x, int32_t y)
{
  GSDrawVertex d{};
  d.X = d.U = Px(x), d.Y = d.V = Px(y), d.Q = 1.0f;
  return d;
}

struct OffsetCase
{
  const char* name;
  uint8_t option;
  float upscale, src_scale;
  bool fst, linear;
  uint16_t u;        // U of the first vertex
  float min_x;       // the smallest vertex x in pixels
  bool equal_q;
  uint32_t shuffle;  // channel-shuffle kind
  bool native;
  uint8_t blur;
  float x, y;
};

const OffsetCase kOffsetCases[] = {
  {"option 3, point sampling half a texel in", 3, 2.0f, 2.0f, true, false, 8, 0.0f, true, 0, false, 0, 8.0f, 8.0f},
  {"option 3, linear a texel in", 3, 2.0f, 2.0f, true, true, 16, 0.0f, true, 0, false, 0, 16.0f, 16.0f},
  {"option 2, point sampling, source at scale 2", 2, 2.0f, 2.0f, true, false, 8, 0.0f, true, 0, false, 0, 4.0f, 4.0f},
  {"option 2, linear, source at scale 2", 2, 2.0f, 2.0f, true, true, 16, 0.0f, true, 0, false, 0, 8.0f, 8.0f},
  {"option 2, draw starting half a pixel left", 2, 2.0f, 2.0f, true, false, 0, -0.5f, true, 0, false, 0, 8.0f, 8.0f},
  {"option 2, neither", 2, 2.0f, 2.0f, true, false, 0, 0.0f, true, 0, false, 0, 0.0f, 0.0f},
  {"option 0", 0, 2.0f, 2.0f, true, false, 8, 0.0f, true, 0, false, 0, 0.0f, 0.0f},
  {"channel shuffle", 3, 2.0f, 2.0f, true, false, 8, 0.0f, true, 1, false, 0, 0.0f, 0.0f},
  {"native-scale draw", 3, 2.0f, 2.0f, true, false, 8, 0.0f, true, 0, true, 0, 0.0f, 0.0f},
  {"unscaled source", 3, 2.0f, 1.0f, true, false, 8, 0.0f, true, 0, false, 0, 0.0f, 0.0f},
  {"not upscaling", 3, 1.0f, 2.0f, true, false, 8, 0.0f, true, 0, false, 0, 0.0f, 0.0f},
  {"blur pass at scale 2, any option", 0, 2.0f, 1.0f, true, false, 0, 0.0f, true, 1, true, 1, 4.0f, 4.0f},
  {"blur pass at scale 4", 0, 4.0f, 4.0f, true, false, 0, 0.0f, true, 0, false, 2, 6.0f, 6.0f},
  {"STQ with one Q: half a texel of 64 x 32 at Q 2", 2, 2.0f, 2.0f, false, false, 0, 0.0f, true, 0, false, 0,
   1.0f / 64.0f, 1.0f / 32.0f},
  {"STQ with several Q", 2, 2.0f, 2.0f, false, false, 0, 0.0f, false, 0, false, 0, 0.0f, 0.0f},
};

} // namespace

TEST_F(SpriteMergeTest, UpscaledSourcesGetTheTexelOffsetOfTheHalfPixelOption)
{
  const GIFRegTEX0 tex0{.U64 = Tex0Reg(6, 5)};
  for (const OffsetCase& c : kOffsetCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.UserHacks_HalfPixelOffset = c.option;
    g_gs_active_options.upscale_multiplier = c.upscale;
    GSDrawVertex first = PixelVertex(0, 0);
    first.U = c.u;
    first.Q = 2.0f;
    SetQueue(hw(), GSPrimType::Sprite | kTME | (c.fst ? kFST : 0), {first, PixelVertex(16, 16)});
    hw().m_draw_regs.TEX0 = tex0;
    hw().vertex_trace.filter.lod_linear = c.linear;
    hw().vertex_trace.min.p[0] = c.min_x;
    hw().vertex_trace.eq = c.equal_q ? 1u << 22 : 0;
    hw().m_shuffle_kind = c.shuffle;
    hw().m_native_scale_draw = c.native;
    hw().m_dof_blur_kind = c.blur;
    GSTextureCache::Source src(tex0, GIFRegTEXA{});
    src.scale = c.src_scale;
    const std::array<float, 2> o = hw().UpscaleTexelOffset(&src);
    EXPECT_FLOAT_EQ(o[0], c.x);
    EXPECT_FLOAT_EQ(o[1], c.y);
  }
  hw().m_shuffle_kind = 0;
  hw().m_native_scale_draw = false;
  hw().m_dof_blur_kind = 0;
  ClearQueue(hw());
}

namespace {

// texture_offset of a view of a target, a 64 x 32 texture (TW 6, TH 5) drawn into a C32 frame
// at 16 x 16 pixels offset; UV offsets end up in texture units (sixteenths of a texel over 16 x tw).
struct ViewOffsetCase
{
  const char* name;
  uint8_t option;
  float upscale, src_scale;
  bool fst;
  uint16_t u;                // U of the first vertex
  uint16_t x1, y1;           // the second vertex's position from the offset (12.4)
  float q;                   // every vertex's Q
  bool equal_q;
  GSRect rect;               // the draw rectangle
  uint8_t blur;
  float x, y;
};

constexpr GSRect kWide{0, 0, 128, 32}, kOnePage{0, 0, 64, 32};
constexpr float kU = 16.0f * 64.0f, kV = 16.0f * 32.0f;

const ViewOffsetCase kViewOffsetCases[] = {
  {"option 3, half a texel in", 3, 2.0f, 2.0f, true, 8, 0x100, 0x100, 1.0f, true, kOnePage, 0, 8.0f / kU, 8.0f / kV},
  {"option 2, source at scale 2", 2, 2.0f, 2.0f, true, 8, 0x100, 0x100, 1.0f, true, kOnePage, 0, 4.0f / kU,
   4.0f / kV},
  {"blur pass at scale 2", 0, 2.0f, 1.0f, true, 0, 0x100, 0x100, 1.0f, true, kOnePage, 1, 4.0f / kU, 4.0f / kV},
  {"option 5, whole-pixel edges past a page", 5, 2.0f, 2.0f, true, 0, 0x100, 0x100, 1.0f, true, kWide, 0,
   6.0f / kU, 6.0f / kV},
  {"option 5, half-pixel edge in y", 5, 2.0f, 2.0f, true, 0, 0x100, 0x108, 1.0f, true, kWide, 0, 6.0f / kU, 0.0f},
  {"option 5, source at scale 4", 5, 4.0f, 4.0f, true, 0, 0x100, 0x100, 1.0f, true, kWide, 0, 7.0f / kU,
   7.0f / kV},
  {"option 5, within one page", 5, 2.0f, 2.0f, true, 0, 0x100, 0x100, 1.0f, true, kOnePage, 0, 0.0f, 0.0f},
  {"option 5, unscaled source", 5, 2.0f, 1.0f, true, 0, 0x100, 0x100, 1.0f, true, kWide, 0, 0.0f, 0.0f},
  {"option 5, STQ with one Q of 2", 5, 2.0f, 2.0f, false, 0, 0x100, 0x100, 2.0f, true, kWide, 0, 1.0f / 64.0f,
   1.0f / 32.0f},
  {"option 5, STQ with several Q", 5, 2.0f, 2.0f, false, 0, 0x100, 0x100, 2.0f, false, kWide, 0, 0.0f, 0.0f},
};

} // namespace

TEST_F(SpriteMergeTest, ViewsOfUpscaledTargetsGetTheTexelOffsetOfTheHalfPixelOption)
{
  const GIFRegTEX0 tex0{.U64 = Tex0Reg(6, 5)};
  GSRendererHW& r = hw();
  r.context = &r.env.CTXT[0];
  r.context->XYOFFSET.U64 = 0x100 | uint64_t{0x100} << 32;
  for (const ViewOffsetCase& c : kViewOffsetCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.UserHacks_HalfPixelOffset = c.option;
    g_gs_active_options.upscale_multiplier = c.upscale;
    GSDrawVertex first = PixelVertex(0, 0), second = PixelVertex(16, 16);
    first.X = first.Y = 0x100;
    first.U = c.u;
    second.X = static_cast<uint16_t>(0x100 + c.x1);
    second.Y = static_cast<uint16_t>(0x100 + c.y1);
    first.Q = second.Q = c.q;
    SetQueue(r, GSPrimType::Sprite | kTME | (c.fst ? kFST : 0), {first, second});
    r.context = &r.env.CTXT[0];
    r.m_draw_regs.TEX0 = tex0;
    r.m_draw_regs.FRAME.U64 = Frame(0, 10, GSPsm::C_32);
    r.renderer_rect = c.rect;
    r.vertex_trace.filter.lod_linear = false;
    r.vertex_trace.min.p[0] = 0.0f;
    r.vertex_trace.eq = c.equal_q ? 1u << 22 : 0;
    r.m_dof_blur_kind = c.blur;
    GSTextureCache::Source src(tex0, GIFRegTEXA{});
    src.scale = c.src_scale;
    r.m_draw_desc = {};
    r.SetViewTexelOffset(src);
    EXPECT_FLOAT_EQ(r.m_draw_desc.cb_vs.texture_offset[0], c.x);
    EXPECT_FLOAT_EQ(r.m_draw_desc.cb_vs.texture_offset[1], c.y);
  }
  r.m_dof_blur_kind = 0;
  ClearQueue(r);
}

namespace {

// Sprites of `w` x `h` pixels (texels) in `cols` columns from the origin, rows `heights` high.
std::vector<GSDrawVertex> Grid(int32_t cols, int32_t w, const std::vector<int32_t>& heights)
{
  std::vector<GSDrawVertex> v;
  int32_t y = 0;
  for (const int32_t h : heights)
  {
    for (int32_t c = 0; c < cols; c++)
    {
      v.push_back(PixelVertex(c * w, y));
      v.push_back(PixelVertex(c * w + w, y + h));
    }
    y += h;
  }
  return v;
}

// The same with the roles of rows and columns exchanged.
std::vector<GSDrawVertex> Columns(const std::vector<int32_t>& widths, int32_t rows, int32_t h)
{
  std::vector<GSDrawVertex> v;
  for (int32_t r = 0; r < rows; r++)
  {
    int32_t x = 0;
    for (const int32_t w : widths)
    {
      v.push_back(PixelVertex(x, r * h));
      v.push_back(PixelVertex(x + w, r * h + h));
      x += w;
    }
  }
  return v;
}

struct Sprite
{
  int32_t x0, y0, x1, y1; // pixels; texels equal
};

struct SpriteMergeCase
{
  const char* name;
  std::vector<GSDrawVertex> sprites;
  bool option, from_target;
  std::vector<Sprite> after; // empty: unchanged
  float upscale = 2.0f;
};

} // namespace

TEST_F(SpriteMergeTest, EqualPostProcessingSpritesMergeIntoRowsColumnsOrOneSprite)
{
  std::vector<GSDrawVertex> uneven = Grid(2, 16, {8, 8});
  uneven[3].X = uneven[3].U = Px(40);
  uneven[3].Y = uneven[3].V = Px(12);
  const std::vector<SpriteMergeCase> cases = {
    {"64 sprites tiling 128 x 64", Grid(8, 16, {8, 8, 8, 8, 8, 8, 8, 8}), true, true, {{0, 0, 128, 64}}},
    // Each later row is drawn once, however many sprites it had: a blended pass stays blended once.
    {"rows of different heights", Grid(4, 16, {8, 16, 8}), true, true,
     {{0, 0, 64, 8}, {0, 8, 64, 24}, {0, 24, 64, 32}}},
    {"columns of different widths", Columns({16, 32, 16}, 3, 8), true, true,
     {{0, 0, 16, 24}, {16, 0, 48, 24}, {48, 0, 64, 24}}},
    {"sprites of two sizes", uneven, true, true, {}},
    {"option off", Grid(8, 16, {8, 8}), false, true, {}},
    {"texture read from local memory", Grid(8, 16, {8, 8}), true, false, {}},
    {"a draw at scale 1", Grid(8, 16, {8, 8}), true, true, {}, 1.0f},
  };
  for (const SpriteMergeCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.UserHacks_merge_pp_sprite = c.option;
    g_gs_active_options.upscale_multiplier = c.upscale;
    SetQueue(hw(), GSPrimType::Sprite | kTME | kFST, c.sprites);
    GSVertexRangeTracker& vt = hw().vertex_trace;
    vt.Update(hw().vertex_queue->buffer.get(), hw().index_queue->buffer.get(),
              static_cast<int32_t>(hw().vertex_queue->tail), hw().index_queue->count, 3);
    GSTextureCache::Source src(GIFRegTEX0{.U64 = Tex0Reg(7, 7)}, GIFRegTEXA{});
    src.from_target_flag = c.from_target;
    hw().CollapseEqualSprites(&src);
    const GSDrawVertex* v = hw().vertex_queue->buffer.get();
    if (c.after.empty())
    {
      ASSERT_EQ(hw().index_queue->count, c.sprites.size());
      for (size_t i = 0; i < c.sprites.size(); i++)
        EXPECT_EQ(std::memcmp(&v[i], &c.sprites[i], sizeof(GSDrawVertex)), 0) << i;
    }
    else
    {
      ASSERT_EQ(hw().index_queue->count, 2 * c.after.size());
      EXPECT_EQ(hw().vertex_queue->tail, 2 * c.after.size());
      for (size_t i = 0; i < c.after.size(); i++)
      {
        const Sprite& s = c.after[i];
        const GSDrawVertex& a = v[2 * i];
        const GSDrawVertex& b = v[2 * i + 1];
        EXPECT_EQ((std::array<int, 4>{a.X, a.Y, b.X, b.Y}),
                  (std::array<int, 4>{Px(s.x0), Px(s.y0), Px(s.x1), Px(s.y1)}))
          << "sprite " << i;
        EXPECT_EQ((std::array<int, 4>{a.U, a.V, b.U, b.V}),
                  (std::array<int, 4>{Px(s.x0), Px(s.y0), Px(s.x1), Px(s.y1)}))
          << "sprite " << i;
      }
    }
  }
  ClearQueue(hw());
}
