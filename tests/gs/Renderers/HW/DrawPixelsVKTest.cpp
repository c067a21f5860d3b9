// Untextured draws on the hardware renderer over the processor's Vulkan driver: local memory and
// the picture equal the software renderer's, exactly where both follow the same integer rules
// and within one step per channel where the device interpolates (Gouraud shading, fog).
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>

namespace {

constexpr uint8_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08, kTex1_1 = 0x14, kXyoffset1 = 0x18, kFogcol = 0x3D, kScissor1 = 0x40,
                  kDimx = 0x44, kDthe = 0x45, kTest1 = 0x47, kFrame1 = 0x4C, kZbuf1 = 0x4E, kFog = 0x0A;
constexpr uint32_t kWidth = 640, kHeight = 224, kBw = 10, kZbp = 0x100;

enum Prim : uint32_t
{
  kPoint = 0,
  kLineStrip = 2,
  kTriangle = 3,
  kTriangleStrip = 4,
  kTriangleFan = 5,
  kSprite = 6,
  kGouraud = 1 << 3,
  kFogged = 1 << 5,
  kTextured = 1 << 4,
  kUvForm = 1 << 8,
};

struct V
{
  int32_t x, y; // pixels
  uint32_t rgba;
  uint32_t z = 0;
  uint8_t fog = 0xFF;
  int32_t u = 0, v = 0; // texels
};

// A texture of random texels at block 0x2800.
struct Texture
{
  uint32_t psm = 0;
  uint32_t tfx = 0; // 0 MODULATE, 1 DECAL, 2 HIGHLIGHT, 3 HIGHLIGHT2
  uint32_t wms = 1, wmt = 1;
  bool tcc = true;
};
constexpr uint32_t kTbp = 0x2800, kTexLog = 6, kTexSize = 1 << kTexLog;

struct Scene
{
  std::string name;
  uint32_t frame_psm;
  uint32_t prim;
  std::vector<V> vertices;
  int tolerance = 0;
  uint64_t test = 0;     // TEST_1; zero leaves depth testing off
  uint32_t zpsm = 0;     // ZBUF format when depth is tested
  uint32_t fbmsk = 0;
  uint64_t scissor = 0;  // zero: the whole frame
  uint32_t offset = 0;   // XYOFFSET in whole pixels on both axes
  bool dither = false;
  // A second draw after the first, with its own vertices (depth scenes).
  std::vector<V> second;
  Texture texture{};
};

constexpr uint64_t ZTest(uint32_t ztst)
{
  return uint64_t{1} << 16 | uint64_t{ztst} << 17;
}

void AppendDraw(GifStream& s, uint32_t prim, const std::vector<V>& vertices, uint32_t offset)
{
  std::vector<std::pair<uint8_t, uint64_t>> writes = {{kPrim, prim}};
  for (const V& v : vertices)
  {
    writes.push_back({kRgbaq, v.rgba | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32});
    if (prim & kTextured)
      writes.push_back({kUv, static_cast<uint64_t>(v.u * 16) | static_cast<uint64_t>(v.v * 16) << 16});
    if (prim & kFogged)
      writes.push_back({kFog, uint64_t{v.fog} << 56});
    const uint64_t x = static_cast<uint64_t>((v.x + offset) * 16) & 0xFFFF;
    const uint64_t y = static_cast<uint64_t>((v.y + offset) * 16) & 0xFFFF;
    writes.push_back({kXyz2, x | y << 16 | uint64_t{v.z} << 32});
  }
  s.Writes(writes);
}

uint32_t BytesPerPixel(uint32_t psm)
{
  return psm == GSPsm::C_32 ? 4 : psm == GSPsm::C_24 ? 3 : 2;
}

RendererRun SceneRun(const Scene& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, c.frame_psm, kHeight);

  GifStream field;
  AppendUpload(field, 0, kBw, c.frame_psm, 0, 0, kWidth, kHeight,
               RandomBytes(size_t{kWidth} * kHeight * BytesPerPixel(c.frame_psm), 11));
  if (c.test != 0)
  {
    const uint32_t zbytes = c.zpsm == GSPsm::Z_16 || c.zpsm == GSPsm::Z_16S ? 2 : c.zpsm == GSPsm::Z_24 ? 3 : 4;
    // The background depth fits 24 bits, which the device's float depth holds exactly.
    std::vector<uint8_t> depth(size_t{kWidth} * kHeight * zbytes, 0x10);
    for (size_t i = 3; zbytes == 4 && i < depth.size(); i += 4)
      depth[i] = 0;
    AppendUpload(field, kZbp * 32, kBw, c.zpsm, 0, 0, kWidth, kHeight, depth);
  }
  const uint64_t zbuf = kZbp | uint64_t{c.zpsm & 0xF} << 24 | (c.test == 0 ? uint64_t{1} << 32 : 0);
  field.Writes({{kFrame1, Frame(0, kBw, c.frame_psm, c.fbmsk)},
                {kZbuf1, zbuf},
                {kScissor1, c.scissor != 0 ? c.scissor : Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, uint64_t{c.offset * 16} | uint64_t{c.offset * 16} << 32},
                {kTest1, c.test},
                {kFogcol, 0x204060},
                {kDimx, 0x1357'0246'3175'2064},
                {kDthe, c.dither ? 1u : 0u}});
  if (c.prim & kTextured)
  {
    const Texture& t = c.texture;
    AppendUpload(field, kTbp, 1, t.psm, 0, 0, kTexSize, kTexSize,
                 RandomBytes(size_t{kTexSize} * kTexSize * BytesPerPixel(t.psm), 23));
    field.Writes({{kTex0_1, uint64_t{kTbp} | uint64_t{1} << 14 | uint64_t{t.psm} << 20 | uint64_t{kTexLog} << 26 |
                              uint64_t{kTexLog} << 30 | uint64_t{t.tcc} << 34 | uint64_t{t.tfx} << 35},
                  {kTex1_1, 0},
                  {kClamp1, t.wms | t.wmt << 2}});
  }
  AppendDraw(field, c.prim, c.vertices, c.offset);
  if (!c.second.empty())
    AppendDraw(field, c.prim, c.second, c.offset);
  run.fields = {field};
  return run;
}

const std::vector<Scene>& Scenes()
{
  static const std::vector<Scene> scenes = {
    {"flat sprite", GSPsm::C_32, kSprite, {{17, 9, 0xFF3080C0}, {211, 130, 0xFF3080C0}}},
    {"flat triangle", GSPsm::C_32, kTriangle, {{20, 10, 0x80102030}, {300, 40, 0x80405060}, {90, 200, 0x80C0B0A0}}},
    {"Gouraud triangle", GSPsm::C_32, kTriangle | kGouraud,
     {{20, 10, 0x80FF0000}, {300, 40, 0x8000FF00}, {90, 200, 0x800000FF}}, 1},
    {"Gouraud triangle strip", GSPsm::C_32, kTriangleStrip | kGouraud,
     {{10, 10, 0x40102030}, {10, 100, 0x40A0B0C0}, {120, 20, 0x40FF8010}, {140, 150, 0x40001080},
      {260, 30, 0x40808080}},
     1},
    {"flat triangle fan", GSPsm::C_32, kTriangleFan,
     {{150, 100, 0x80203040}, {50, 20, 0x80506070}, {250, 30, 0x80A0B0C0}, {260, 190, 0x80112233}}},
    {"sprite on a 24-bit frame", GSPsm::C_24, kSprite, {{40, 30, 0x805A6B7C}, {400, 200, 0x805A6B7C}}},
    {"sprite on a 16-bit frame", GSPsm::C_16, kSprite, {{40, 30, 0x80F8A818}, {400, 200, 0x80F8A818}}},
    {"whole-channel frame mask", GSPsm::C_32, kSprite, {{8, 8, 0x80FFFFFF}, {200, 100, 0x80FFFFFF}}, 0, 0, 0,
     0xFF00FF00},
    {"offset sprite", GSPsm::C_32, kSprite, {{30, 40, 0x80102030}, {90, 100, 0x80102030}}, 0, 0, 0, 0, 0, 2048},
    {"dithered Gouraud sprite on a 16-bit frame", GSPsm::C_16, kSprite | kGouraud,
     {{16, 16, 0x80808080}, {300, 200, 0x80838587}}, 0, 0, 0, 0, 0, 0, true},
    {"fogged triangle", GSPsm::C_32, kTriangle | kGouraud | kFogged,
     {{10, 10, 0x80FFFFFF, 0, 0}, {300, 20, 0x80FFFFFF, 0, 0x80}, {101, 200, 0x80FFFFFF, 0, 0xFF}}, 1},
  };
  return scenes;
}

// Each depth format and test: a far sprite, then a near one half over it.
std::vector<Scene> DepthScenes()
{
  std::vector<Scene> scenes;
  static const char* const kNames[] = {"Z32", "Z24", "Z16"};
  const uint32_t formats[] = {GSPsm::Z_32, GSPsm::Z_24, GSPsm::Z_16};
  static const char* const kTests[] = {"ALWAYS", "GEQUAL", "GREATER"};
  for (int f = 0; f < 3; f++)
  {
    for (uint32_t t = 1; t <= 3; t++)
    {
      Scene s{std::string("depth ") + kNames[f] + " " + kTests[t - 1], GSPsm::C_32, kSprite, {{20, 20, 0x80FF0000, 0x4000}, {200, 150, 0x80FF0000, 0x4000}}};
      s.test = ZTest(t);
      s.zpsm = formats[f];
      s.second = {{100, 80, 0x8000FF00, 0x4000}, {300, 200, 0x8000FF00, 0x4000}};
      scenes.push_back(s);
      Scene nearer = s;
      nearer.second = {{100, 80, 0x800000FF, 0x5000}, {300, 200, 0x800000FF, 0x5000}};
      scenes.push_back(nearer);
    }
  }
  return scenes;
}

// Point-sampled textured sprites in UV form, one texel per pixel or repeated.
std::vector<Scene> TexturedScenes()
{
  struct Case
  {
    const char* name;
    uint32_t frame_psm;
    Texture texture;
    uint32_t rgba;
    int32_t u1, v1; // texel coordinate at the far corner, and the sprite's size: one texel a pixel
  };
  static constexpr Case kCases[] = {
    {"C32 DECAL", GSPsm::C_32, {GSPsm::C_32, 1}, 0x80808080, 64, 64},
    {"C32 MODULATE neutral", GSPsm::C_32, {GSPsm::C_32, 0}, 0x80808080, 64, 64},
    {"C32 MODULATE", GSPsm::C_32, {GSPsm::C_32, 0}, 0x80406080, 64, 64},
    {"C32 HIGHLIGHT", GSPsm::C_32, {GSPsm::C_32, 2}, 0x40203010, 64, 64},
    {"C32 HIGHLIGHT2", GSPsm::C_32, {GSPsm::C_32, 3}, 0x40203010, 64, 64},
    {"C24 DECAL", GSPsm::C_32, {GSPsm::C_24, 1}, 0x80808080, 64, 64},
    {"C16 DECAL", GSPsm::C_32, {GSPsm::C_16, 1}, 0x80808080, 64, 64},
    {"C32 DECAL, no texture alpha", GSPsm::C_32, {GSPsm::C_32, 1, 1, 1, false}, 0x80808080, 64, 64},
    {"C32 REPEAT", GSPsm::C_32, {GSPsm::C_32, 1, 0, 0}, 0x80808080, 100, 80},
    {"C32 CLAMP", GSPsm::C_32, {GSPsm::C_32, 1, 1, 1}, 0x80808080, 100, 80},
    {"C32 on a 16-bit frame", GSPsm::C_16, {GSPsm::C_32, 1}, 0x80808080, 64, 64},
  };
  std::vector<Scene> scenes;
  for (const Case& c : kCases)
  {
    Scene s{c.name, c.frame_psm, kSprite | kTextured | kUvForm,
            {{30, 20, c.rgba, 0, 0xFF, 0, 0}, {30 + c.u1, 20 + c.v1, c.rgba, 0, 0xFF, c.u1, c.v1}}};
    s.texture = c.texture;
    scenes.push_back(s);
  }
  return scenes;
}

class DrawPixelsVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(DrawPixelsVK, UntexturedDrawsMatchTheSoftwareRenderer)
{
  for (const Scene& c : Scenes())
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(SceneRun(c), c.tolerance);
  }
}

TEST_F(DrawPixelsVK, DepthTestsAndWritesMatchTheSoftwareRenderer)
{
  for (const Scene& c : DepthScenes())
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(SceneRun(c), c.tolerance);
  }
}

TEST_F(DrawPixelsVK, PointSampledTexturedSpritesMatchTheSoftwareRenderer)
{
  for (const Scene& c : TexturedScenes())
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(SceneRun(c), c.tolerance);
  }
}
