// Untextured draws on the hardware renderer over the processor's Vulkan driver: local memory and
// the picture equal the software renderer's, exactly where both follow the same integer rules
// and within one step per channel where the device interpolates (Gouraud shading, fog).
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kPixelsZbp = 0x100;

enum Prim : uint32_t
{
  kPoint = 0,
  kLineStrip = 2,
  kTriangle = 3,
  kTriangleStrip = 4,
  kTriangleFan = 5,
  kGouraud = 1 << 3,
  kFogged = 1 << 5,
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
  bool linear = false;
  uint32_t minu = 0, maxu = 0, minv = 0, maxv = 0; // region wrap bounds
  uint32_t mip_k = 0;                               // fixed level in sixteenths; non-zero adds level 1
  uint8_t alpha = 0;                                // non-zero: the alpha of every C32 texel
};
constexpr uint32_t kTbp = 0x2800, kTbp1 = 0x2C00, kCbp = 0x3000, kTexLog = 6, kTexSize = 1 << kTexLog;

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
  // A second draw after the first, with its own vertices (depth and target growth scenes).
  std::vector<V> second;
  // Non-zero: the scissor of the second draw; the change ends the first draw before it.
  uint64_t second_scissor = 0;
  Texture texture{};
  int32_t sub = 0; // sixteenths of a pixel added to every vertex's x and y
  uint32_t scanmsk = 0; // 2 skips even lines, 3 odd ones
};

constexpr uint64_t ZTest(uint32_t ztst)
{
  return uint64_t{1} << 16 | uint64_t{ztst} << 17;
}

void AppendDraw(GifStream& s, uint32_t prim, const std::vector<V>& vertices, uint32_t offset, int32_t sub)
{
  std::vector<std::pair<uint8_t, uint64_t>> writes = {{kPrim, prim}};
  for (const V& v : vertices)
  {
    writes.push_back({kRgbaq, v.rgba | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32});
    if (prim & kTextured)
      writes.push_back({kUv, static_cast<uint64_t>(v.u * 16) | static_cast<uint64_t>(v.v * 16) << 16});
    if (prim & kFogged)
      writes.push_back({kFog, uint64_t{v.fog} << 56});
    const uint64_t x = static_cast<uint64_t>((v.x + offset) * 16 + sub) & 0xFFFF;
    const uint64_t y = static_cast<uint64_t>((v.y + offset) * 16 + sub) & 0xFFFF;
    writes.push_back({kXyz2, x | y << 16 | uint64_t{v.z} << 32});
  }
  s.Writes(writes);
}

// Bytes of a w x h image in `psm`, palette indices included.
size_t ImageBytes(uint32_t psm, uint32_t w, uint32_t h)
{
  const size_t pixels = size_t{w} * h;
  return psm == GSPsm::P_8 ? pixels : psm == GSPsm::P_4 ? pixels / 2 : pixels * BytesPerPixel(psm);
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
    AppendUpload(field, kPixelsZbp * 32, kBw, c.zpsm, 0, 0, kWidth, kHeight, depth);
  }
  const uint64_t zbuf = kPixelsZbp | uint64_t{c.zpsm & 0xF} << 24 | (c.test == 0 ? uint64_t{1} << 32 : 0);
  field.Writes({{kFrame1, Frame(0, kBw, c.frame_psm, c.fbmsk)},
                {kZbuf1, zbuf},
                {kScissor1, c.scissor != 0 ? c.scissor : Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, uint64_t{c.offset * 16} | uint64_t{c.offset * 16} << 32},
                {kTest1, c.test},
                {kFogcol, 0x204060},
                {kDimx, 0x1357'0246'3175'2064},
                {kDthe, c.dither ? 1u : 0u},
                {kScanmsk, c.scanmsk}});
  if (c.prim & kTextured)
  {
    const Texture& t = c.texture;
    std::vector<uint8_t> texels = RandomBytes(ImageBytes(t.psm, kTexSize, kTexSize), 23);
    for (size_t i = 3; t.alpha != 0 && i < texels.size(); i += 4)
      texels[i] = t.alpha;
    AppendUpload(field, kTbp, 1, t.psm, 0, 0, kTexSize, kTexSize, texels);
    const bool indexed = t.psm == GSPsm::P_8 || t.psm == GSPsm::P_4;
    if (indexed)
      AppendUpload(field, kCbp, 1, GSPsm::C_32, 0, 0, 16, 16, RandomBytes(16 * 16 * 4, 29));
    uint64_t tex1 = uint64_t{t.linear} << 5 | uint64_t{t.linear} << 6;
    if (t.mip_k != 0)
    {
      // A half-size level 1 of its own texels, at a fixed level of detail.
      AppendUpload(field, kTbp1, 1, t.psm, 0, 0, kTexSize / 2, kTexSize / 2,
                   RandomBytes(ImageBytes(t.psm, kTexSize / 2, kTexSize / 2), 31));
      field.Writes({{kMiptbp1_1, uint64_t{kTbp1} | uint64_t{1} << 14}});
      tex1 = 1 | uint64_t{1} << 2 | uint64_t{t.linear} << 5 | uint64_t{t.linear ? 4u : 2u} << 6 |
             uint64_t{t.mip_k} << 32;
    }
    field.Writes({{kTex0_1, uint64_t{kTbp} | uint64_t{1} << 14 | uint64_t{t.psm} << 20 | uint64_t{kTexLog} << 26 |
                              uint64_t{kTexLog} << 30 | uint64_t{t.tcc} << 34 | uint64_t{t.tfx} << 35 |
                              (indexed ? uint64_t{kCbp} << 37 | uint64_t{1} << 61 : 0)},
                  {kTex1_1, tex1},
                  {kClamp1, t.wms | t.wmt << 2 | uint64_t{t.minu} << 4 | uint64_t{t.maxu} << 14 |
                              uint64_t{t.minv} << 24 | uint64_t{t.maxv} << 34}});
  }
  AppendDraw(field, c.prim, c.vertices, c.offset, c.sub);
  if (c.second_scissor != 0)
    field.Writes({{kScissor1, c.second_scissor}});
  if (!c.second.empty())
    AppendDraw(field, c.prim, c.second, c.offset, c.sub);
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
    // Masks splitting channels: the shader keeps the masked bits of each pixel.
    {"partial frame mask", GSPsm::C_32, kSprite, {{8, 8, 0x5AC3A596}, {200, 100, 0x5AC3A596}}, 0, 0, 0, 0xF00FF03C},
    {"partial frame mask on a 24-bit frame", GSPsm::C_24, kSprite, {{8, 8, 0x80C3A596}, {200, 100, 0x80C3A596}}, 0,
     0, 0, 0x00F00F81},
    {"partial frame mask on a 16-bit frame", GSPsm::C_16, kSprite, {{8, 8, 0x80F0A828}, {200, 100, 0x80F0A828}}, 0,
     0, 0, 0x80C03818},
    {"partial frame mask over overlapping triangles", GSPsm::C_32, kTriangleStrip,
     {{10, 10, 0x80102030}, {10, 150, 0x80A0B0C0}, {200, 20, 0x80FF8010}, {60, 190, 0x80001080},
      {260, 30, 0x80808080}},
     0, 0, 0, 0x0F0F0FF0},
    {"offset sprite", GSPsm::C_32, kSprite, {{30, 40, 0x80102030}, {90, 100, 0x80102030}}, 0, 0, 0, 0, 0, 2048},
    {"dithered Gouraud sprite on a 16-bit frame", GSPsm::C_16, kSprite | kGouraud,
     {{16, 16, 0x80808080}, {300, 200, 0x80838587}}, 0, 0, 0, 0, 0, 0, true},
    {"fogged triangle", GSPsm::C_32, kTriangle | kGouraud | kFogged,
     {{10, 10, 0x80FFFFFF, 0, 0}, {300, 20, 0x80FFFFFF, 0, 0x80}, {101, 200, 0x80FFFFFF, 0, 0xFF}}, 1},
    {"fogged dithered sprite on a 16-bit frame", GSPsm::C_16, kSprite | kFogged,
     {{16, 16, 0x80C08040, 0, 0x40}, {300, 200, 0x80C08040, 0, 0x40}}, 0, 0, 0, 0, 0, 0, true},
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
    // Nothing of the texture reaches the frame: it is not sampled at all.
    {"C32 MODULATE by black, no texture alpha", GSPsm::C_32, {GSPsm::C_32, 0, 1, 1, false}, 0x40000000, 64, 64},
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

// Where coverage is decided at its edges: points and lines ending on the draw's far column and
// row, a scissor cutting a sprite, and triangles whose edges pass exactly through pixel centres.
std::vector<Scene> CoverageEdgeScenes()
{
  std::vector<Scene> scenes = {
    {"points up to the far column and row", GSPsm::C_32, kPoint,
     {{10, 10, 0x80FF0000}, {100, 50, 0x8000FF00}, {200, 120, 0x800000FF}, {200, 10, 0x80FFFFFF}, {10, 120, 0x80808080}}},
    {"line strip", GSPsm::C_32, kLineStrip,
     {{10, 10, 0x80FF0000}, {200, 10, 0x80FF0000}, {200, 120, 0x80FF0000}, {30, 90, 0x80FF0000}}},
    {"scissored sprite", GSPsm::C_32, kSprite, {{17, 9, 0xFF3080C0}, {211, 130, 0xFF3080C0}}, 0, 0, 0, 0,
     Scissor(50, 150, 40, 120)},
    {"scissored triangle", GSPsm::C_32, kTriangle, {{20, 10, 0x80102030}, {300, 40, 0x80405060}, {90, 200, 0x80C0B0A0}},
     0, 0, 0, 0, Scissor(33, 170, 25, 100)},
    {"quad of two triangles on pixel centres", GSPsm::C_32, kTriangleStrip,
     {{10, 10, 0x80FF0000}, {10, 100, 0x8000FF00}, {110, 10, 0x800000FF}, {110, 100, 0x80FFFF00}}},
    {"fan with shared sloped edges", GSPsm::C_32, kTriangleFan,
     {{100, 100, 0x80203040}, {20, 20, 0x80506070}, {180, 40, 0x80A0B0C0}, {200, 180, 0x80112233},
      {40, 200, 0x80445566}, {20, 20, 0x80778899}}},
    {"triangles with edges of slope one third through pixel centres", GSPsm::C_32, kTriangle,
     {{10, 10, 0x80FF0000}, {100, 40, 0x80FF0000}, {10, 70, 0x80FF0000}, {100, 40, 0x8000FF00}, {10, 70, 0x8000FF00},
      {100, 100, 0x8000FF00}, {130, 10, 0x800000FF}, {160, 100, 0x800000FF}, {100, 100, 0x800000FF},
      {130, 10, 0x80FFFF00}, {160, 100, 0x80FFFF00}, {190, 10, 0x80FFFF00}}},
    {"thin triangles", GSPsm::C_32, kTriangle,
     {{10, 10, 0x80FF0000}, {300, 11, 0x80FF0000}, {10, 12, 0x80FF0000}, {50, 30, 0x8000FF00}, {51, 200, 0x8000FF00},
      {52, 30, 0x8000FF00}}},
  };
  // Positions a sixteenth of a pixel past whole pixels: the far column and row are still written.
  for (Scene s : std::vector<Scene>(scenes.begin(), scenes.begin() + 2))
  {
    s.name += ", a sixteenth past whole pixels";
    s.sub = 1;
    scenes.push_back(s);
  }
  Scene fractional{"triangle a sixteenth past whole pixels", GSPsm::C_32, kTriangle,
                   {{20, 10, 0x80102030}, {300, 40, 0x80405060}, {90, 200, 0x80C0B0A0}}};
  fractional.sub = 1;
  scenes.push_back(fractional);
  Scene half = fractional;
  half.name = "triangle half a pixel past whole pixels";
  half.sub = 8;
  scenes.push_back(half);
  return scenes;
}

// Textured sprites stretched or shrunk by powers of two, so that texel edges fall exactly on pixel
// centres, with point sampling, mapped forwards and backwards: such a pixel takes the texel after
// the edge. Stretches by other factors are left out: the software renderer steps U with a
// gradient truncated per group of vector lanes (four or eight pixels, by the vector level) and
// adds V up row by row in floating point, so which texel it gives at an exact edge there depends
// on its vector level and rounding, not on a rule the device could follow.
std::vector<Scene> TexelTieScenes()
{
  struct Stretch
  {
    const char* name;
    int32_t w, h;
    uint32_t wms;
  };
  static constexpr Stretch kStretches[] = {
    {"stretched twice", 128, 128, 1},   {"stretched four times, repeating", 256, 256, 0},
    {"shrunk to half", 32, 32, 1},      {"shrunk to a quarter, repeating", 16, 16, 0},
    {"stretched twice along rows only", 128, 64, 1},
  };
  std::vector<Scene> scenes;
  for (const Stretch& st : kStretches)
  {
    Scene s{st.name, GSPsm::C_32, kSprite | kTextured | kUvForm,
            {{30, 20, 0x80808080, 0, 0xFF, 0, 0}, {30 + st.w, 20 + st.h, 0x80808080, 0, 0xFF, 64, 64}}};
    s.texture = {GSPsm::C_32, 1, st.wms, st.wms};
    scenes.push_back(s);
    Scene mirrored = s;
    mirrored.name += ", mapped backwards";
    std::swap(mirrored.vertices[0].u, mirrored.vertices[1].u);
    std::swap(mirrored.vertices[0].v, mirrored.vertices[1].v);
    scenes.push_back(mirrored);
  }
  return scenes;
}

// Textured sprites sampled other ways: bilinear filtering, palettes of 256 and 16 entries and the
// region wrap modes.
std::vector<Scene> SamplingScenes()
{
  struct Case
  {
    const char* name;
    Texture texture;
    int32_t w, h;   // pixels the 64 x 64 texels (or 100 x 80 with a wrap) are drawn over
    int32_t u1, v1; // texel coordinate at the far corner
    int tolerance;
  };
  const Case cases[] = {
    // An odd number of pixels puts no texel or weight edge exactly on a pixel centre.
    {"bilinear, stretched", {.psm = GSPsm::C_32, .tfx = 1, .linear = true}, 99, 91, 64, 64, 0},
    {"bilinear, stretched twice", {.psm = GSPsm::C_32, .tfx = 1, .linear = true}, 128, 128, 64, 64, 0},
    {"bilinear, shrunk, MODULATE", {.psm = GSPsm::C_32, .tfx = 0, .linear = true}, 41, 37, 64, 64, 0},
    {"bilinear, T8 palette, region repeat",
     {.psm = GSPsm::P_8, .tfx = 1, .wms = 3, .wmt = 3, .linear = true, .minu = 15, .maxu = 32, .minv = 15, .maxv = 0},
     101, 83, 100, 80, 0},
    {"T8 palette", {.psm = GSPsm::P_8, .tfx = 1}, 64, 64, 64, 64, 0},
    {"T4 palette", {.psm = GSPsm::P_4, .tfx = 1}, 64, 64, 64, 64, 0},
    {"T8 palette, MODULATE", {.psm = GSPsm::P_8, .tfx = 0}, 64, 64, 64, 64, 0},
    {"region clamp", {.psm = GSPsm::C_32, .tfx = 1, .wms = 2, .wmt = 2, .minu = 5, .maxu = 40, .minv = 9, .maxv = 30},
     100, 80, 100, 80, 0},
    {"region repeat", {.psm = GSPsm::C_32, .tfx = 1, .wms = 3, .wmt = 3, .minu = 7, .maxu = 16, .minv = 3, .maxv = 32},
     100, 80, 100, 80, 0},
    {"region repeat, T8", {.psm = GSPsm::P_8, .tfx = 1, .wms = 3, .wmt = 3, .minu = 15, .maxu = 32, .minv = 15, .maxv = 0},
     100, 80, 100, 80, 0},
  };
  std::vector<Scene> scenes;
  for (const Case& c : cases)
  {
    Scene s{c.name, GSPsm::C_32, kSprite | kTextured | kUvForm,
            {{30, 20, 0x80808080, 0, 0xFF, 0, 0}, {30 + c.w, 20 + c.h, 0x80808080, 0, 0xFF, c.u1, c.v1}},
            c.tolerance};
    s.texture = c.texture;
    scenes.push_back(s);
  }
  return scenes;
}

// Mip levels chosen by a fixed level of detail: the second level only, point sampled and
// bilinear.
std::vector<Scene> MipScenes()
{
  std::vector<Scene> scenes;
  for (const bool linear : {false, true})
  {
    Scene s{linear ? "second mip level, bilinear" : "second mip level", GSPsm::C_32, kSprite | kTextured | kUvForm,
            {{30, 20, 0x80808080, 0, 0xFF, 0, 0}, {93, 85, 0x80808080, 0, 0xFF, 64, 64}}};
    s.texture = {.psm = GSPsm::C_32, .tfx = 1, .linear = linear, .mip_k = 16};
    scenes.push_back(s);
  }
  return scenes;
}

// Alpha tests that the texture's alpha (all 0x80) decides the same way for every pixel: they
// become write masks, and the draws are drawn without an alpha test.
std::vector<Scene> DecidedAlphaTestScenes()
{
  struct Case
  {
    const char* name;
    uint32_t atst, aref, afail;
  };
  static constexpr Case kCases[] = {
    {"GEQUAL 0x80 passes", 5, 0x80, 0},
    {"GREATER 0x80 fails, frame kept", 6, 0x80, 0},
    {"LESS 0x40 fails, frame written", 2, 0x40, 1},
  };
  std::vector<Scene> scenes;
  for (const Case& c : kCases)
  {
    Scene s{c.name, GSPsm::C_32, kSprite | kTextured | kUvForm,
            {{30, 20, 0x80808080, 0, 0xFF, 0, 0}, {94, 84, 0x80808080, 0, 0xFF, 64, 64}}};
    s.texture = {.psm = GSPsm::C_32, .tfx = 1, .alpha = 0x80};
    s.test = 1 | uint64_t{c.atst} << 1 | uint64_t{c.aref} << 4 | uint64_t{c.afail} << 12;
    scenes.push_back(s);
  }
  return scenes;
}

// A first draw near the top, scissored to the top rows, makes a frame target only a few page rows
// tall; a second draw further down grows it. The rows between the two draws, never drawn, must
// still show the background that local memory holds.
std::vector<Scene> TargetGrowthScenes()
{
  struct Case
  {
    const char* name;
    uint32_t frame_psm;
    uint32_t prim;
    std::vector<V> first, second;
  };
  const Case cases[] = {
    {"sprite far below a sprite", GSPsm::C_32, kSprite,
     {{17, 9, 0x80FF0000}, {211, 30, 0x80FF0000}}, {{40, 150, 0x8000FF00}, {300, 200, 0x8000FF00}}},
    {"sprite just below a sprite filling the top page row", GSPsm::C_32, kSprite,
     {{0, 0, 0x80FF0000}, {640, 32, 0x80FF0000}}, {{100, 40, 0x8000FF00}, {200, 60, 0x8000FF00}}},
    {"sprite far below a sprite on a 16-bit frame", GSPsm::C_16, kSprite,
     {{17, 9, 0x80F8A818}, {211, 30, 0x80F8A818}}, {{40, 150, 0x80183098}, {300, 200, 0x80183098}}},
    {"triangle far below a triangle", GSPsm::C_32, kTriangle,
     {{20, 4, 0x80102030}, {300, 10, 0x80405060}, {90, 28, 0x80C0B0A0}},
     {{20, 130, 0x80A0B0C0}, {300, 150, 0x80405060}, {90, 210, 0x80102030}}},
  };
  std::vector<Scene> scenes;
  for (const Case& c : cases)
  {
    Scene s{c.name, c.frame_psm, c.prim, c.first};
    s.scissor = Scissor(0, kWidth - 1, 0, 63);
    s.second = c.second;
    s.second_scissor = Scissor(0, kWidth - 1, 0, kHeight - 1);
    scenes.push_back(s);
  }
  return scenes;
}

class DrawPixelsVK : public RendererDifferentialTest
{
protected:
  // Runs every scene on both renderers, each within its own tolerance.
  void ExpectScenesMatch(const std::vector<Scene>& scenes)
  {
    for (const Scene& c : scenes)
    {
      SCOPED_TRACE(c.name);
      ExpectSameOutcome(SceneRun(c), c.tolerance);
    }
  }
};

} // namespace

TEST_F(DrawPixelsVK, UntexturedDrawsMatchTheSoftwareRenderer)
{
  ExpectScenesMatch(Scenes());
}

TEST_F(DrawPixelsVK, DepthTestsAndWritesMatchTheSoftwareRenderer)
{
  ExpectScenesMatch(DepthScenes());
}

TEST_F(DrawPixelsVK, PointSampledTexturedSpritesMatchTheSoftwareRenderer)
{
  ExpectScenesMatch(TexturedScenes());
}

TEST_F(DrawPixelsVK, CoverageAtEdgesMatchesTheSoftwareRenderer)
{
  ExpectScenesMatch(CoverageEdgeScenes());
}

TEST_F(DrawPixelsVK, TexelEdgesOnPixelCentresMatchTheSoftwareRenderer)
{
  ExpectScenesMatch(TexelTieScenes());
}

TEST_F(DrawPixelsVK, FilteredIndexedAndRegionSamplingMatchesTheSoftwareRenderer)
{
  ExpectScenesMatch(SamplingScenes());
}

TEST_F(DrawPixelsVK, MipLevelsMatchTheSoftwareRenderer)
{
  options.hw_mipmap = true;
  ExpectScenesMatch(MipScenes());
}

TEST_F(DrawPixelsVK, AlphaTestsTheTextureDecidesMatchTheSoftwareRenderer)
{
  ExpectScenesMatch(DecidedAlphaTestScenes());
}

TEST_F(DrawPixelsVK, TargetGrownBelowEarlierDrawsKeepsTheBackgroundBetweenThem)
{
  ExpectScenesMatch(TargetGrowthScenes());
}

// Fog interpolated across Gouraud triangles on 16-bit frames, with and without dithering: the
// device interpolates colour and fog in floating point, so a pixel may land one step of the
// eight-bit colour away, which the frame's five bits per channel show as one step of eight.
TEST_F(DrawPixelsVK, GouraudFogOn16BitFramesMatchesTheSoftwareRendererWithinOneStep)
{
  for (const bool dither : {false, true})
  {
    Scene s{dither ? "fogged Gouraud triangle on a dithered 16-bit frame" : "fogged Gouraud triangle on a 16-bit frame",
            GSPsm::C_16, kTriangle | kGouraud | kFogged,
            {{10, 10, 0x80F08020, 0, 0}, {300, 20, 0x8020F080, 0, 0x80}, {101, 200, 0x808020F0, 0, 0xFF}}, 8};
    s.dither = dither;
    SCOPED_TRACE(s.name);
    ExpectSameOutcome(SceneRun(s), s.tolerance, true);
  }
}

// Two sprites in one draw with ST coordinates, one at Q 1 and one at Q 0.5, so the draw's level of
// detail spans levels 0 and 1: each sprite takes its own level, point sampled, one texel a pixel,
// exactly with the nearest level and within one step where levels are mixed.
TEST_F(DrawPixelsVK, MipLevelsChosenByQWithinOneDrawMatchTheSoftwareRenderer)
{
  options.hw_mipmap = true;
  constexpr uint8_t kSt = 0x02;
  for (const uint32_t mmin : {2u, 3u})
  {
    SCOPED_TRACE(mmin == 2 ? "nearest level" : "levels mixed");
    RendererRun run;
    run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
    GifStream field;
    AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 4, 11));
    AppendUpload(field, kTbp, 1, GSPsm::C_32, 0, 0, kTexSize, kTexSize, RandomBytes(kTexSize * kTexSize * 4, 23));
    AppendUpload(field, kTbp1, 1, GSPsm::C_32, 0, 0, kTexSize / 2, kTexSize / 2,
                 RandomBytes(kTexSize * kTexSize, 31));
    field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                  {kZbuf1, kPixelsZbp | uint64_t{1} << 32},
                  {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                  {kTest1, 0},
                  {kMiptbp1_1, uint64_t{kTbp1} | uint64_t{1} << 14},
                  {kTex0_1, uint64_t{kTbp} | uint64_t{1} << 14 | uint64_t{kTexLog} << 26 | uint64_t{kTexLog} << 30 |
                              uint64_t{1} << 34 | uint64_t{1} << 35},
                  // One further level, chosen from Q: LCM 0, K 0, L 0.
                  {kTex1_1, uint64_t{1} << 2 | uint64_t{mmin} << 6},
                  {kClamp1, 1 | 1 << 2}});
    std::vector<std::pair<uint8_t, uint64_t>> writes = {{kPrim, kSprite | kTextured}};
    struct Corner
    {
      int32_t x, y;
      float s, q;
    };
    const Corner corners[] = {{30, 20, 0.0f, 1.0f}, {94, 84, 1.0f, 1.0f}, {120, 20, 0.0f, 0.5f}, {152, 52, 0.5f, 0.5f}};
    for (const Corner& c : corners)
    {
      writes.push_back({kSt, uint64_t{std::bit_cast<uint32_t>(c.s)} | uint64_t{std::bit_cast<uint32_t>(c.s)} << 32});
      writes.push_back({kRgbaq, 0x80808080u | uint64_t{std::bit_cast<uint32_t>(c.q)} << 32});
      writes.push_back({kXyz2, static_cast<uint64_t>(c.x * 16) | static_cast<uint64_t>(c.y * 16) << 16});
    }
    field.Writes(writes);
    run.fields = {field};
    // Mixed levels are the device sampler's, whose level of detail at exactly 1 may lean a
    // hundredth towards level 0: one step per channel.
    ExpectSameOutcome(run, mmin == 2 ? 0 : 1);
  }
}

// The scan mask leaves every other line of the frame as it was.
TEST_F(DrawPixelsVK, ScanMaskedDrawsSkipTheirLinesAsOnTheSoftwareRenderer)
{
  for (const uint32_t msk : {2u, 3u})
  {
    Scene s{msk == 2 ? "even lines skipped" : "odd lines skipped", GSPsm::C_32, kTriangle | kGouraud,
            {{20, 10, 0x80FF0000}, {300, 40, 0x8000FF00}, {90, 200, 0x800000FF}}, 1};
    s.scanmsk = msk;
    SCOPED_TRACE(s.name);
    ExpectSameOutcome(SceneRun(s), s.tolerance);
  }
}
