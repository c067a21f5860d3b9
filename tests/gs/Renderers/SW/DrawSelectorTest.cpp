// The draw selector from the GS state of a draw, field by field.
#include "SWTestSupport.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"

#include <bit>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(DrawSelector) = SWRendererTest;

uint64_t TestReg(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t afail, uint32_t date, uint32_t datm, uint32_t zte,
              uint32_t ztst)
{
  return ate | atst << 1 | aref << 4 | afail << 12 | date << 14 | datm << 15 | zte << 16 | uint64_t{ztst} << 17;
}

uint64_t Zbuf(uint32_t psm, bool zmsk = false)
{
  return 0x100 | uint64_t{psm} << 24 | uint64_t{zmsk} << 32;
}

uint64_t Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0)
{
  return a | b << 2 | c << 4 | d << 6 | uint64_t{fix} << 32;
}

// A 64 x 64 32-bit texture at block 0x2000 (TFX and TCC as given).
uint64_t SelectorTex0(uint32_t psm = 0, uint32_t tfx = 0, uint32_t tcc = 1)
{
  return 0x2000 | 1ull << 14 | uint64_t{psm} << 20 | 6ull << 26 | 6ull << 30 | uint64_t{tcc} << 34 |
         uint64_t{tfx} << 35;
}

Vtx V(float x, float y, uint32_t z = 0, uint8_t a = 128)
{
  Vtx v{x, y, z};
  v.a = a;
  return v;
}

Vtx C(float x, float y, uint8_t r, uint8_t a = 128)
{
  Vtx v{x, y};
  v.r = r;
  v.a = a;
  return v;
}

Vtx St(float x, float y, float s, float t, float q)
{
  Vtx v{x, y};
  v.s = s;
  v.t = t;
  v.q = q;
  return v;
}

const std::vector<Vtx> kTriangleVertices = {V(0, 0), V(32, 0), V(0, 32)};
const std::vector<Vtx> kStTriangle = {St(0, 0, 0, 0, 1), St(32, 0, 0.5f, 0, 1), St(0, 32, 0, 0.5f, 1)};

struct Case
{
  const char* name;
  std::vector<std::pair<uint8_t, uint64_t>> registers;  // after the drawing set-up
  uint64_t prim;
  std::vector<Vtx> vertices;
  bool built;
  // The fields that differ from a flat untextured 32-bit draw of the same class.
  void (*expect)(SWDrawSelector& s);
};

const Case kCases[] = {
  {"flat triangle", {}, kTriangle, kTriangleVertices, true, [](SWDrawSelector&) {}},
  {"Gouraud triangle", {}, kTriangle | kIip, {C(0, 0, 10), C(32, 0, 20), C(0, 32, 30)}, true,
   [](SWDrawSelector& s) { s.iip = 1; }},
  {"Gouraud triangle of one colour is flat", {}, kTriangle | kIip, kTriangleVertices, true, [](SWDrawSelector&) {}},
  {"Gouraud line", {}, kLine | kIip, {C(0, 0, 10), C(32, 4, 20)}, true, [](SWDrawSelector& s) { s.iip = 1; }},
  {"Gouraud point is flat", {}, kPoint | kIip, {C(3, 3, 10)}, true, [](SWDrawSelector&) {}},
  {"24-bit frame", {{0x4C, Frame(0, 10, 1)}}, kTriangle, kTriangleVertices, true,
   [](SWDrawSelector& s) { s.fpsm = 1; }},
  {"16-bit frame", {{0x4C, Frame(0, 10, 2)}}, kTriangle, kTriangleVertices, true,
   [](SWDrawSelector& s) { s.fpsm = 2; }},
  {"partly masked frame is read", {{0x4C, Frame(0, 10, 0, 0xFF)}}, kTriangle, kTriangleVertices, true,
   [](SWDrawSelector& s) { s.rfb = 1; }},
  {"masked frame with a depth write draws depth only",
   {{0x4C, Frame(0, 10, 0, 0xFFFFFFFF)}, {0x4E, Zbuf(0x31)}, {0x47, TestReg(0, 0, 0, 0, 0, 0, 1, 1)}}, kTriangle,
   {V(0, 0, 5), V(32, 0, 5), V(0, 32, 5)}, true,
   [](SWDrawSelector& s) {
     s.fpsm = 3;
     s.fwrite = 0;
     s.zwrite = 1;
     s.zpsm = 1;
     s.ztst = 1;
     s.zequal = 1;
   }},
  {"nothing can be written", {{0x4C, Frame(0, 10, 0, 0xFFFFFFFF)}}, kTriangle, kTriangleVertices, false, nullptr},
  {"24-bit frame with the destination alpha test", {{0x4C, Frame(0, 10, 1)}, {0x47, TestReg(0, 0, 0, 0, 1, 0, 0, 0)}},
   kTriangle, kTriangleVertices, false, nullptr},
  {"depth test GEQUAL on 16-bit depth", {{0x4E, Zbuf(0x32)}, {0x47, TestReg(0, 0, 0, 0, 0, 0, 1, 2)}}, kTriangle,
   {V(0, 0, 5), V(32, 0, 6), V(0, 32, 7)}, true,
   [](SWDrawSelector& s) {
     s.zpsm = 2;
     s.ztst = 2;
     s.ztest = 1;
     s.zwrite = 1;
   }},
  {"depth test GREATER without writes", {{0x4E, Zbuf(0x30, true)}, {0x47, TestReg(0, 0, 0, 0, 0, 0, 1, 3)}},
   kTriangle, {V(0, 0, 5), V(32, 0, 6), V(0, 32, 7)}, true,
   [](SWDrawSelector& s) {
     s.zpsm = 0;
     s.ztst = 3;
     s.ztest = 1;
   }},
  {"depths of 2^31 overflow and exceed 24 bits", {{0x4E, Zbuf(0x31)}, {0x47, TestReg(0, 0, 0, 0, 0, 0, 1, 2)}},
   kTriangle, {V(0, 0, 0x80000000), V(32, 0, 0x10), V(0, 32, 0x10)}, true,
   [](SWDrawSelector& s) {
     s.zpsm = 1;
     s.ztst = 2;
     s.ztest = 1;
     s.zwrite = 1;
     s.zoverflow = 1;
     s.zclamp = 1;
   }},
  {"depths beyond 16 bits are clamped", {{0x4E, Zbuf(0x32)}, {0x47, TestReg(0, 0, 0, 0, 0, 0, 1, 1)}}, kTriangle,
   {V(0, 0, 0x12345), V(32, 0, 0x10), V(0, 32, 0x10)}, true,
   [](SWDrawSelector& s) {
     s.zpsm = 2;
     s.ztst = 1;
     s.zwrite = 1;
     s.zclamp = 1;
   }},
  {"alpha test GREATER becomes GEQUAL", {{0x47, TestReg(1, 6, 0x40, 0, 0, 0, 0, 0)}}, kTriangle | kIip,
   {V(0, 0, 0, 0x20), V(32, 0, 0, 0x60), V(0, 32, 0, 0x60)}, true,
   [](SWDrawSelector& s) {
     s.atst = 5;
     s.ftest = 1;
     s.iip = 1;
   }},
  {"alpha test LESS becomes LEQUAL", {{0x47, TestReg(1, 2, 0x40, 0, 0, 0, 0, 0)}}, kTriangle | kIip,
   {V(0, 0, 0, 0x20), V(32, 0, 0, 0x60), V(0, 32, 0, 0x60)}, true,
   [](SWDrawSelector& s) {
     s.atst = 3;
     s.ftest = 1;
     s.iip = 1;
   }},
  {"alpha test that always passes is dropped", {{0x47, TestReg(1, 6, 0x10, 0, 0, 0, 0, 0)}}, kTriangle | kIip,
   {V(0, 0, 0, 0x20), V(32, 0, 0, 0x60), V(0, 32, 0, 0x60)}, true, [](SWDrawSelector& s) { s.iip = 1; }},
  {"failed alpha keeping RGB reads a 32-bit frame", {{0x4E, Zbuf(0x30)}, {0x47, TestReg(1, 6, 0x40, 3, 0, 0, 1, 1)}},
   kTriangle | kIip, {V(0, 0, 0, 0x20), V(32, 0, 0, 0x60), V(0, 32, 0, 0x60)}, true,
   [](SWDrawSelector& s) {
     s.atst = 5;
     s.afail = 3;
     s.ftest = 1;
     s.rfb = 1;
     s.iip = 1;
     s.zpsm = 0;
     s.ztst = 1;
     s.zwrite = 1;
     s.zequal = 1;
   }},
  {"failed alpha keeping RGB of a 16-bit frame keeps it all",
   {{0x4C, Frame(0, 10, 2)}, {0x4E, Zbuf(0x30)}, {0x47, TestReg(1, 6, 0x40, 3, 0, 0, 1, 1)}}, kTriangle | kIip,
   {V(0, 0, 0, 0x20), V(32, 0, 0, 0x60), V(0, 32, 0, 0x60)}, true,
   [](SWDrawSelector& s) {
     s.fpsm = 2;
     s.atst = 5;
     s.afail = 1;
     s.ftest = 1;
     s.iip = 1;
     s.zpsm = 0;
     s.ztst = 1;
     s.zwrite = 1;
     s.zequal = 1;
   }},
  {"destination alpha test", {{0x47, TestReg(0, 0, 0, 0, 1, 1, 0, 0)}}, kTriangle, kTriangleVertices, true,
   [](SWDrawSelector& s) {
     s.date = 1;
     s.datm = 1;
     s.ftest = 1;
     s.rfb = 1;
   }},
  {"blending with the frame", {{0x42, Alpha(0, 1, 0, 1, 0x33)}, {0x49, 1}}, kTriangle | kAbe,
   {V(0, 0, 0, 0x40), V(32, 0, 0, 0x40), V(0, 32, 0, 0x40)}, true,
   [](SWDrawSelector& s) {
     s.abe = 1;
     s.abea = 0;
     s.abeb = 1;
     s.abec = 0;
     s.abed = 1;
     s.pabe = 1;
     s.rfb = 1;
   }},
  {"blending that cannot change the frame", {{0x42, Alpha(0, 2, 2, 2, 0x80)}}, kTriangle | kAbe, kTriangleVertices,
   true, [](SWDrawSelector&) {}},
  {"antialiased triangle", {}, kTriangle | kAa1, kTriangleVertices, true,
   [](SWDrawSelector& s) {
     s.abea = s.abeb = s.abec = s.abed = 0;
     s.aa1 = 1;
   }},
  {"antialiased sprite has no edge", {}, kSprite | kAa1, {V(8, 8), V(16, 16)}, true,
   [](SWDrawSelector& s) {
     s.abea = s.abeb = s.abec = s.abed = 0;
     s.notest = 1;
   }},
  {"fog", {{0x3D, 0x00332211}}, kTriangle | kFge, kTriangleVertices, true, [](SWDrawSelector& s) { s.fge = 1; }},
  {"colour clamp, alpha correction and dithering", {{0x46, 1}, {0x4A, 1}, {0x45, 1}}, kTriangle,
   kTriangleVertices, true,
   [](SWDrawSelector& s) {
     s.cclamp = 1;
     s.fba = 1;
     s.dthe = 1;
   }},
  {"modulate by a colour of 1.0 is decal", {{0x06, SelectorTex0(0, 0, 1)}}, kTriangle | kTme, kStTriangle, true,
   [](SWDrawSelector& s) {
     s.tfx = 1;
     s.tcc = 1;
     s.fst = 1;
     s.tw = 3;
   }},
  {"highlight with varying Q divides per pixel", {{0x06, SelectorTex0(0, 2, 0)}, {0x08, 1 | 3 << 2}}, kTriangle | kTme,
   {St(0, 0, 0, 0, 1), St(32, 0, 0.5f, 0, 2), St(0, 32, 0, 0.5f, 4)}, true,
   [](SWDrawSelector& s) {
     s.tfx = 2;
     s.wms = 1;
     s.wmt = 3;
     s.tw = 3;
   }},
  {"UV coordinates with bilinear filtering", {{0x06, SelectorTex0(0, 1, 0)}, {0x14, 1 << 5}}, kTriangle | kTme | kFst,
   kTriangleVertices, true,
   [](SWDrawSelector& s) {
     s.tfx = 1;
     s.fst = 1;
     s.ltf = 1;
     s.tw = 3;
   }},
  {"palette texture", {{0x06, SelectorTex0(0x13, 1, 0)}}, kSprite | kTme | kFst, {V(8, 8), V(16, 16)}, true,
   [](SWDrawSelector& s) {
     s.tfx = 1;
     s.fst = 1;
     s.tlu = 1;
     s.tw = 3;
     s.notest = 1;
   }},
  {"aligned sprite without tests", {}, kSprite, {V(8, 8), V(16, 12)}, true, [](SWDrawSelector& s) { s.notest = 1; }},
  {"sprite off the step", {}, kSprite, {V(8.0625f, 8), V(16, 12)}, true, [](SWDrawSelector&) {}},
  {"sprite on a half step", {}, kSprite, {V(4, 8), V(12, 12)}, true,
   [](SWDrawSelector& s) { s.notest = kSWStep == 8 ? 0 : 1; }},
  {"sprite past the scissor", {{0x40, Scissor(0, 11, 0, 447)}}, kSprite, {V(8, 8), V(16, 12)}, true,
   [](SWDrawSelector&) {}},
  {"tested sprite", {{0x47, TestReg(0, 0, 0, 0, 1, 0, 0, 0)}}, kSprite, {V(8, 8), V(16, 12)}, true,
   [](SWDrawSelector& s) {
     s.date = 1;
     s.ftest = 1;
     s.rfb = 1;
   }},
};

// The selector of a flat, untextured draw of the class into the 32-bit frame.
SWDrawSelector Base(uint64_t prim)
{
  static constexpr uint32_t kClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};
  SWDrawSelector s{.key = kSWSelectorInitial};
  s.prim = kClass[prim & 7];
  s.fpsm = 0;
  s.fwrite = 1;
  return s;
}

TEST_F(SW_SUITE(DrawSelector), FieldsFollowTheDrawsState)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write(c.registers);
    Write({{0x00, c.prim}});
    Vertices(c.vertices);
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    EXPECT_EQ(gs->made[0].built, c.built);
    if (!c.built || !c.expect)
      continue;
    SWDrawSelector expected = Base(c.prim);
    c.expect(expected);
    const SWDrawSelector got = LastSelector();
    EXPECT_EQ(got.key, expected.key) << "got      " << FormatDrawSelector(got.key) << "\nexpected "
                                     << FormatDrawSelector(expected.key);
  }
}

TEST_F(SW_SUITE(DrawSelector), ModulateByAnotherColourStaysModulate)
{
  SetUpDrawing();
  Write({{0x06, SelectorTex0(0, 0, 1)}, {0x00, kTriangle | kTme}});
  Vtx a = St(0, 0, 0, 0, 1), b = St(32, 0, 0.5f, 0, 1), c = St(0, 32, 0, 0.5f, 1);
  a.g = b.g = c.g = 127;
  Vertices({a, b, c});
  Flush();
  ASSERT_EQ(gs->made.size(), 1u);
  EXPECT_EQ(LastSelector().tfx, 0u);
}

} // namespace
} // namespace VEMUX_ISA
