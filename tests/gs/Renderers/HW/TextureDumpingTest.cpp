#include "ReplacementFixture.h"

#include "gs/GSImageTool.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

// Texture dumps: file names as replacements must carry them, the pixels read back by ImageMagick,
// and each name dumped once until the set is emptied.

namespace GSR = GSTextureReplacements;

namespace {

class TextureDumping : public ReplacementTest
{
protected:
  TextureDumping()
  {
    g_gs_active_options.DumpReplaceableTextures = true;
    GSR::StartUp();
    WriteRandomImage(mem, 0, 4, 0, GSRect{0, 0, 256, 256}, 77);
  }

  // Dumps the 256 x 256 PSMCT32 texture at block 0 under a key of the given fields.
  void Dump(uint64_t hash, uint32_t psm, uint32_t level, GSTextureCache::SourceRegion region = {},
            uint64_t clut = 0)
  {
    GSTextureCache::HashCacheKey key;
    key.TEX0_hash = hash;
    key.CLUT_hash = clut;
    key.TEX0.PSM = psm;
    key.TEX0.TW = 8;
    key.TEX0.TH = 8;
    key.region_width = region.HasX() ? static_cast<uint32_t>(region.MaxX() - region.MinX()) : 0;
    key.region_height = region.HasY() ? static_cast<uint32_t>(region.MaxY() - region.MinY()) : 0;
    GSR::DumpTexture(key, TextureTex0(0, 4, 0, 8, 8), GIFRegTEXA{}, region, mem, level);
  }

  std::filesystem::path Dumped(const std::string& name) { return dir.Path() / links.serial / "dumps" / name; }

  // The texels of the rectangle as the texture reader gives them, rows packed.
  std::vector<uint8_t> Texels(const GSRect& rect)
  {
    const GSRect whole{0, 0, 256, 256};
    const std::vector<uint8_t> all = ReadTexels(mem, TextureTex0(0, 4, 0, 8, 8), GIFRegTEXA{}, whole, false);
    std::vector<uint8_t> out;
    for (int y = rect.top; y < rect.bottom; y++)
      out.insert(out.end(), all.begin() + (y * 256 + rect.left) * 4, all.begin() + (y * 256 + rect.right) * 4);
    return out;
  }
};

} // namespace

TEST_F(TextureDumping, TexturesAreWrittenUnderTheirReplacementNames)
{
  LogCapture log;
  Dump(0x1a2b, 0, 0);
  Dump(0x1a2b, 0, 1);
  Dump(0x1a2b, 2, 0, {}, 0x77);   // PSMCT16: never a palette hash
  Dump(0x1a2b, 19, 0, {}, 0x77);  // PSMT8: the palette hash is part of the name
  FinishQueuedWork();

  const std::filesystem::path top = Dumped("1a2b-00002200.png");
  ASSERT_TRUE(std::filesystem::exists(top));
  EXPECT_EQ(GSImageTool::Header(top.string()), "6 8 256 256");
  const std::string rgba = GSImageTool::Run("convert '" + top.string() + "' -depth 8 rgba:-");
  EXPECT_TRUE(std::vector<uint8_t>(rgba.begin(), rgba.end()) == Texels(GSRect{0, 0, 256, 256}));
  EXPECT_NE(log.Text().find("Dumping 256x256 texture '1a2b-00002200'."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Dumped("1a2b-00002200-mip1.png")));
  EXPECT_TRUE(std::filesystem::exists(Dumped("1a2b-00002202.png")));
  EXPECT_TRUE(std::filesystem::exists(Dumped("1a2b-77-00002213.png")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / links.serial / "replacements"));
  EXPECT_EQ(GSR::DumpedCount(), 4);

  // Dumps named for the top level are replacements; the mip level's is not.
  g_gs_active_options.LoadTextureReplacements = true;
  std::filesystem::copy_file(top, dir.Path() / links.serial / "replacements" / top.filename());
  std::filesystem::copy_file(Dumped("1a2b-00002200-mip1.png"),
                             dir.Path() / links.serial / "replacements" / "1a2b-00002200-mip1.png");
  GSR::StartLoaderThread();
  GSR::RescanReplacementDirectory();
  EXPECT_EQ(GSR::ReplacementFiles().size(), 1u);
}

TEST_F(TextureDumping, RegionsAreReadFromWholeBlocksAndCutOut)
{
  GSTextureCache::SourceRegion region;
  region.bits = 3 | uint64_t{103} << 16 | uint64_t{5} << 32 | uint64_t{55} << 48;
  Dump(0xbeef, 0, 0, region);
  FinishQueuedWork();
  const std::filesystem::path file = Dumped("beef-r100x50-00002200.png");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(GSImageTool::Header(file.string()), "6 8 100 50");
  const std::string rgba = GSImageTool::Run("convert '" + file.string() + "' -depth 8 rgba:-");
  EXPECT_TRUE(std::vector<uint8_t>(rgba.begin(), rgba.end()) == Texels(GSRect{3, 5, 103, 55}));
}

TEST_F(TextureDumping, EachNameIsDumpedOnceUntilTheSetIsEmptied)
{
  Dump(0x1a2b, 0, 0);
  FinishQueuedWork();
  std::filesystem::remove(Dumped("1a2b-00002200.png"));
  GSR::StartLoaderThread();
  Dump(0x1a2b, 0, 0);
  FinishQueuedWork();
  EXPECT_FALSE(std::filesystem::exists(Dumped("1a2b-00002200.png")));

  // Toggling dumping off and on empties the set.
  VemuxConfig::GraphicsOptions previous = g_gs_active_options;
  g_gs_active_options.DumpReplaceableTextures = false;
  GSR::ApplyOptionChanges(previous);
  EXPECT_EQ(GSR::DumpedCount(), 0);
  previous = g_gs_active_options;
  g_gs_active_options.DumpReplaceableTextures = true;
  GSR::ApplyOptionChanges(previous);
  Dump(0x1a2b, 0, 0);
  FinishQueuedWork();
  EXPECT_TRUE(std::filesystem::exists(Dumped("1a2b-00002200.png")));

  // A texture that already has a replacement file is not dumped.
  g_gs_active_options.LoadTextureReplacements = true;
  WriteBytes(GameFolder("replacements") / "5-00002200.png", "x");
  GSR::StartLoaderThread();
  GSR::RescanReplacementDirectory();
  Dump(0x5, 0, 0);
  FinishQueuedWork();
  EXPECT_FALSE(std::filesystem::exists(Dumped("5-00002200.png")));
}

TEST_F(TextureDumping, AFolderThatCannotBeMadeIsReportedOnceAndTheNameRemembered)
{
  WriteBytes(dir.Path() / "file", "x");
  EmuFolders::Textures = (dir.Path() / "file" / "textures").string();
  LogCapture log;
  Dump(0x1a2b, 0, 0);
  Dump(0x1a2c, 0, 0);
  FinishQueuedWork();
  EXPECT_EQ(GSR::DumpedCount(), 2);
  const std::string text = log.Text();
  const std::string line = "Failed to create texture dump folder";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);

  // Without a game nothing is written, but the name counts as handled.
  links.serial.clear();
  Dump(0x1a2d, 0, 0);
  EXPECT_EQ(GSR::DumpedCount(), 3);
}
