// The full-frame additions on the hardware renderer over the processor's Vulkan driver, against
// the software renderer: point-sampled UV sprites and quads the "even" sprite filter sends
// through the sprite-coverage path, and a post-processing copy of an upscaled target drawn as a
// grid of equal sprites merged into one, leave local memory and the picture as the software
// renderer does.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "gs/GSDrawHelpers.h"

#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSPsm.h"

#include <bit>

namespace {

constexpr uint32_t kFrameTbp = 0x2800;

struct UvCorner
{
  int32_t x, y, u, v; // pixels and texels
};

// Primitives whose vertices are corners in pixels reading texels, DECAL colour.
void AppendUvPrimitives(GifStream& s, uint64_t prim, const std::vector<UvCorner>& corners)
{
  std::vector<std::pair<uint8_t, uint64_t>> writes = {{kPrim, prim}};
  for (const UvCorner& c : corners)
  {
    writes.push_back({kRgbaq, 0x80808080u | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32});
    writes.push_back({kUv, static_cast<uint64_t>(c.u * 16) | static_cast<uint64_t>(c.v * 16) << 16});
    writes.push_back({kXyz2, static_cast<uint64_t>(c.x * 16) | static_cast<uint64_t>(c.y * 16) << 16});
  }
  s.Writes(writes);
}

// A field with a random background in a 640 x 224 C32 frame at block 0, drawing without depth.
GifStream BackgroundField()
{
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, RandomBytes(size_t{kWidth} * kHeight * 4, 11));
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                {kZbuf1, 0x100 | uint64_t{1} << 32},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kXyoffset1, 0},
                {kTest1, 0}});
  return field;
}

class FullFrameVK : public RendererDifferentialTest
{
protected:
  void TearDown() override
  {
    GSSetSpriteFilter(0);
    RendererDifferentialTest::TearDown();
  }
};

} // namespace

TEST_F(FullFrameVK, SpritesTheEvenFilterSnapsMatchTheSoftwareRenderer)
{
  GSSetSpriteFilter(1);
  GifStream field = BackgroundField();
  AppendUpload(field, kFrameTbp, 1, GSPsm::C_32, 0, 0, 64, 64, RandomBytes(64 * 64 * 4, 23));
  field.Writes({{kTex0_1, Tex0Reg(6, 6, GSPsm::C_32, 1, 1) | kFrameTbp | uint64_t{1} << 14},
                {kTex1_1, 0},
                {kClamp1, ClampReg(1, 1)}});
  // One texel a pixel, stretched twice, shrunk to half and mapped backwards.
  AppendUvPrimitives(field, GSPrimType::Sprite | kTME | kFST,
                     {{30, 20, 0, 0}, {94, 84, 64, 64},
                      {100, 20, 0, 0}, {228, 148, 64, 64},
                      {240, 20, 0, 0}, {272, 52, 64, 64},
                      {290, 20, 64, 64}, {354, 84, 0, 0}});
  // A quad of two triangles, one texel a pixel.
  AppendUvPrimitives(field, GSPrimType::Triangle | kTME | kFST,
                     {{380, 20, 0, 0}, {444, 20, 64, 0}, {380, 84, 0, 64},
                      {444, 20, 64, 0}, {380, 84, 0, 64}, {444, 84, 64, 64}});
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  run.fields = {field};
  ExpectSameOutcome(run);
  // The software renderer draws as it always does; the hardware renderer marked both draws.
  EXPECT_EQ(GSSpriteCoverageCount(), 2u);
}

TEST_F(FullFrameVK, AnUpscaledCopyOfEqualSpritesMergedIntoOneMatchesTheSoftwareRenderer)
{
  options.upscale_multiplier = 2.0f;
  options.UserHacks_merge_pp_sprite = 1;
  GifStream field = BackgroundField();
  // Something drawn, so that the frame is an upscaled target.
  AppendUvPrimitives(field, GSPrimType::Sprite, {{0, 0, 0, 0}, {320, 96, 0, 0}});
  // Its top-left 128 x 64 pixels copied 100 rows down by 8 x 8 sprites of 16 x 8.
  field.Writes({{kTex0_1, Tex0Reg(10, 8, GSPsm::C_32, 1, 1) | uint64_t{kBw} << 14},
                {kTex1_1, 0},
                {kClamp1, ClampReg(1, 1)}});
  std::vector<UvCorner> grid;
  for (int32_t r = 0; r < 8; r++)
  {
    for (int32_t c = 0; c < 8; c++)
    {
      grid.push_back({c * 16, 100 + r * 8, c * 16, r * 8});
      grid.push_back({c * 16 + 16, 108 + r * 8, c * 16 + 16, r * 8 + 8});
    }
  }
  AppendUvPrimitives(field, GSPrimType::Sprite | kTME | kFST, grid);
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  run.fields = {field};
  // The picture is shown at the target's scale; local memory holds what the targets write back.
  const RendererOutcome sw = Run(GSRendererType::Software, run);
  ASSERT_TRUE(sw.ok) << sw.error;
  const RendererOutcome hw = Run(GSRendererType::Vulkan, run);
  ASSERT_TRUE(hw.ok) << hw.error;
  size_t differences = 0, first = 0;
  for (size_t i = 0; i < sw.memory.size(); i++)
  {
    if (sw.memory[i] != hw.memory[i] && differences++ == 0)
      first = i;
  }
  EXPECT_EQ(differences, 0u) << "first differing byte at 0x" << std::hex << first;
  EXPECT_EQ(ValidationErrors(), "");
}
