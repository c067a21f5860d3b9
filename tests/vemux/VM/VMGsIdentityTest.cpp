// The running game's identity as the machine's GS links give it to the renderer: the names and
// folders of screenshots, video captures, GS dumps and texture replacements and dumps.
#include "BootedGameGs.h"

#include "gs/Renderers/Common/CpuTexture.h"

#include "common/Eventually.h"
#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/Renderers/Common/GSDumpFile.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder)
{
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
  {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  return files;
}

class GameIdentity : public BootedGameGs
{
public:
  void SetUp() override
  {
    BootedGameGs::SetUp();
    ASSERT_EQ(VMManager::CurrentDiscSerial(), kSerial);
  }
};

} // namespace

TEST_F(GameIdentity, TheLinksAnswerTheBootedGame)
{
  GSRendererLinks& links = GSLinks();
  EXPECT_EQ(&links, &vmGsRendererLinks());
  EXPECT_EQ(links.CurrentTitle(true), kTitle);
  EXPECT_EQ(links.CurrentDiscSerial(), kSerial);
  EXPECT_EQ(fmt::format("{:08X}", links.CurrentDiscCRC()), FixtureValue("harbour.txt", "crc"));
  EXPECT_NE(links.CurrentDiscCRC(), 0u);
}

TEST_F(GameIdentity, AScreenshotByGameLandsInTheGamesFolderUnderItsTitle)
{
  g_gs_active_options.OrganizeScreenshotsByGame = true;
  renderer->RequestScreenshot("", 0);
  Field();
  GSRenderer::JoinScreenshotThreads();
  const std::vector<std::filesystem::path> files = FilesBelow(dir.path() / "snaps");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), dir.path() / "snaps" / kTitle);
  EXPECT_EQ(files[0].filename().string().rfind(fmt::format("{}_{}_", kTitle, kSerial), 0), 0u) << files[0];
  EXPECT_EQ(files[0].extension(), ".png");
}

TEST_F(GameIdentity, AVideoCaptureIsNamedByTitleAndSerial)
{
  const std::string name = GSHotkeys::Links().MakeCaptureFileName();
  EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path() / "videos");
  EXPECT_EQ(std::filesystem::path(name).filename().string().rfind(fmt::format("{}_{}_", kTitle, kSerial), 0), 0u)
    << name;
}

TEST_F(GameIdentity, AGSDumpHeaderCarriesTheSerialAndCrc)
{
  g_gs_active_options.GSDumpCompression = 0;
  renderer->RequestScreenshot("", 1);
  for (int field = 0; field < 3; field++)
    Field();
  std::vector<std::filesystem::path> dumps;
  for (const std::filesystem::path& file : FilesBelow(dir.path() / "snaps"))
  {
    if (file.extension() == ".gs")
      dumps.push_back(file);
  }
  ASSERT_EQ(dumps.size(), 1u);
  Error error;
  std::unique_ptr<GSDumpFile> dump = GSDumpFile::OpenByExtension(dumps[0].c_str(), &error);
  ASSERT_TRUE(dump && dump->ParseDump(&error)) << error.description;
  EXPECT_EQ(dump->GetSerial(), kSerial);
  EXPECT_EQ(fmt::format("{:08X}", dump->GetCRC()), FixtureValue("harbour.txt", "crc"));
}

TEST_F(GameIdentity, TexturesAreDumpedAndReplacedInTheSerialsFolder)
{
  g_gs_active_options.DumpReplaceableTextures = true;
  GSTextureReplacements::StartUp();
  const GSTextureCache::HashCacheKey key = DumpSmallTexture();
  ASSERT_TRUE(Eventually(GSTextureReplacements::LoaderQueueEmpty));
  GSTextureReplacements::StopLoaderThread();
  const std::filesystem::path game = dir.path() / "textures" / kSerial;
  const std::vector<std::filesystem::path> dumped = FilesBelow(game / "dumps");
  ASSERT_EQ(dumped.size(), 1u);

  // A pack of the game's own: a 16 x 16 picture under the dump's name takes the texture's place.
  std::vector<uint8_t> pixels(16 * 16 * 4, 0x66);
  ASSERT_TRUE(GSTextureReplacements::SavePNGImage((game / "replacements" / dumped[0].filename()).string(), 16, 16,
                                                  pixels.data(), 64));
  g_gs_active_options.DumpReplaceableTextures = false;
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = false;
  GSTextureReplacements::StopAll();
  GSTextureReplacements::StartUp();
  bool pending = false;
  uint8_t alpha[2] = {};
  const std::unique_ptr<GSTexture> replacement(GSTextureReplacements::FindReplacementTexture(key, false, &pending, alpha));
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->GetWidth(), 16);
  EXPECT_EQ(alpha[0], 0x66);
}
