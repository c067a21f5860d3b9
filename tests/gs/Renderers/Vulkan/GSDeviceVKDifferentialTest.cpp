// Hand-built hardware draws against the software renderer's portable pipeline, case tables by
// rule family: primitives and textures, alpha tests, blends, destination alpha and frame formats.
#include "gs/Renderers/Vulkan/DifferentialDraw.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <string>
#include <vector>

namespace {

using namespace hwdraw;

std::vector<GSDrawCase> PrimitiveCases()
{
  const Rgba colour = {0x30, 0x90, 0xF0, 0x60};
  const Rgba last = {0x11, 0x22, 0x33, 0x44};
  std::vector<GSDrawCase> cases = {
    {.name = "an untextured sprite", .prim = kSprite, .corners = Sprite(1, 1, 5, 3, colour)},
    {.name = "sprites to the edges", .prim = kSprite, .corners = Sprite(0, 0, 8, 4, last)},
    {.name = "a flat triangle takes the last vertex's colour",
     .prim = kTriangle,
     .corners = {{0, 0, colour}, {8, 0, colour}, {0, 4, last}}},
    {.name = "a flat triangle with a slanted right edge",
     .prim = kTriangle,
     .corners = {{1, 0, colour}, {7, 1, last}, {2, 4, colour}}},
    {.name = "a Gouraud triangle",
     .prim = kTriangle | kIip,
     .corners = {{0, 0, {0x00, 0x80, 0xFF, 0x80}}, {8, 0, {0xFF, 0x00, 0x80, 0x80}}, {0, 4, {0x40, 0xC0, 0x10, 0x80}}}},
    {.name = "fog",
     .prim = kSprite | kFge,
     .corners = Sprite(0, 0, 8, 4, colour, 0x50),
     .fogcol = 0x0040FF},
  };
  for (uint32_t tfx = 0; tfx < 4; tfx++)
  {
    for (const bool tcc : {false, true})
    {
      cases.push_back({.name = "texture function " + std::to_string(tfx) + (tcc ? " with" : " without") +
                               " texture alpha",
                       .prim = kSprite | kTme | kFst,
                       .corners = Sprite(1, 1, 5, 3, colour),
                       .tfx = tfx,
                       .tcc = tcc});
    }
  }
  // Texel to pixel over the whole target, the texture repeating.
  cases.push_back({.name = "a textured triangle",
                   .prim = kTriangle | kTme | kFst,
                   .corners = {{0, 0, colour, 0, 0}, {8, 0, colour, 8, 0}, {0, 4, colour, 0, 4}},
                   .tfx = 1,
                   .tcc = true});
  // Three texels over eight pixels across, one over four down: the weights step in eighths and
  // quarters. The device weighs the four texels in floats where the GS uses fixed point, so a
  // channel may land one off.
  cases.push_back({.name = "a bilinear sprite",
                   .prim = kSprite | kTme | kFst,
                   .corners = {{0, 0, colour, 0, 0}, {8, 4, colour, 3, 1}},
                   .tfx = 1,
                   .tcc = true,
                   .ltf = true,
                   .tolerance = 1,
                   .alpha_tolerance = 1});
  // Texels past the texture's edge under each wrap mode: repeat, clamp, region clamp to
  // [1, 2] x [1, 1], region repeat (u AND 1) OR 2, (v AND 0) OR 1.
  const uint32_t wraps[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 1, 1}, {1, 2, 0, 1}};
  for (uint32_t mode = 0; mode < 4; mode++)
  {
    cases.push_back({.name = "wrap mode " + std::to_string(mode),
                     .prim = kSprite | kTme | kFst,
                     .corners = {{0, 0, colour, 0, 0}, {8, 4, colour, 8, 4}},
                     .tfx = 1,
                     .tcc = true,
                     .wms = mode,
                     .wmt = mode,
                     .minu = wraps[mode][0],
                     .maxu = wraps[mode][1],
                     .minv = wraps[mode][2],
                     .maxv = wraps[mode][3]});
  }
  // Narrow texels take their alpha from TEXA; with AEM black ones are transparent.
  for (const uint32_t tpsm : {GSPsm::C_16, GSPsm::C_24})
  {
    for (const bool aem : {false, true})
    {
      cases.push_back({.name = std::string(tpsm == GSPsm::C_16 ? "16" : "24") + "-bit texels" +
                               (aem ? " with AEM" : ""),
                       .prim = kSprite | kTme | kFst,
                       .corners = Sprite(1, 1, 5, 3, colour),
                       .tfx = 1,
                       .tcc = true,
                       .tpsm = tpsm,
                       .ta0 = 0x30,
                       .ta1 = 0xC0,
                       .aem = aem});
    }
  }
  cases.push_back({.name = "8-bit texels through a palette",
                   .prim = kSprite | kTme | kFst,
                   .corners = Sprite(1, 1, 5, 3, colour),
                   .tfx = 0,
                   .tcc = true,
                   .tpsm = GSPsm::P_8});
  // The alpha test on the alpha the texture function gives.
  cases.push_back({.name = "an alpha test on modulated texture alpha",
                   .prim = kSprite | kTme | kFst,
                   .corners = Sprite(1, 1, 5, 3, colour),
                   .ate = true,
                   .atst = 5,
                   .aref = 0x30,
                   .tfx = 0,
                   .tcc = true});
  cases.push_back({.name = "points",
                   .prim = kPoint,
                   .corners = {{0, 0, colour}, {7, 3, last}, {3, 2, {0xFF, 0, 0x80, 0x80}}, {5, 0, last}}});
  // S/Q and T/Q per pixel, Q changing across the triangle.
  cases.push_back({.name = "a perspective textured triangle",
                   .prim = kTriangle | kTme,
                   .corners = {{0, 0, colour, 0, 0, 0xFF, 0.03f, 0.05f, 1.0f},
                               {8, 0, colour, 0, 0, 0xFF, 2.6f, 0.1f, 1.3f},
                               {0, 4, colour, 0, 0, 0xFF, 0.2f, 1.7f, 0.8f}},
                   .tfx = 0,
                   .tcc = true});
  // Corners between pixels: which sample points a triangle covers, and the colours there.
  const std::vector<Corner> between = {Nudged({0, 0, {0x00, 0x80, 0xFF, 0x80}}, 5, 9),
                                       Nudged({7, 1, {0xFF, 0x00, 0x80, 0x80}}, 12, 3),
                                       Nudged({2, 3, {0x40, 0xC0, 0x10, 0x80}}, 1, 15)};
  cases.push_back({.name = "a flat triangle between pixels", .prim = kTriangle, .corners = between});
  cases.push_back({.name = "a Gouraud triangle between pixels", .prim = kTriangle | kIip, .corners = between});
  std::vector<Corner> sprite = Sprite(1, 0, 6, 3, colour);
  sprite = {Nudged(sprite[0], 8, 1), Nudged(sprite[1], 15, 0)};
  cases.push_back({.name = "a sprite between pixels", .prim = kSprite, .corners = sprite});
  cases.push_back({.name = "fog across a Gouraud triangle",
                   .prim = kTriangle | kIip | kFge,
                   .corners = {{0, 0, colour, 0, 0, 0x00}, {8, 0, last, 0, 0, 0xFF}, {0, 4, colour, 0, 0, 0x80}},
                   .fogcol = 0x2080E0});
  return cases;
}

std::vector<GSDrawCase> AlphaTestCases()
{
  // Alpha 0x50 against AREF 0x50 and 0x60: equal, less and greater all occur over the two.
  const Rgba colour = {0xC0, 0x20, 0x70, 0x50};
  std::vector<GSDrawCase> cases;
  for (const uint32_t aref : {0x50u, 0x60u})
  {
    const uint32_t a = 0x50;
    // NEVER, ALWAYS, LESS, LEQUAL, EQUAL, GEQUAL, GREATER, NOTEQUAL.
    const bool passes[8] = {false, true, a < aref, a <= aref, a == aref, a >= aref, a > aref, a != aref};
    for (uint32_t atst = 0; atst < 8; atst++)
    {
      for (uint32_t afail = 0; afail < 4; afail++)
      {
        // KEEP and ZB_ONLY write no frame pixel that fails.
        const bool unchanged = !passes[atst] && (afail == 0 || afail == 2);
        cases.push_back({.name = "ATST " + std::to_string(atst) + " AREF " + std::to_string(aref) + " AFAIL " +
                                 std::to_string(afail),
                         .prim = kSprite,
                         .corners = Sprite(1, 0, 7, 4, colour),
                         .ate = true,
                         .atst = atst,
                         .aref = aref,
                         .afail = afail,
                         .unchanged = unchanged});
      }
    }
  }
  return cases;
}

std::vector<GSDrawCase> BlendCases()
{
  const Rgba colour = {0xE0, 0x38, 0x81, 0x70};
  std::vector<GSDrawCase> cases;
  // Every A, B, D over Cs, Cd and 0 with each C: As, Ad and FIX (one above 0x80).
  for (uint32_t a = 0; a < 3; a++)
  {
    for (uint32_t b = 0; b < 3; b++)
    {
      for (uint32_t c = 0; c < 3; c++)
      {
        for (uint32_t d = 0; d < 3; d++)
        {
          if (a == b && d == 0)
            continue;  // the source colour unchanged
          cases.push_back({.name = "blend " + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                                   std::to_string(d),
                           .prim = kSprite | kAbe,
                           .corners = Sprite(0, 1, 8, 4, colour),
                           .a = a,
                           .b = b,
                           .c = c,
                           .d = d,
                           .fix = c == 2 ? 0x9Au : 0x80u});
        }
      }
    }
  }
  cases.push_back({.name = "a wrapping sum without COLCLAMP",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(1, 1, 7, 4, {0xC0, 0x80, 0x40, 0x80}),
                   .a = 0,
                   .b = 2,
                   .c = 2,
                   .d = 1,
                   .colclamp = false});
  cases.push_back({.name = "a Gouraud triangle blending with its own alpha",
                   .prim = kTriangle | kIip | kAbe,
                   .corners = {{0, 0, {0x00, 0x80, 0xFF, 0x00}}, {8, 0, {0xFF, 0x00, 0x80, 0x80}}, {0, 4, {0x40, 0xC0, 0x10, 0xFF}}},
                   .a = 0,
                   .b = 1,
                   .c = 0,
                   .d = 1});
  cases.push_back({.name = "a negative difference without COLCLAMP",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(1, 1, 7, 4, {0x10, 0x08, 0x40, 0x80}),
                   .a = 0,
                   .b = 1,
                   .c = 2,
                   .d = 2,
                   .colclamp = false});
  // The device rounds the blend where the GS truncates: a channel may land one above.
  cases.push_back({.name = "the device blender",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 1, 8, 4, colour),
                   .device_blend = true,
                   .tolerance = 1});
  // PABE: the blend only where the source alpha has its top bit; the frame's alpha alternates.
  for (const int alpha : {0x40, 0x90})
  {
    cases.push_back({.name = "PABE with alpha " + std::to_string(alpha),
                     .prim = kSprite | kAbe,
                     .corners = Sprite(0, 0, 8, 4, {0xE0, 0x38, 0x81, alpha}),
                     .pabe = true});
  }
  return cases;
}

std::vector<GSDrawCase> DestinationAlphaAndFormatCases()
{
  std::vector<GSDrawCase> cases;
  for (const bool datm : {false, true})
  {
    // The first sprite sets or clears the alpha bit, so the second may draw only where the
    // first did not.
    std::vector<Corner> corners = Sprite(0, 0, 6, 4, {0x10, 0x20, 0x30, datm ? 0x10 : 0x90});
    const std::vector<Corner> second = Sprite(2, 0, 8, 4, {0xF0, 0xE0, 0xD0, 0x40});
    corners.insert(corners.end(), second.begin(), second.end());
    cases.push_back({.name = datm ? "DATM 1" : "DATM 0", .prim = kSprite, .corners = corners, .date = true, .datm = datm});
  }
  const Rgba colour = {0x3F, 0x87, 0xFF, 0x10};
  cases.push_back({.name = "FBA on a 32-bit frame", .prim = kSprite, .corners = Sprite(2, 0, 6, 3, colour), .fba = true});
  cases.push_back({.name = "a 16-bit frame", .prim = kSprite, .corners = Sprite(2, 0, 6, 3, colour), .fpsm = GSPsm::C_16});
  cases.push_back({.name = "a 16-bit frame with FBA",
                   .prim = kSprite,
                   .corners = Sprite(2, 0, 6, 3, colour),
                   .fpsm = GSPsm::C_16,
                   .fba = true});
  cases.push_back({.name = "a blend into a 16-bit frame",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xE0, 0x38, 0x81, 0x70}),
                   .fpsm = GSPsm::C_16});
  cases.push_back({.name = "destination alpha on a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, colour),
                   .fpsm = GSPsm::C_16,
                   .date = true,
                   .datm = true});
  cases.push_back({.name = "a frame mask",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, colour),
                   .fbmsk = 0xF00FFF0F});
  cases.push_back({.name = "a frame mask on a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, {0xF8, 0x08, 0x80, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .fbmsk = 0x80F80000});
  // DIMX rows of -4..3, written as 3-bit fields.
  const uint64_t dimx = 0x4051'2637'7162'0345;
  cases.push_back({.name = "dithering into a 16-bit frame",
                   .prim = kSprite,
                   .corners = Sprite(0, 0, 8, 4, {0x3B, 0x86, 0xF9, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .dthe = true,
                   .dimx = dimx});
  cases.push_back({.name = "dithering a wrapping blend",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xC2, 0x3B, 0xF4, 0x80}),
                   .fpsm = GSPsm::C_16,
                   .a = 0,
                   .b = 2,
                   .c = 2,
                   .d = 1,
                   .colclamp = false,
                   .dthe = true,
                   .dimx = dimx});
  cases.push_back({.name = "dithering a blend",
                   .prim = kSprite | kAbe,
                   .corners = Sprite(0, 0, 8, 4, {0xE2, 0x3B, 0x84, 0x70}),
                   .fpsm = GSPsm::C_16,
                   .dthe = true,
                   .dimx = dimx});
  return cases;
}

} // namespace

TEST_F(VulkanSWDifferentialTest, UntexturedAndTexturedPrimitivesAgree)
{
  Compare(PrimitiveCases());
}

TEST_F(VulkanSWDifferentialTest, AlphaTestsAndFailModesAgree)
{
  Compare(AlphaTestCases());
}

TEST_F(VulkanSWDifferentialTest, BlendEquationsAgree)
{
  Compare(BlendCases());
}

TEST_F(VulkanSWDifferentialTest, DestinationAlphaAndSixteenBitFramesAgree)
{
  Compare(DestinationAlphaAndFormatCases());
}

// The same device without texture barriers: draws that read the frame read a copy of it.
class VulkanSWDifferentialCopyTest : public VulkanSWDifferentialTest
{
protected:
  void PrepareDevice(GSDeviceVK& /*device*/) override { g_gs_active_options.OverrideTextureBarriers = 0; }
};

TEST_F(VulkanSWDifferentialCopyTest, FrameReadsFromACopyAgree)
{
  ASSERT_FALSE(Device().Features().texture_barrier);
  std::vector<GSDrawCase> cases = BlendCases();
  for (std::vector<GSDrawCase> more : {AlphaTestCases(), DestinationAlphaAndFormatCases()})
    cases.insert(cases.end(), more.begin(), more.end());
  Compare(cases);
}
