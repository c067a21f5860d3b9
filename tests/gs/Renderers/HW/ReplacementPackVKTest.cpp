// A texture replacement pack of the running game's own on the hardware renderer over the
// processor's Vulkan driver: a texture the game draws is dumped into the serial's folder under its
// replacement name, and a picture put under that name in the pack is drawn in its place.
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include "common/Eventually.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kSerial = "SCES-54321";
constexpr uint32_t kTexBlock = 0x2800;
// The pack's picture: opaque in the GS's sense (alpha 0x80).
constexpr uint32_t kPackColour = 0x8040C020;

// The entry layer's links with a game running.
class RunningGameLinks final : public GSEntryLinks
{
public:
  std::string CurrentDiscSerial() override { return kSerial; }
};

// A 64 x 64 texture of random texels drawn as a sprite at (10, 10), over a black frame.
RendererRun TexturedSpriteRun()
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kBw, GSPsm::C_32, kHeight);
  GifStream field;
  AppendUpload(field, 0, kBw, GSPsm::C_32, 0, 0, kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 4));
  AppendUpload(field, kTexBlock, 1, GSPsm::C_32, 0, 0, 64, 64, RandomBytes(64 * 64 * 4, 59));
  // DECAL: the texel is the pixel.
  field.Writes({{kFrame1, Frame(0, kBw, GSPsm::C_32)},
                {kScissor1, Scissor(0, kWidth - 1, 0, kHeight - 1)},
                {kTest1, 0},
                {kTex0_1, uint64_t{kTexBlock} | uint64_t{1} << 14 | uint64_t{GSPsm::C_32} << 20 | uint64_t{6} << 26 |
                            uint64_t{6} << 30 | uint64_t{1} << 34 | uint64_t{1} << 35},
                {kTex1_1, 0},
                {kClamp1, 1 | 1 << 2}});
  const uint64_t q = uint64_t{0x3F800000} << 32;
  field.Writes({{kPrim, kSprite | kTextured | kUvForm},
                {kRgbaq, 0x80808080 | q},
                {kUv, 0},
                {kXyz2, uint64_t{10 * 16} | uint64_t{10 * 16} << 16},
                {kRgbaq, 0x80808080 | q},
                {kUv, uint64_t{64 * 16} | uint64_t{64 * 16} << 16},
                {kXyz2, uint64_t{74 * 16} | uint64_t{74 * 16} << 16}});
  run.fields = {field};
  return run;
}

class ReplacementPackVK : public RendererDifferentialTest
{
protected:
  void SetUp() override
  {
    RendererDifferentialTest::SetUp();
    m_saved_textures = EmuFolders::Textures;
    EmuFolders::Textures = dir.Path().string();
    GSSetRendererLinks(&links);
  }
  void TearDown() override
  {
    RendererDifferentialTest::TearDown();
    GSTextureReplacements::StopAll();
    GSSetRendererLinks(nullptr);
    EmuFolders::Textures = m_saved_textures;
  }

  // The picture's pixel at frame pixel (x, y).
  static uint32_t PixelAt(const RendererOutcome& out, uint32_t x, uint32_t y)
  {
    return out.pixels[size_t{y * out.height / kHeight} * out.width + x * out.width / kWidth];
  }

  GSScratchDirectory dir;
  RunningGameLinks links;

private:
  std::string m_saved_textures;
};

} // namespace

TEST_F(ReplacementPackVK, TheGamesPackReplacesTheTextureItsDumpNamed)
{
  options.DumpReplaceableTextures = true;
  const RendererOutcome original = Run(GSRendererType::Vulkan, TexturedSpriteRun());
  ASSERT_TRUE(original.ok) << original.error;
  ASSERT_TRUE(Eventually(GSTextureReplacements::LoaderQueueEmpty));
  GSTextureReplacements::StopLoaderThread();
  const std::filesystem::path game = dir.Path() / kSerial;
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(game / "dumps"))
    dumps.push_back(entry.path());
  ASSERT_EQ(dumps.size(), 1u) << "the sprite's texture is dumped into the serial's folder";
  ASSERT_TRUE(std::filesystem::is_directory(game / "replacements"));

  std::vector<uint32_t> pack(64 * 64, kPackColour);
  ASSERT_TRUE(GSTextureReplacements::SavePNGImage((game / "replacements" / dumps[0].filename()).string(), 64, 64,
                                                  reinterpret_cast<const uint8_t*>(pack.data()), 64 * 4));
  options.DumpReplaceableTextures = false;
  options.LoadTextureReplacements = true;
  options.LoadTextureReplacementsAsync = false;
  const RendererOutcome replaced = Run(GSRendererType::Vulkan, TexturedSpriteRun());
  ASSERT_TRUE(replaced.ok) << replaced.error;

  // Inside the sprite the pack's colour (alpha doubled to 0xFF in the picture), outside it the frame.
  EXPECT_NE(PixelAt(original, 40, 40) & 0xFFFFFF, kPackColour & 0xFFFFFF);
  EXPECT_EQ(PixelAt(replaced, 40, 40) & 0xFFFFFF, kPackColour & 0xFFFFFF);
  EXPECT_EQ(PixelAt(replaced, 100, 100) & 0xFFFFFF, 0u);
}
