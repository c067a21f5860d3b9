#include "DDSFileBuilder.h"
#include "ReplacementFixture.h"

#include "vemux/GS/GSFmvState.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/ScratchFiles.h"

#include "common/FileSystem.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <future>
#include <optional>

// Texture names in file names, the scan of a game's replacement folder, and replacements loaded
// in place or on the worker and handed to the hash cache at the next vsync.

namespace GSR = GSTextureReplacements;

namespace {

// PSM 0, 64 x 64.
constexpr uint32_t kBits64 = 0 | 6 << 6 | 6 << 10;

GSTextureCache::HashCacheKey Key(uint64_t hash, uint32_t bits = kBits64, uint64_t clut = 0)
{
  GSR::TextureName name;
  name.TEX0_hash = hash;
  name.CLUT_hash = clut;
  name.bits = bits;
  return GSR::KeyFromTextureName(name);
}

// A 64 x 64 PNG whose alpha runs from 0x10 to 0x70.
void WritePng(const std::filesystem::path& path)
{
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (size_t i = 0; i < pixels.size(); i++)
    pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 0x10 + (i / 4) % 0x61 : i);
  ASSERT_TRUE(GSR::SavePNGImage(path.string(), 64, 64, pixels.data(), 256));
}

// Local memory fills the format table the names consult.
class TextureNames : public testing::Test
{
protected:
  GSLocalMemory mem;
};

std::optional<GSR::TextureName> Parse(const char* file_name)
{
  return GSR::TextureNameFromFileName(file_name);
}

} // namespace

TEST_F(TextureNames, FileNamesParseInTheSixPatterns)
{
  struct Case
  {
    const char* file;
    bool ok;
    uint64_t tex0, clut;
    uint32_t width, height, bits;
  };
  const Case cases[] = {
    {"1a2b-3c4d-r32x64-00002200.png", true, 0x1a2b, 0x3c4d, 32, 64, 0x2200},
    {"1a2b-r32x64-00002200.dds", true, 0x1a2b, 0, 32, 64, 0x2200},
    {"1a2b-3c4d-r40000000200000-00002200.png", true, 0x1a2b, 0x3c4d, 32, 64, 0x2200},
    {"1a2b-r40000000200000-00002200.png", true, 0x1a2b, 0, 32, 64, 0x2200},
    {"1a2b-3c4d-00002213.png", true, 0x1a2b, 0x3c4d, 0, 0, 0x2213},
    {"1a2b-00006200.png", true, 0x1a2b, 0, 0, 0, 0x2200},  // bit 14 is cleared
    {"1a2b-00002200-mip1.png", false, 0, 0, 0, 0, 0},
    {"1a2b-3c4d-00002200-mip2.png", false, 0, 0, 0, 0, 0},
    {"1a2b-00002200", false, 0, 0, 0, 0, 0},
    {"picture.png", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::optional<GSR::TextureName> name = Parse(c.file);
    ASSERT_EQ(name.has_value(), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(name->TEX0_hash, c.tex0);
    EXPECT_EQ(name->CLUT_hash, c.clut);
    EXPECT_EQ(name->region_width, c.width);
    EXPECT_EQ(name->region_height, c.height);
    EXPECT_EQ(name->bits, c.bits);
    EXPECT_EQ(name->mip_level, 0u);
  }
}

TEST_F(TextureNames, KeysAndNamesConvertBothWays)
{
  GSTextureCache::HashCacheKey key;
  key.TEX0_hash = 0x1234;
  key.CLUT_hash = 0x5678;
  key.TEX0.PSM = 19;  // PSMT8: the palette counts
  key.TEX0.TW = 8;
  key.TEX0.TH = 7;
  key.region_width = 100;
  GSR::TextureName name = GSR::TextureNameFromKey(key, 2);
  EXPECT_EQ(name.CLUT_hash, 0x5678u);
  EXPECT_EQ(name.bits, 19u | 8u << 6 | 7u << 10);
  EXPECT_EQ(name.mip_level, 2u);
  EXPECT_TRUE(GSR::KeyFromTextureName(name) == key);

  key.TEX0.PSM = 2;  // PSMCT16: TEXA counts, the palette never
  key.TEXA.TA0 = 0x12;
  key.TEXA.AEM = 1;
  key.TEXA.TA1 = 0x80;
  name = GSR::TextureNameFromKey(key, 0);
  EXPECT_EQ(name.CLUT_hash, 0u);
  EXPECT_EQ(name.bits, 2u | 8u << 6 | 7u << 10 | 0x12u << 15 | 1u << 23 | 0x80u << 24);
  GSTextureCache::HashCacheKey back = GSR::KeyFromTextureName(name);
  key.CLUT_hash = 0;
  EXPECT_TRUE(back == key);

  // Names differing in any field differ.
  GSR::TextureName other = name;
  other.mip_level = 1;
  EXPECT_FALSE(other == name);
}

TEST_F(ReplacementTest, ScanFindsNamedFilesInEverySubFolderFirstOneWinning)
{
  g_gs_active_options.LoadTextureReplacements = true;
  const std::filesystem::path root = GameFolder("replacements");
  std::filesystem::create_directories(root / "a" / "b" / "c");
  std::filesystem::create_directories(root / "other");
  WriteBytes(root / "a" / "b" / "c" / "1a2b-00006200.png", "x");
  WriteBytes(root / "1a2b-3c4d-00002213.dds", "x");
  WriteBytes(root / "1a2b-00002200-mip1.png", "x");
  WriteBytes(root / "1a2b-00002200.jpg", "x");
  WriteBytes(root / "notes.png", "x");
  WriteBytes(root / "other" / "99-00001980.png", "x");
  WriteBytes(root / "a" / "99-00001980.png", "x");
  GSR::StartUp();

  const GSR::NameMap& files = GSR::ReplacementFiles();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(GSR::HasAnyReplacementFiles());
  const std::optional<GSR::TextureName> deep = Parse("1a2b-00002200.png");
  ASSERT_EQ(files.count(*deep), 1u);
  EXPECT_EQ(files.at(*deep), (root / "a" / "b" / "c" / "1a2b-00006200.png").string());

  // Of the two same names the one listed first is kept.
  std::vector<FileSystem::FoundEntry> listed;
  FileSystem::FindEntries(root.c_str(), "99-00001980.png", FileSystem::FindFiles | FileSystem::FindRecursive,
                          &listed);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(files.at(*Parse("99-00001980.png")), listed[0].name);

  // A palette texture's name matches any palette through the palette-free set.
  EXPECT_TRUE(GSR::HasReplacementForAnyPalette(Key(0x1a2b, 0x2213, 0x9999)));
  EXPECT_FALSE(GSR::HasReplacementForAnyPalette(Key(0x1a2c, 0x2213, 0x3c4d)));
  EXPECT_TRUE(messages().empty());
}

TEST_F(ReplacementTest, ScanStopsWithoutSerialOrLoadingAndWarnsOfCaseMismatches)
{
  g_gs_active_options.LoadTextureReplacements = false;
  g_gs_active_options.DumpReplaceableTextures = true;
  WriteBytes(GameFolder("replacements") / "1a2b-00002200.png", "x");
  GSR::StartUp();
  EXPECT_TRUE(GSR::LoaderThreadRunning());
  EXPECT_FALSE(GSR::HasAnyReplacementFiles());

  GSR::StopAll();
  g_gs_active_options.LoadTextureReplacements = true;
  links.serial.clear();
  GSR::StartUp();
  EXPECT_FALSE(GSR::HasAnyReplacementFiles());

  // The folder is named in another case than the serial: reported, not corrected.
  GSR::StopAll();
  links.serial = "slus_123.45";
  GameFolder("replacements");
  links.serial = "SLUS_123.45";
  GSR::StartUp();
  EXPECT_TRUE(GSR::HasAnyReplacementFiles());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "TextureReplacementDirCaseMismatch|Texture replacement directory " +
                             (dir.Path() / "slus_123.45").string() +
                             " will not work on case sensitive filesystems.\nRename it to " +
                             (dir.Path() / "SLUS_123.45").string() + " to remove this warning.|10");
}

TEST_F(ReplacementTest, LoadsInPlaceAreCachedAndUploaded)
{
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = false;
  WritePng(GameFolder("replacements") / "1a2b-00001980.png");
  WriteBytes(GameFolder("replacements") / "5-00001980.png", "not a picture");
  GSR::StartUp();

  bool pending = true;
  uint8_t alpha[2] = {};
  GSTexture* texture = GSR::FindReplacementTexture(Key(0x1a2b), false, &pending, alpha);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(pending);
  EXPECT_EQ(texture->GetWidth(), 64);
  EXPECT_EQ(alpha[0], 0x10);
  EXPECT_EQ(alpha[1], 0x70);
  EXPECT_EQ(GSR::ReplacementCount(), 1);
  device.ReturnToPool(texture);

  EXPECT_EQ(GSR::FindReplacementTexture(Key(0x99), false, &pending, alpha), nullptr);
  {
    LogCapture log;
    EXPECT_EQ(GSR::FindReplacementTexture(Key(0x5), false, &pending, alpha), nullptr);
    EXPECT_EQ(GSR::FindReplacementTexture(Key(0x5), false, &pending, alpha), nullptr);
    const std::string line = "Failed to load replacement texture " + (GameFolder("replacements") / "5-00001980.png").string();
    const std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos);  // tried again
  }
  EXPECT_FALSE(pending);
}

TEST_F(ReplacementTest, BackgroundLoadsReachTheHashCacheAtTheNextCollection)
{
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = true;
  WritePng(GameFolder("replacements") / "1a2b-00001980.png");
  WritePng(GameFolder("replacements") / "3c-00001980.png");
  GSR::StartUp();

  bool pending = false;
  uint8_t alpha[2] = {};
  EXPECT_EQ(GSR::FindReplacementTexture(Key(0x1a2b), false, &pending, alpha), nullptr);
  EXPECT_TRUE(pending);
  ASSERT_TRUE(WaitUntil([] { return GSR::ReplacementCount() == 1; }));
  EXPECT_TRUE(cache->hash_cache.empty());
  GSR::CollectLoadedReplacements();
  const auto it = cache->hash_cache.find(Key(0x1a2b));
  ASSERT_NE(it, cache->hash_cache.end());
  EXPECT_TRUE(it->second.is_replacement);
  EXPECT_EQ(it->second.alpha_min, 0x10);
  EXPECT_EQ(it->second.alpha_max, 0x70);
  EXPECT_EQ(it->second.texture->GetWidth(), 64);

  // A later lookup finds the loaded image at once.
  GSTexture* again = GSR::FindReplacementTexture(Key(0x1a2b), false, &pending, alpha);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(pending);
  device.ReturnToPool(again);

  // A preload is collected without a texture; a real request made meanwhile gets one. The loader
  // is held busy until the request is made, so the preload is still queued then.
  std::promise<void> release;
  GSR::QueueLoaderWork([held = release.get_future().share()] { held.wait(); }, true);
  GSR::PrecacheReplacementImages();
  EXPECT_EQ(GSR::FindReplacementTexture(Key(0x3c), false, &pending, alpha), nullptr);
  EXPECT_TRUE(pending);
  release.set_value();
  ASSERT_TRUE(WaitUntil([] { return GSR::ReplacementCount() == 2; }));
  GSR::CollectLoadedReplacements();
  EXPECT_EQ(cache->hash_cache.size(), 2u);
}

TEST_F(ReplacementTest, PreloadsMakeNoTexturesAndFollowThePreloadOption)
{
  g_gs_active_options.LoadTextureReplacements = true;
  WritePng(GameFolder("replacements") / "1a2b-00001980.png");
  WritePng(GameFolder("replacements") / "3c-00001980.png");
  GSR::StartUp();
  EXPECT_EQ(GSR::ReplacementCount(), 0);

  VemuxConfig::GraphicsOptions previous = g_gs_active_options;
  g_gs_active_options.PrecacheTextureReplacements = true;
  GSR::ApplyOptionChanges(previous);
  ASSERT_TRUE(WaitUntil([] { return GSR::ReplacementCount() == 2; }));
  WaitUntil(GSR::LoaderQueueEmpty);
  GSR::CollectLoadedReplacements();
  EXPECT_TRUE(cache->hash_cache.empty());

  // Turning loading off empties everything; preloading while loading is off does nothing.
  previous = g_gs_active_options;
  g_gs_active_options.LoadTextureReplacements = false;
  g_gs_active_options.PrecacheTextureReplacements = false;
  GSR::ApplyOptionChanges(previous);
  EXPECT_FALSE(GSR::LoaderThreadRunning());
  EXPECT_FALSE(GSR::HasAnyReplacementFiles());
  EXPECT_EQ(GSR::ReplacementCount(), 0);
  previous = g_gs_active_options;
  g_gs_active_options.PrecacheTextureReplacements = true;
  GSR::ApplyOptionChanges(previous);
  EXPECT_EQ(GSR::ReplacementCount(), 0);

  // Loading on again rescans and preloads.
  previous = g_gs_active_options;
  g_gs_active_options.LoadTextureReplacements = true;
  GSR::ApplyOptionChanges(previous);
  EXPECT_TRUE(GSR::LoaderThreadRunning());
  EXPECT_TRUE(GSR::HasAnyReplacementFiles());
  EXPECT_TRUE(WaitUntil([] { return GSR::ReplacementCount() == 2; }));
}

TEST_F(ReplacementTest, UploadsCarryTheFileLevelsAndWarnOnceOfMissingCompressedMipmaps)
{
  DDSFileBuilder chain;
  chain.flags |= DDSFileBuilder::kMipMapCount;
  chain.mip_map_count = 9;
  chain.width = chain.height = 256;
  for (uint32_t size = 256; size >= 1; size /= 2)
    chain.data.resize(chain.data.size() + size * size * 4, 0x40);
  const std::string chain_path = dir.File("chain.dds");
  chain.Write(chain_path);
  std::optional<GSR::ReplacementImage> image = GSR::LoadReplacementImage(chain_path, false);
  ASSERT_TRUE(image.has_value());
  GSTexture* texture = GSR::UploadReplacementImage(*image, true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetMipmapLevels(), 9);
  EXPECT_EQ(Cpu(texture)->uploads, 9);
  device.ReturnToPool(texture);

  DDSFileBuilder bc3;
  bc3.Compressed("DXT5");
  bc3.data.assign(16, 0);
  bc3.data[0] = 0x20;  // alpha endpoints 0x20 and 0x00, every index 0
  const std::string bc3_path = dir.File("bc3.dds");
  bc3.Write(bc3_path);
  image = GSR::LoadReplacementImage(bc3_path, false);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->alpha_min, 0x20);
  EXPECT_EQ(image->alpha_max, 0x20);
  LogCapture log;
  for (int i = 0; i < 2; i++)
  {
    texture = GSR::UploadReplacementImage(*image, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetMipmapLevels(), 1);
    device.ReturnToPool(texture);
  }
  // Once per process: an earlier test in this process may have shown it already.
  EXPECT_LE(messages().size(), 1u);
  if (!messages().empty())
  {
    EXPECT_EQ(messages()[0], "DisablingReplacementAutoGeneratedMipmap|Disabling autogenerated mipmaps on one or more "
                             "compressed replacement textures. Please generate mipmaps when compressing your "
                             "textures.|10");
    EXPECT_NE(log.Text().find("Disabling autogenerated mipmaps on one or more compressed replacement textures."),
              std::string::npos);
  }

  // BC1 is opaque everywhere; a BC7 image with one block of no mode reaches alpha 0.
  DDSFileBuilder bc1;
  bc1.Compressed("DXT1").data = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // three colours, black
  bc1.Write(dir.File("bc1.dds"));
  image = GSR::LoadReplacementImage(dir.File("bc1.dds"), false);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->alpha_min, 0xFF);
  EXPECT_EQ(image->alpha_max, 0xFF);
  DDSFileBuilder bc7;
  bc7.DX10(98).width = 8;
  bc7.data.assign(32, 0xFF);
  bc7.data[16] = 0;
  bc7.Write(dir.File("bc7.dds"));
  image = GSR::LoadReplacementImage(dir.File("bc7.dds"), false);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->alpha_min, 0);

  const size_t lines = log.Text().size();
  WriteBytes(dir.File("1a2b-00001980.txt"), "x");
  EXPECT_FALSE(GSR::LoadReplacementImage(dir.File("1a2b-00001980.txt"), false).has_value());
  EXPECT_EQ(log.Text().size(), lines);
}

namespace {

// A 64 x 64 PSMCT32 texture in local memory whose replacement is a 128 x 128 PNG named after its
// key.
class HashCacheReplacements : public ReplacementTest
{
protected:
  HashCacheReplacements()
  {
    WriteRandomImage(mem, 0, 1, 0, GSRect{0, 0, 64, 64}, 5);
    EXPECT_TRUE(GSTextureCache::HashCacheKey::Create(tex0, GIFRegTEXA{}, nullptr, nullptr, {}, &key));
  }

  void WriteReplacement()
  {
    const GSR::TextureName name = GSR::TextureNameFromKey(key, 0);
    const std::string file = fmt::format("{:x}-{:08x}.png", name.TEX0_hash, name.bits);
    std::vector<uint8_t> pixels(128 * 128 * 4, 0x66);
    ASSERT_TRUE(GSR::SavePNGImage((GameFolder("replacements") / file).string(), 128, 128, pixels.data(), 512));
  }

  GSTextureCache::HashCacheEntry* Lookup()
  {
    bool paltex = false;
    return cache->LookupHashCache(tex0, GIFRegTEXA{}, paltex, nullptr, nullptr, {});
  }

  GIFRegTEX0 tex0 = TextureTex0(0, 1, 0, 6, 6);
  GSTextureCache::HashCacheKey key;
};

} // namespace

TEST_F(HashCacheReplacements, LookupsTakeTheReplacementInPlaceOfTheTexture)
{
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = false;
  WriteReplacement();
  GSR::StartUp();
  GSTextureCache::HashCacheEntry* entry = Lookup();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->is_replacement);
  EXPECT_EQ(entry->texture->GetWidth(), 128);
  EXPECT_EQ(entry->alpha_min, 0x66);
  EXPECT_GT(cache->hash_cache_replacement_memory_usage, 0u);
  EXPECT_EQ(cache->hash_cache_memory_usage, 0u);
}

TEST_F(HashCacheReplacements, ABackgroundLoadReplacesTheTextureAtTheNextCollection)
{
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = true;
  WriteReplacement();
  GSR::StartUp();
  GSTextureCache::HashCacheEntry* entry = Lookup();
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->is_replacement);
  EXPECT_EQ(entry->texture->GetWidth(), 64);
  ASSERT_TRUE(WaitUntil([] { return GSR::ReplacementCount() == 1; }));
  GSR::CollectLoadedReplacements();
  EXPECT_TRUE(entry->is_replacement);
  EXPECT_EQ(entry->texture->GetWidth(), 128);
}

TEST_F(HashCacheReplacements, LookupsDumpTheTexturesTheOptionsSelect)
{
  g_gs_active_options.DumpReplaceableTextures = true;
  GSR::StartUp();
  const GSR::TextureName name = GSR::TextureNameFromKey(key, 0);
  const std::filesystem::path file =
    dir.Path() / links.serial / "dumps" / fmt::format("{:x}-{:08x}.png", name.TEX0_hash, name.bits);
  g_gs_active_options.DumpDirectTextures = false;
  ASSERT_NE(Lookup(), nullptr);
  EXPECT_EQ(GSR::DumpedCount(), 0);
  cache->DropAll(true, false, true);
  g_gs_active_options.DumpDirectTextures = true;
  ASSERT_NE(Lookup(), nullptr);
  FinishQueuedWork();
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(HashCacheReplacements, LookupsDuringAFullMotionVideoDumpOnlyWhenTheOptionSaysSo)
{
  struct Case
  {
    const char* name;
    bool video_playing;
    bool dump_with_video;
    bool dumped;
  };
  const Case cases[] = {
    {"no video, option off", false, false, true},
    {"no video, option on", false, true, true},
    {"a video playing, option off", true, false, false},
    {"a video playing, option on", true, true, true},
  };
  g_gs_active_options.DumpReplaceableTextures = true;
  GSR::StartUp();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSR::ClearDumpedTextures();
    cache->DropAll(true, false, true);
    g_fmv_playing = c.video_playing;
    g_gs_active_options.DumpTexturesWithFMVActive = c.dump_with_video;
    ASSERT_NE(Lookup(), nullptr);
    EXPECT_EQ(GSR::DumpedCount(), c.dumped ? 1 : 0);
  }
  g_fmv_playing = false;
}
