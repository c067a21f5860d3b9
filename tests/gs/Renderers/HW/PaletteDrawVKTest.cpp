// A palette drawn by small sprites into a 64-wide buffer and then loaded as the CLUT of an 8-bit
// texture, on the hardware renderer over the processor's Vulkan driver, with the palette draw on
// the CPU or the palette kept on the GPU: local memory and the textured pictures equal the
// software renderer's.
#include "gs/GSDrawHelpers.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <optional>
#include <string>

namespace {

constexpr uint32_t kPaletteTbp = 0x2800;
// The palette's page past the 70 pages of the displayed frame, and one inside it: page 25 of the
// 10-page-wide frame shows at (320, 64), beside the textured draws.
constexpr uint32_t kClutPageApart = 0x50, kClutPageShown = 0x19;

// The 256 entries as a 16 x 16 block of 4 x 4 sprites, each of its own colour from `seed` on.
void DrawPalette(GifStream& field, uint32_t clut_page, uint32_t seed)
{
  field.Writes({{kFrame1, Frame(clut_page, 1, GSPsm::C_32)}, {kPrim, kSprite}});
  uint32_t colour = seed;
  for (uint32_t y = 0; y < 16; y += 4)
  {
    for (uint32_t x = 0; x < 16; x += 4)
    {
      colour = colour * 1664525u + 1013904223u;
      field.Writes({{kRgbaq, (colour & 0x7FFFFFFF) | uint64_t{0x3F800000} << 32},
                    {kXyz2, XyzReg(Px(x), Px(y), 0)},
                    {kXyz2, XyzReg(Px(x + 4), Px(y + 4), 0)}});
    }
  }
}

// The texture with its CLUT loaded from the drawn buffer, stretched into the 10-page-wide buffer at
// fbp (the displayed frame at 0) at x.
void DrawTextured(GifStream& field, uint32_t clut_page, uint32_t fbp, uint32_t x)
{
  const uint64_t tex0 = Tex0Reg(4, 4, GSPsm::P_8, 1, 1) | kPaletteTbp | uint64_t{1} << 14 |
                        uint64_t{clut_page * 32} << 37 | uint64_t{1} << 61;
  field.Writes({{kFrame1, Frame(fbp, 10, GSPsm::C_32)},
                {kTex0_1, tex0},
                {kClamp1, ClampReg(1, 1)},
                {kPrim, kSprite | kTextured | kUvForm},
                {kRgbaq, 0x80808080 | uint64_t{0x3F800000} << 32},
                {kUv, 0},
                {kXyz2, XyzReg(Px(x), Px(32), 0)},
                {kUv, uint64_t{Px(16)} | uint64_t{Px(16)} << 16},
                {kXyz2, XyzReg(Px(x + 64), Px(96), 0)}});
}

// The palette drawn and used once for each seed, the uses side by side.
// With `last_fbp`, a small sprite drawn into the 10-page-wide buffer there, away from the palette,
// ends the field.
RendererRun PaletteRun(const std::vector<uint32_t>& seeds, uint32_t clut_page = kClutPageApart,
                       uint32_t textured_fbp = 0, std::optional<uint32_t> last_fbp = std::nullopt)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(10, GSPsm::C_32, 224);
  GifStream field;
  AppendUpload(field, 0, 10, GSPsm::C_32, 0, 0, 640, 224, RandomBytes(size_t{640} * 224 * 4, 3));
  AppendUpload(field, kPaletteTbp, 1, GSPsm::P_8, 0, 0, 16, 16, RandomBytes(16 * 16, 9));
  field.Writes({{kScissor1, Scissor(0, 2047, 0, 2047)},
                {kXyoffset1, 0},
                {kTest1, 0},
                {kZbuf1, 0x1FF | uint64_t{1} << 32}});
  uint32_t x = 32;
  for (const uint32_t seed : seeds)
  {
    DrawPalette(field, clut_page, seed);
    DrawTextured(field, clut_page, textured_fbp, x);
    x += 96;
  }
  if (last_fbp)
  {
    field.Writes({{kFrame1, Frame(*last_fbp, 10, GSPsm::C_32)},
                  {kPrim, kSprite},
                  {kRgbaq, 0x00C0A080 | uint64_t{0x3F800000} << 32},
                  {kXyz2, XyzReg(Px(600), Px(200), 0)},
                  {kXyz2, XyzReg(Px(608), Px(208), 0)}});
  }
  run.fields = {field};
  return run;
}

class PaletteDrawVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(PaletteDrawVK, APaletteDrawnOnTheCpuIsTheClutTheTextureIsShownWith)
{
  options.UserHacks_CPUCLUTRender = 1;
  ExpectSameOutcome(PaletteRun({0x12345678}));
}

// The palette texture is read from the target the palette was drawn into; a palette drawn again
// into the same place is read again before its next use.
TEST_F(PaletteDrawVK, APaletteKeptOnTheGpuIsTheClutAtEachUse)
{
  options.UserHacks_GPUTargetCLUTMode = 1;
  ExpectSameOutcome(PaletteRun({0x12345678, 0x9ABCDEF0, 0x0F1E2D3C}));
}

// The palette drawn into a page of the displayed frame, whose target is made after the palette's:
// by the first use of the palette, by a later draw, or by the display (the uses and the last draw
// going to buffers apart). A last use into a buffer that is not shown is still queued when the
// display makes the frame target. Local memory and the picture hold the drawn palettes, whether
// targets inside others are folded into them or not.
TEST_F(PaletteDrawVK, APaletteKeptOnTheGpuInsideTheShownFrameIsShown)
{
  struct Case
  {
    const char* name;
    uint32_t textured_fbp;
    std::optional<uint32_t> last_fbp;
  };
  const Case cases[] = {
    {"frame target made by the first use", 0, std::nullopt},
    {"frame target made by a draw after the uses", 0x60, 0},
    {"frame target made by the display", 0x60, 0x90},
    {"frame target made by the display, the last use still queued", 0x60, std::nullopt},
  };
  options.UserHacks_GPUTargetCLUTMode = 1;
  for (const bool inside : {false, true})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string(c.name) + (inside ? ", targets inside targets folded in" : ""));
      ExpectSameOutcome(PaletteRun({0x12345678, 0x9ABCDEF0}, kClutPageShown, c.textured_fbp, c.last_fbp));
    }
  }
}
