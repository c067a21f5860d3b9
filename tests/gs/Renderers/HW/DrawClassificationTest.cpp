// What the draw path makes of a recorded draw over the recording device: whether it is a
// constant fill (and of which kind), which channel-shuffle pattern it follows with its route
// bits, and what a merged frame and depth clear leaves for the device.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"
#include "gs/GSScratchDirectory.h"

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

// The hardware renderer, recording the answers of its classifications for every draw.
class ClassifyingRendererHW final : public GSRendererHW
{
public:
  int32_t ClassifyConstantFill() override
  {
    fills.push_back(GSRendererHW::ClassifyConstantFill());
    return fills.back();
  }
  void ClassifyChannelShuffle() override
  {
    GSRendererHW::ClassifyChannelShuffle();
    shuffles.push_back({m_shuffle_kind, m_shuffle_channels});
    t8_shuffles.push_back(IsT8SpriteShuffle());
  }

  struct Shuffle
  {
    uint32_t kind, channels;
  };
  std::vector<int32_t> fills;
  std::vector<Shuffle> shuffles;
  std::vector<bool> t8_shuffles;
};

constexpr uint64_t kSprite = GSPrimType::Sprite, kTriangle = GSPrimType::Triangle;
constexpr uint64_t kTme = 1 << 4, kAbe = 1 << 6, kFst = 1 << 8;
constexpr uint32_t kClassifyTbp = 0x1000;

class DrawClassificationTest : public RendererTest
{
protected:
  DrawClassificationTest() : driver(*MakeRenderer<ClassifyingRendererHW>())
  {
    RefreshCircuits();
    g_gs_active_options.UserHacks_TextureInsideRt = 1;
    hw().native_scale = 0;
  }

  ClassifyingRendererHW& hw() { return *static_cast<ClassifyingRendererHW*>(g_active_gs_renderer); }

  HWDrawDriver driver;
};

// A textured quad from screen (x0, y0)-(x1, y1) reading texels (u0, v0)-(u1, v1), in UV form.
std::vector<TestVertex> Quad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1)
{
  TestVertex a{Px(x0), Px(y0)}, b{Px(x1), Px(y1)};
  a.u = Px(u0), a.v = Px(v0), b.u = Px(u1), b.v = Px(v1);
  return {a, b};
}

struct FillCase
{
  const char* name;
  uint64_t prim;
  uint32_t fbmsk;
  uint64_t test;
  uint64_t alpha;
  std::vector<TestVertex> vertices;
  int32_t kind;
};

std::vector<TestVertex> SpriteVertices(int x0, int y0, int x1, int y1)
{
  return {{Px(x0), Px(y0)}, {Px(x1), Px(y1)}};
}

} // namespace

TEST_F(DrawClassificationTest, ConstantFillsAreOfTheKindTheirMaskAndBlendGive)
{
  const FillCase cases[] = {
    {"plain sprite", kSprite, 0, 0, 0, SpriteVertices(0, 0, 64, 64), 1},
    {"alpha kept by FBMSK", kSprite, 0xFF000000, 0, 0, SpriteVertices(0, 0, 64, 64), 2},
    {"textured", kSprite | kTme | kFst, 0, 0, 0, SpriteVertices(0, 0, 64, 64), 0},
    {"destination alpha tested", kSprite, 0, 1u << 14, 0, SpriteVertices(0, 0, 64, 64), 0},
    {"two triangles forming a quad", kTriangle, 0, 0, 0, Square(0, 0, Px(64), Px(64)), 1},
    {"three triangles", kTriangle, 0, 0, 0,
     Join({Square(0, 0, Px(64), Px(64)), {{0, 0}, {Px(8), 0}, {0, Px(8)}}}), 0},
    {"blend Cs x FIX 128 + Cd - Cd passes the colour", kSprite | kAbe, 0, 0, AlphaReg(0, 1, 2, 1, 128),
     SpriteVertices(0, 0, 64, 64), 1},
    {"blend with FIX 127 keeps some bits", kSprite | kAbe, 0, 0, AlphaReg(0, 1, 2, 1, 127), SpriteVertices(0, 0, 64, 64), 2},
  };
  for (const FillCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().fills.clear();
    driver.SetUp(Frame(0, 10, GSPsm::C_32, c.fbmsk), ZbufReg(0x100, GSPsm::Z_32, true), c.test);
    driver.Write({{DrawReg::ALPHA, c.alpha}, {DrawReg::TEX0, Tex0Reg(6, 6) | kClassifyTbp}});
    driver.Draw(c.prim, c.vertices);
    ASSERT_EQ(hw().fills.size(), 1u);
    EXPECT_EQ(hw().fills[0], c.kind);
  }
}

struct ShuffleCase
{
  const char* name;
  uint32_t tex_psm;
  uint32_t fbmsk;
  uint64_t clamp;
  uint64_t prim;
  std::vector<TestVertex> vertices;
  uint32_t kind, channels;
  uint32_t tbp = kClassifyTbp;
};

TEST_F(DrawClassificationTest, ChannelShufflesAreRecognisedWithTheirRouteBits)
{
  const uint64_t sprites = kSprite | kTme | kFst;
  const uint64_t clamp = ClampReg(1, 1);
  // Eight-pixel quads whose screen steps in x are texture steps in y.
  const std::vector<TestVertex> walk = Join({Quad(0, 0, 8, 8, 0, 0, 8, 8), Quad(8, 0, 16, 8, 0, 8, 8, 16)});
  const std::vector<TestVertex> split =
    Join({walk, Quad(16, 24, 24, 32, 0, 16, 8, 24)});
  std::vector<TestVertex> triangles;
  {
    // The quad of the first case as two triangles.
    TestVertex v[4] = {{0, 0}, {Px(8), 0}, {0, Px(8)}, {Px(8), Px(8)}};
    const int u[4] = {8, 16, 8, 16}, t[4] = {0, 0, 8, 8};
    for (int i = 0; i < 4; i++)
      v[i].u = Px(u[i]), v[i].v = Px(t[i]);
    triangles = {v[0], v[1], v[2], v[1], v[2], v[3]};
  }
  const ShuffleCase cases[] = {
    {"8 pixels at x 0 reading x 8", GSPsm::C_16, 0, clamp, sprites, Quad(0, 0, 8, 8, 8, 0, 16, 8), 2, 0x2 | 0x8},
    {"8 pixels at x 8 reading x 0", GSPsm::C_16, 0, clamp, sprites, Quad(8, 0, 16, 8, 0, 0, 8, 8), 2, 0x1 | 0x4},
    {"the same as two triangles", GSPsm::C_16, 0, clamp, kTriangle | kTme | kFst, triangles, 2, 0x2 | 0x8},
    {"same columns under a low-bit FBMSK", GSPsm::C_16, 0xFFFF, clamp, sprites, Quad(0, 0, 16, 8, 0, 0, 16, 8), 1,
     0x20 | 0x80},
    {"region repeat selecting the red-green half", GSPsm::C_16, 0, ClampReg(3, 1, 7, 0), sprites,
     Quad(0, 0, 16, 8, 0, 0, 16, 8), 3, 0x35},
    // MAXU 8 reads the blue-alpha half: an 8-pixel sprite over red and green takes it across.
    {"region repeat selecting the blue-alpha half", GSPsm::C_16, 0, ClampReg(3, 1, 0x3FF, 8), sprites,
     Quad(0, 0, 16, 8, 0, 0, 16, 8), 3, 0xCA},
    {"region repeat into the red-green half", GSPsm::C_16, 0, ClampReg(3, 1, 0x3FF, 8), sprites,
     Quad(0, 0, 8, 8, 0, 0, 8, 8), 3, 0x2 | 0x8},
    {"region repeat clearing bit 3 and setting it", GSPsm::C_16, 0, ClampReg(3, 1, 0x3F7, 8), sprites,
     Quad(0, 0, 16, 8, 0, 0, 16, 8), 3, 0xCA},
    {"region repeat over one 16-pixel column", GSPsm::C_16, 0, ClampReg(3, 1, 15, 32), sprites,
     Quad(32, 0, 48, 8, 0, 0, 16, 8), 4, 0xF0},
    {"16 pixels mirrored", GSPsm::C_16, 0, clamp, sprites, Quad(0, 0, 16, 8, 31, 0, 15, 8), 5, 0xF},
    {"walking 8 x 8 quads", GSPsm::C_16, 0, clamp, sprites, walk, 6, 0x30},
    {"walking quads over a 32-bit texture", GSPsm::C_32, 0xFFFF, clamp, sprites, walk, 7, 0x100},
    {"a 2 x 2 quad of one texel", GSPsm::C_16, 0, clamp, sprites, Quad(0, 0, 2, 2, 0, 0, 1, 1), 8, 0x30},
    {"walking quads split 17 rows apart", GSPsm::C_16, 0, clamp, sprites, split, 9, 0x30},
    {"texture at the frame's base keeps only crossing bits", GSPsm::C_16, 0, clamp, sprites, walk, 6, 0, 0},
    {"a sprite 24 pixels wide", GSPsm::C_16, 0, clamp, sprites, Quad(0, 0, 24, 8, 0, 0, 24, 8), 0, 0},
    {"an untextured sprite", GSPsm::C_16, 0, clamp, kSprite, Quad(0, 0, 8, 8, 8, 0, 16, 8), 0, 0},
  };
  for (const ShuffleCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().shuffles.clear();
    driver.SetUp(Frame(0, 10, GSPsm::C_16, c.fbmsk), ZbufReg(0x100, GSPsm::Z_32, true), 0);
    driver.Write({{DrawReg::TEX0, Tex0Reg(6, 6, c.tex_psm) | c.tbp | uint64_t{1} << 14}, {DrawReg::CLAMP, c.clamp}});
    driver.Draw(c.prim, c.vertices);
    ASSERT_EQ(hw().shuffles.size(), 1u);
    EXPECT_EQ(hw().shuffles[0].kind, c.kind);
    EXPECT_EQ(hw().shuffles[0].channels, c.channels);
  }
}

TEST_F(DrawClassificationTest, AThirtyTwoBitFrameIsNeverAShuffle)
{
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
  driver.Write({{DrawReg::TEX0, Tex0Reg(6, 6, GSPsm::C_16) | kClassifyTbp}, {DrawReg::CLAMP, ClampReg(1, 1)}});
  driver.Draw(kSprite | kTme | kFst, Quad(0, 0, 8, 8, 8, 0, 16, 8));
  ASSERT_EQ(hw().shuffles.size(), 1u);
  EXPECT_EQ(hw().shuffles[0].kind, 0u) << "a 32-bit frame";
}

struct MergeCase
{
  const char* name;
  uint64_t frame, zbuf;
  uint32_t zbp;
  GSRect rect;
  bool colour; // the draw keeps the colour target (else the depth target)
  GSRect drawn;
};

TEST_F(DrawClassificationTest, FrameAndDepthClearsBecomeOneDrawOverOneBuffer)
{
  const MergeCase cases[] = {
    {"depth on the page after a one-page frame", Frame(0, 1, GSPsm::C_32), ZbufReg(1, GSPsm::Z_32, false), 1,
     {0, 0, 64, 32}, true, {0, 0, 128, 32}},
    {"depth buffer holding the rows after the frame's", Frame(0, 10, GSPsm::C_32), ZbufReg(60, GSPsm::Z_32, false),
     60, {0, 0, 640, 192}, true, {0, 0, 640, 384}},
    {"shared base, colour writing fewer bits than depth", Frame(0, 10, GSPsm::C_32, 0xFF000000),
     ZbufReg(0, GSPsm::Z_32, false), 0, {0, 0, 640, 192}, false, {0, 0, 640, 192}},
  };
  // The same value as colour and as depth; not zero, which local memory would take.
  const uint32_t value = 0x123456;
  GSTextureCache& cache = *hw().TextureCache();
  for (const MergeCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    driver.draws.clear();
    driver.SetUp(c.frame, c.zbuf, DepthTest(1));
    driver.Sprite(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, value, value);
    EXPECT_LE(driver.draws.size(), 1u);
    const Target* colour = cache.FindTargetAtBase(0, GSPsm::C_32);
    const Target* depth = cache.FindTargetAtBase(c.zbp * 32, GSPsm::Z_32);
    const Target* kept = c.colour ? colour : depth;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(c.colour ? depth : colour, nullptr) << "the other buffer gets no target";
    EXPECT_EQ(kept->valid_rect, c.drawn);
  }
}

struct T8Case
{
  const char* name;
  uint32_t fbw, tbw;
  uint64_t clamp;
  std::vector<TestVertex> vertices;
  bool shuffle;
};

TEST_F(DrawClassificationTest, PalettedSpritesInAShufflePatternAreRecognised)
{
  const T8Case cases[] = {
    {"one 8 x 8 sprite", 10, 10, ClampReg(1, 1), Quad(0, 0, 8, 8, 0, 0, 8, 8), false},
    {"one sprite 8 wide and 16 tall", 10, 10, ClampReg(1, 1), Quad(0, 0, 8, 16, 0, 0, 8, 16), true},
    {"one 16 x 2 sprite", 10, 10, ClampReg(1, 1), Quad(0, 0, 16, 2, 0, 0, 16, 2), true},
    {"one 16 x 16 sprite under region repeat", 10, 10, ClampReg(3, 1), Quad(0, 0, 16, 16, 0, 0, 16, 16), true},
    {"one 16 x 16 sprite", 10, 10, ClampReg(1, 1), Quad(0, 0, 16, 16, 0, 0, 16, 16), false},
    {"sprites 128 wide", 10, 20, ClampReg(1, 1),
     Join({Quad(0, 0, 8, 16, 0, 0, 8, 16), Quad(120, 0, 128, 16, 0, 0, 8, 16)}), false},
    {"sprites 128 tall over a texture as wide as the frame", 10, 10, ClampReg(1, 1),
     Join({Quad(0, 0, 8, 64, 0, 0, 8, 64), Quad(0, 64, 8, 128, 0, 0, 8, 64)}), false},
  };
  for (const T8Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().t8_shuffles.clear();
    driver.SetUp(Frame(0x40, c.fbw, GSPsm::C_16), ZbufReg(0x100, GSPsm::Z_32, true), 0);
    driver.Write({{DrawReg::TEX0, Tex0Reg(6, 6, 0x13) | kClassifyTbp | uint64_t{c.tbw} << 14}, {DrawReg::CLAMP, c.clamp}});
    driver.Draw(kSprite | kTme | kFst, c.vertices);
    ASSERT_EQ(hw().t8_shuffles.size(), 1u);
    EXPECT_EQ(hw().t8_shuffles[0], c.shuffle);
  }
}

TEST_F(DrawClassificationTest, AShuffleRunOpensAtTheFramesBaseAndOtherDrawsCloseIt)
{
  driver.SetUp(Frame(0x40, 10, GSPsm::C_16, 0x3FFF), ZbufReg(0x100, GSPsm::Z_32, true), 0);
  driver.Write(
    {{DrawReg::TEX0, Tex0Reg(6, 6, 0x13) | 0x40 * 32 | uint64_t{10} << 14}, {DrawReg::CLAMP, ClampReg(1, 1)}});
  driver.Draw(kSprite | kTme | kFst, Quad(0, 0, 8, 16, 0, 0, 8, 16));
  EXPECT_TRUE(hw().m_shuffle_run_open);
  driver.SetUp(Frame(0x40, 10, GSPsm::C_16, 0xFFFF), ZbufReg(0x100, GSPsm::Z_32, true), 0);
  driver.Draw(kSprite | kTme | kFst, Quad(8, 0, 16, 16, 8, 0, 16, 16));
  // The first run closed without taking the draw in; the draw opened a run of its own.
  EXPECT_EQ(g_shuffle_run_merged, 0u) << "the frame mask changed";
  EXPECT_EQ(hw().m_shuffle_run_fbmsk, 0xFFFFu);
  driver.Sprite(0, 0, 64, 64);
  EXPECT_FALSE(hw().m_shuffle_run_open) << "a draw that is no shuffle closes the run";
}

TEST_F(DrawClassificationTest, TenPageShufflesOfARunBecomeOneDeviceDrawOverTheirPages)
{
  // A 32-bit buffer ten pages wide drawn first: the run's source target.
  driver.SetUp(Frame(0x40, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
  driver.Sprite(0, 0, 640, 64);
  device.hw_draw_scissors.clear();

  // Ten PSMT8 page shuffles, each one page further in the frame and the texture, then a plain draw.
  GifStream s;
  for (uint32_t page = 0; page < 10; page++)
  {
    s.Writes({{DrawReg::FRAME, Frame(0x40 + page, 10, GSPsm::C_16, 0x3FFF)},
              {DrawReg::TEX0, Tex0Reg(6, 6, 0x13) | (0x40 + page) * 32 | uint64_t{10} << 14},
              {DrawReg::CLAMP, ClampReg(1, 1)}});
    s.Append(Primitives(kSprite | kTme | kFst,
                        Join({Quad(0, 0, 8, 16, 0, 0, 8, 16), Quad(8, 0, 16, 16, 8, 0, 16, 16)})));
  }
  s.Writes({{DrawReg::FRAME, Frame(0x40, 10, GSPsm::C_32)}});
  s.Append(Primitives(kSprite, {{Px(600), Px(40)}, {Px(608), Px(48)}}));
  GSScratchDirectory dumps;
  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  o.DumpGSData = o.SaveRT = 1;
  o.SaveDrawStart = o.SaveFrameStart = 0;
  o.SaveDrawCount = o.SaveFrameCount = -1;
  o.SaveDrawBy = o.SaveFrameBy = 1;
  o.HWDumpDirectory = o.SWDumpDirectory = dumps.Path().string();
  driver.Send(s);
  hw().FlushPending(GSFlushReason::CONTEXTCHANGE);
  o.DumpGSData = o.SaveRT = 0;

  // The first shuffle is kept and the next nine are absorbed; the plain draw first executes the
  // kept one, over min(640, 10 x 64) x 32 x floor((10 + 9) / 10) pixels.
  ASSERT_EQ(device.hw_draw_scissors.size(), 2u);
  const GSRect& kept = device.hw_draw_scissors[0];
  EXPECT_EQ(kept.right - kept.left, 640);
  EXPECT_EQ(kept.bottom - kept.top, 32);
  EXPECT_FALSE(hw().m_shuffle_run_open);

  // The target as the run left it is dumped under the run's last page and the target's base.
  size_t run_dumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dumps.Path()))
    run_dumps += entry.path().filename().string().find("_rt1_00920_(00800)_") != std::string::npos;
  EXPECT_EQ(run_dumps, 1u);
}

TEST_F(DrawClassificationTest, TexturedSpriteListsTileWhenTheirTexelsContinueFromSpriteToSprite)
{
  // Sprites as (x0, y0, x1, y1, u0, v0, u1, v1) in sixteenths, over a 640 x 448 draw rectangle.
  using SpriteVertices = std::array<int32_t, 8>;
  struct Case
  {
    const char* name;
    uint32_t prim_class;
    std::vector<SpriteVertices> sprites;
    bool tiles;
  };
  constexpr int32_t W = 640 * 16, H = 448 * 16;
  const Case cases[] = {
    {"one sprite", 3, {{0, 0, W, H, 0, 0, 1024, 1024}}, true},
    {"not sprites", 2, {{0, 0, W, H, 0, 0, 1024, 1024}}, false},
    {"rows, each half a texel on", 3, {{0, 0, W, H / 2, 0, 0, W, 3576}, {0, H / 2, W, H, 0, 3584, W, 7160}}, true},
    {"rows skipping a texel", 3, {{0, 0, W, H / 2, 0, 0, W, 3576}, {0, H / 2, W, H, 0, 3592, W, 7168}}, false},
    {"rows reading other heights", 3, {{0, 0, W, H / 2, 0, 0, W, 3576}, {0, H / 2, W, H, 0, 3584, W, 7200}}, false},
    {"columns, each half a texel on", 3,
     {{0, 0, 1024, H, 0, 0, 1016, H}, {1024, 0, 2048, H, 1024, 0, 2040, H}}, true},
    {"columns starting again at the left edge", 3,
     {{0, 0, 1024, H, 0, 0, 1016, H}, {1024, 0, 2048, H, 1024, 0, 2040, H}, {2048, 0, 3072, H, 4, 0, 1020, H}},
     true},
    {"columns skipping a texel", 3, {{0, 0, 1024, H, 0, 0, 1016, H}, {1024, 0, 2048, H, 1040, 0, 2056, H}}, false},
    {"neither full rows nor full columns", 3,
     {{0, 0, 1024, 1024, 0, 0, 1016, 1016}, {1024, 0, 2048, 1024, 1024, 0, 2040, 1016}}, false},
  };
  GSRendererHW& r = hw();
  r.renderer_rect = {0, 0, 640, 448};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    r.vertex_trace.prim_class = c.prim_class;
    GSDrawVertex* v = r.vertex_queue->buffer.get();
    for (size_t k = 0; k < c.sprites.size(); k++)
    {
      const SpriteVertices& s = c.sprites[k];
      for (size_t i = 0; i < 2; i++)
      {
        GSDrawVertex& vertex = v[2 * k + i];
        vertex = {};
        vertex.X = static_cast<uint16_t>(s[2 * i]), vertex.Y = static_cast<uint16_t>(s[2 * i + 1]);
        vertex.U = static_cast<uint16_t>(s[4 + 2 * i]), vertex.V = static_cast<uint16_t>(s[5 + 2 * i]);
      }
    }
    r.vertex_queue->tail = static_cast<uint32_t>(2 * c.sprites.size());
    r.index_queue->count = r.vertex_queue->tail;
    EXPECT_EQ(r.SpritesTileWithoutGaps(), c.tiles);
  }
  r.vertex_queue->tail = 0;
  r.index_queue->count = 0;
}

TEST_F(DrawClassificationTest, PageShufflesGatherIntoOneDrawUntilTheFrameMaskChanges)
{
  g_gs_active_options.UserHacks_TextureInsideRt = 0;
  // Two 32-bit buffers ten pages wide drawn first: the frame's target and the texture's.
  for (const uint32_t fbp : {0x40u, 0x100u})
  {
    driver.SetUp(Frame(fbp, 10, GSPsm::C_32), ZbufReg(0x1C0, GSPsm::Z_32, true), 0);
    driver.Sprite(0, 0, 640, 64);
  }
  for (const bool change : {false, true})
  {
    SCOPED_TRACE(change ? "frame mask changed after four pages" : "one mask");
    device.hw_draw_scissors.clear();
    // Eight one-page 16-bit draws, each one page further in the frame and the texture, moving
    // the blue and alpha half into the red and green half; then a plain draw.
    GifStream s;
    for (uint32_t page = 0; page < 8; page++)
    {
      const uint32_t fbmsk = change && page >= 4 ? 0x38F8 : 0;
      s.Writes({{DrawReg::FRAME, Frame(0x40 + page, 1, GSPsm::C_16, fbmsk)},
                {DrawReg::TEX0, Tex0Reg(6, 6, GSPsm::C_16) | (0x100 + page) * 32 | uint64_t{1} << 14},
                {DrawReg::CLAMP, ClampReg(1, 1)}});
      std::vector<TestVertex> sprites;
      for (int32_t x = 0; x < 64; x += 16)
        sprites = Join({sprites, Quad(x, 0, x + 8, 64, x + 8, 0, x + 16, 64)});
      s.Append(Primitives(kSprite | kTme | kFst, sprites));
    }
    s.Writes({{DrawReg::FRAME, Frame(0x40, 10, GSPsm::C_32)}});
    s.Append(Primitives(kSprite, {{Px(600), Px(40)}, {Px(608), Px(48)}}));
    driver.Send(s);
    hw().FlushPending(GSFlushReason::CONTEXTCHANGE);
    // One device draw per run of pages, and the plain draw.
    EXPECT_EQ(device.hw_draw_scissors.size(), change ? 3u : 2u);
  }
}
