#pragma once

// One GS draw, given in GS register terms, drawn twice: through the software renderer's portable
// pixel pipeline into GS local memory from GIF packets (in every vector build the processor runs),
// and as a hand-built hardware draw on lavapipe into a target holding the same frame, described as
// a hardware renderer describes it for the device at hand.

#include "gs/Renderers/Vulkan/HWDrawFixture.h"

#include "vemux/GS/GSPsm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hwdraw {

// PRIM bits.
constexpr uint32_t kPoint = 0, kTriangle = 3, kSprite = 6;
constexpr uint32_t kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kAbe = 1 << 6, kFst = 1 << 8;

constexpr int kTexW = 4, kTexH = 2;

struct Corner
{
  int x, y;
  Rgba c;
  int u = 0, v = 0;
  int fog = 0xFF;
  float s = 0.0f, t = 0.0f, q = 1.0f;  // without FST
  int fx = 0, fy = 0;                  // sixteenths of a pixel added to x and y
};

// The corner moved by sixteenths of a pixel.
Corner Nudged(Corner c, int fx, int fy);

// One draw in GS register terms.
struct GSDrawCase
{
  std::string name;
  uint32_t prim;
  std::vector<Corner> corners;
  uint32_t fpsm = GSPsm::C_32;
  uint32_t fbmsk = 0;
  // TEST: ATE, ATST, AREF, AFAIL, DATE and DATM (the depth test always passes).
  bool ate = false;
  uint32_t atst = 1, aref = 0, afail = 0;
  bool date = false, datm = false;
  // ALPHA, with ABE in prim.
  uint32_t a = 0, b = 1, c = 0, d = 1, fix = 0x80;
  // (Cs - Cd) As + Cd left to the device's blender instead of the shader.
  bool device_blend = false;
  uint32_t tfx = 0;
  bool tcc = false;
  bool ltf = false;  // TEX1 MMAG bilinear
  // The texture's format, and TEXA for the 16- and 24-bit ones.
  uint32_t tpsm = GSPsm::C_32, ta0 = 0, ta1 = 0;
  bool aem = false;
  uint32_t wms = 0, wmt = 0, minu = 0, maxu = 0, minv = 0, maxv = 0;  // CLAMP
  bool fba = false, colclamp = true, pabe = false, dthe = false;
  uint64_t dimx = 0;
  uint32_t fogcol = 0;
  // Tolerance per colour channel, and in alpha, where the two differ by design.
  int tolerance = 0, alpha_tolerance = 0;
  // The draw leaves the frame as it was (every pixel fails and keeps it).
  bool unchanged = false;
};

// A sprite's two corners, the texture mapped across it. The first corner's colour and fog differ,
// since a sprite takes them from the second.
std::vector<Corner> Sprite(int x0, int y0, int x1, int y1, Rgba c, int fog = 0xFF);

} // namespace hwdraw

class VulkanSWDifferentialTest : public VulkanHWDrawTest
{
protected:
  // Draws every case both ways and expects the frames to agree.
  void Compare(const std::vector<hwdraw::GSDrawCase>& cases);
};
