#pragma once

// Hand-built hardware draws on lavapipe into an 8 x 4 target: the frame's pixels, the draw's data
// and description, and a device with the hardware-draw shader that executes one and reads the
// target back.

#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GSTexture;
class GSTextureVK;

namespace hwdraw {

constexpr int32_t kW = 8;
constexpr int32_t kH = 4;

struct Rgba
{
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// A colour as a 16-bit frame keeps it: five bits per colour channel and the alpha bit.
uint32_t Pack16(Rgba c);
Rgba Unpack16(uint32_t v);
uint32_t Pack32(Rgba c);
Rgba Unpack32(uint32_t v);

std::vector<uint8_t> Bytes(const std::vector<Rgba>& pixels);
std::vector<Rgba> Pixels(const std::vector<uint8_t>& bytes);

// A frame whose colours differ per pixel and whose alpha bit alternates like a checkerboard.
std::vector<Rgba> StartFrame(bool frame16 = false);

// Equal, or within `tolerance` per colour channel and `alpha_tolerance` in alpha.
void ExpectFrame(const std::vector<Rgba>& actual, const std::vector<Rgba>& expected, int tolerance = 0,
                 int alpha_tolerance = 0);

GSDrawVertex Vertex(int x, int y, Rgba c, int u = 0, int v = 0);

// One draw's data and description. Sprites are pairs of corners expanded by the vertex shader.
// GS pixel edges land on target pixel edges: x / 16 pixels, clip x = 2 X / (16 W) - 1.
struct Draw
{
  std::vector<GSDrawVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint64_t> batches;
  GSHWDrawDesc desc;

  Draw(GSTexture* rt, GSTexture* ds);
  void AddSprite(int x0, int y0, int x1, int y1, Rgba c, int u0 = 0, int v0 = 0, int u1 = 0, int v1 = 0);
  void Finish();
};

// The frame after a sprite over [x0, x1) x [y0, y1): each covered pixel goes through the rule.
std::vector<Rgba> DrawSpriteReference(std::vector<Rgba> frame, int x0, int y0, int x1, int y1,
                                      const std::function<Rgba(int x, int y, Rgba frame)>& pixel);

// The key's alpha test codes for the GS's ATST values that map one to one.
int KeyAlphaTest(int atst);

} // namespace hwdraw

class VulkanHWDrawTest : public VulkanUtilityTest
{
protected:
  void SetUp() override;

  std::unique_ptr<GSTextureVK> Target(const std::vector<hwdraw::Rgba>& frame);

  // Executes the draw into a fresh target holding `frame` and returns what it holds afterwards.
  // With `depth`, a cleared depth target is drawn with too (always passing, written).
  std::vector<hwdraw::Rgba> Run(const std::vector<hwdraw::Rgba>& frame,
                                const std::function<void(hwdraw::Draw&)>& build, GSTexture* texture = nullptr,
                                bool depth = false);
};
