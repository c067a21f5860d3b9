#include "ImGuiFixture.h"

#include "common/FileContents.h"
#include "common/LogRecorder.h"
#include "vemux/ScratchFiles.h"
#include "common/Image.h"
#include "gs/Renderers/Common/CpuTexture.h"
#include "vemux/ImGui/LRUCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <list>
#include <random>

namespace {

using namespace ImGuiFullscreen;

// -- The cache against a plain model: a list in use order, oldest first. --

TEST(LRUCacheTest, SeededOperationsMatchAUseOrderModel)
{
  std::mt19937 random(20261217);
  constexpr size_t kCapacity = 6;
  LRUCache<int> cache(kCapacity);
  std::list<std::pair<std::string, int>> model;
  std::vector<int> evicted, model_evicted;
  cache.SetEvictHandler([&](int&& value) { evicted.push_back(value); });
  auto find = [&](const std::string& key) {
    return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
  };

  for (int step = 0; step < 4000; step++)
  {
    const std::string key = "k" + std::to_string(random() % 10);
    const int value = static_cast<int>(random() % 1000);
    switch (random() % 4)
    {
      case 0: {
        int* hit = cache.Lookup(key);
        const auto it = find(key);
        ASSERT_EQ(hit != nullptr, it != model.end()) << step;
        if (hit)
        {
          EXPECT_EQ(*hit, it->second) << step;
          model.splice(model.end(), model, it);
        }
        break;
      }
      case 1: {
        cache.Insert(key, value);
        if (const auto it = find(key); it != model.end())
        {
          model_evicted.push_back(it->second);
          model.erase(it);
        }
        else
        {
          while (model.size() >= kCapacity)
          {
            model_evicted.push_back(model.front().second);
            model.pop_front();
          }
        }
        model.emplace_back(key, value);
        break;
      }
      case 2:
        cache.Trim();
        break;
      default: {
        const auto it = find(key);
        EXPECT_EQ(cache.Remove(key), it != model.end()) << step;
        if (it != model.end())
        {
          model_evicted.push_back(it->second);
          model.erase(it);
        }
        break;
      }
    }
    ASSERT_EQ(cache.Size(), model.size()) << step;
    // The cache's stamps order its keys as the model does.
    std::vector<std::pair<uint64_t, std::string>> by_stamp;
    cache.ForEach([&](const std::string& k, int, uint64_t stamp) { by_stamp.emplace_back(stamp, k); });
    std::sort(by_stamp.begin(), by_stamp.end());
    std::vector<std::string> cache_order, model_order;
    for (const auto& [stamp, k] : by_stamp)
      cache_order.push_back(k);
    for (const auto& [k, v] : model)
      model_order.push_back(k);
    ASSERT_EQ(cache_order, model_order) << step;
  }
  EXPECT_EQ(evicted, model_evicted) << "every dropped value reaches the handler, replaced ones included";
}

TEST(LRUCacheTest, EdgeCases)
{
  // A full cache of 128 evicts exactly the least recently used on a new key.
  LRUCache<int> full(128);
  for (int i = 0; i < 128; i++)
    full.Insert("t" + std::to_string(i), i);
  full.Lookup("t0");
  full.Insert("new", 1000);
  EXPECT_EQ(full.Size(), 128u);
  EXPECT_NE(full.Lookup("t0"), nullptr) << "a hit bumps the stamp";
  EXPECT_EQ(full.Lookup("t1"), nullptr) << "the oldest entry went";
  full.Insert("t5", 55);
  EXPECT_EQ(full.Size(), 128u) << "replacing a key evicts nothing";
  EXPECT_EQ(*full.Lookup("t5"), 55);

  LRUCache<int> empty(0);
  empty.Insert("a", 1);
  EXPECT_EQ(empty.Size(), 1u) << "capacity 0 still holds the one inserted entry";
  empty.Trim();
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_FALSE(empty.Remove("a"));
}

TEST(FullscreenTextureMathTest, SvgKeysAndImageFitting)
{
  EXPECT_EQ(SvgTextureKey("fullscreenui/exit.svg", ImVec2(150, 150), 1), "fullscreenui/exit.svg_150x150_1");
  EXPECT_EQ(SvgTextureKey("a.svg", ImVec2(112.5f, 64), 0), "a.svg_112.5x64_0");

  struct Case
  {
    ImVec2 box, image;
    bool fill;
    ImVec2 min, max;
  };
  const Case kCases[] = {
      {{200, 100}, {100, 100}, false, {50, 0}, {150, 100}},
      {{200, 100}, {100, 100}, true, {0, -50}, {200, 150}},
      {{100, 200}, {200, 100}, false, {0, 75}, {100, 125}},
      {{100, 200}, {200, 100}, true, {-150, 0}, {250, 200}},
      {{100, 100}, {50, 50}, false, {0, 0}, {100, 100}},
      // A box or an image with no area, as a window shrunk below its layout gives: nothing.
      {{0, 0}, {100, 100}, false, {0, 0}, {0, 0}},
      {{-20, 40}, {100, 100}, true, {0, 0}, {0, 0}},
      {{200, 100}, {0, 0}, false, {0, 0}, {0, 0}},
      {{NAN, 100}, {100, 100}, false, {0, 0}, {0, 0}},
  };
  for (const Case& c : kCases)
  {
    const ImRect r = FitImageInSize(c.box, c.image, c.fill);
    EXPECT_EQ(r.Min.x, c.min.x);
    EXPECT_EQ(r.Min.y, c.min.y);
    EXPECT_EQ(r.Max.x, c.max.x);
    EXPECT_EQ(r.Max.y, c.max.y);
  }
  const ImRect moved = FitImageInRect(ImVec2(10, 20), ImVec2(210, 120), ImVec2(100, 100), false);
  EXPECT_EQ(moved.Min.x, 60.0f);
  EXPECT_EQ(moved.Min.y, 20.0f);
}

// -- Files that tools other than ours wrote. --

int Shell(const std::string& command)
{
  return std::system(command.c_str());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// ImageMagick's RGBA decoding of a file.
std::vector<uint8_t> DecodeWithConvert(const std::string& path, const std::string& scratch)
{
  const std::string raw = scratch + "/decoded.rgba";
  EXPECT_EQ(Shell("convert '" + path + "' -depth 8 rgba:'" + raw + "'"), 0) << path;
  return ReadFileBytes(raw);
}

// The texture's level 0 as RGBA bytes.
std::vector<uint8_t> Download(const TextureHandle& texture)
{
  CpuTexture* cpu = static_cast<CpuTexture*>(texture.get());
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < cpu->GetHeight(); y++)
  {
    const uint8_t* row = cpu->PixelAt(0, y);
    bytes.insert(bytes.end(), row, row + cpu->GetWidth() * 4);
  }
  return bytes;
}

// PSNR over the RGB of the pixels the mask selects.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::vector<bool>& mask)
{
  double sum = 0.0;
  size_t count = 0;
  for (size_t p = 0; p < mask.size(); p++)
  {
    if (!mask[p])
      continue;
    for (size_t c = 0; c < 3; c++)
    {
      const double d = static_cast<double>(a[p * 4 + c]) - static_cast<double>(b[p * 4 + c]);
      sum += d * d;
      count++;
    }
  }
  if (count == 0)
    return 0.0;
  if (sum == 0.0)
    return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

class FullscreenTexturesTest : public FullscreenTest
{
protected:
  FullscreenTexturesTest()
  {
    // A smooth opaque 37 x 23 pattern.
    for (uint32_t y = 0; y < kHeight; y++)
    {
      for (uint32_t x = 0; x < kWidth; x++)
      {
        pattern.insert(pattern.end(), {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 10),
                                       static_cast<uint8_t>(120 + x + y), 255});
      }
    }
    WriteFileBytes(scratch.File("pattern.rgba"), pattern);
  }

  std::string Make(const char* name, const char* options)
  {
    const std::string path = scratch.File(name);
    EXPECT_EQ(Shell("convert -size 37x23 -depth 8 rgba:'" + scratch.File("pattern.rgba") + "' " + options + " '" +
                  path + "'"),
              0);
    return path;
  }

  static constexpr uint32_t kWidth = 37, kHeight = 23;
  ScratchDir scratch;
  std::vector<uint8_t> pattern;
};

TEST_F(FullscreenTexturesTest, PngJpegAndWebpFilesLoadIntoTextures)
{
  struct Case
  {
    const char* name;
    const char* options;
    bool exact;
  };
  const Case kCases[] = {
      {"pattern.png", "", true},
      {"pattern.webp", "-define webp:lossless=true", true},
      {"pattern.jpg", "-quality 100", false},
  };
  const std::vector<bool> all(kWidth * kHeight, true);
  for (const Case& c : kCases)
  {
    const std::string path = Make(c.name, c.options);
    const TextureHandle texture = LoadTexture(path);
    ASSERT_NE(texture, nullptr) << c.name;
    ASSERT_NE(texture, FallbackTexture()) << c.name;
    ASSERT_EQ(texture->GetWidth(), static_cast<int32_t>(kWidth));
    ASSERT_EQ(texture->GetHeight(), static_cast<int32_t>(kHeight));
    const std::vector<uint8_t> pixels = Download(texture);
    if (c.exact)
      EXPECT_EQ(pixels, pattern) << c.name;
    else
      EXPECT_GE(Psnr(pixels, DecodeWithConvert(path, scratch.path().string()), all), 40.0) << c.name;
  }
}

TEST_F(FullscreenTexturesTest, HostileFilesGiveThePlaceholderAndOneLogLine)
{
  device.SetMaxTextureSize(64);
  const std::string good_png = Make("good.png", "");
  std::vector<uint8_t> bytes = ReadFileBytes(good_png);

  WriteFileBytes(scratch.File("truncated.png"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  WriteFileBytes(scratch.File("empty.png"), {});
  // The IHDR's width and height rewritten to 100000 (its CRC no longer matches either).
  std::vector<uint8_t> huge = bytes;
  for (size_t offset : {16u, 20u})
  {
    huge[offset] = 0x00;
    huge[offset + 1] = 0x01;
    huge[offset + 2] = 0x86;
    huge[offset + 3] = 0xA0;
  }
  WriteFileBytes(scratch.File("huge.png"), huge);
  // A JPEG whose Huffman tables have their bits flipped.
  std::vector<uint8_t> jpeg = ReadFileBytes(Make("good.jpg", "-quality 100"));
  for (size_t i = 0; i + 1 < jpeg.size(); i++)
  {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4)
    {
      for (size_t j = i + 5; j < std::min(jpeg.size(), i + 40); j++)
        jpeg[j] ^= 0xFF;
    }
  }
  WriteFileBytes(scratch.File("flipped.jpg"), jpeg);
  EXPECT_EQ(Shell("convert -size 65x4 xc:'#336699' -depth 8 PNG32:'" + scratch.File("wide.png") + "'"), 0);

  const char* kFiles[] = {"truncated.png", "empty.png", "huge.png", "flipped.jpg", "wide.png", "missing.png"};
  for (const char* name : kFiles)
  {
    const size_t creations = device.CallsOf("CreateBackendTexture").size();
    const uint32_t pooled = device.PooledTextureCount();
    LogRecorder log;
    const TextureHandle texture = LoadTexture(scratch.File(name));
    EXPECT_EQ(texture, FallbackTexture()) << name;
    // One line of the toolkit's (a decoder may add its own reason).
    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("exture resource"); at != std::string::npos; at = text.find("exture resource", at + 1))
      lines++;
    EXPECT_EQ(lines, 1u) << name << ": " << text;
    EXPECT_EQ(device.CallsOf("CreateBackendTexture").size(), creations) << name;
    EXPECT_EQ(device.PooledTextureCount(), pooled) << name;
  }
  device.SetMaxTextureSize(4096);
}

TEST_F(FullscreenTexturesTest, CachedLoadsKeepThePlaceholderForBadPathsUntilInvalidated)
{
  const std::string path = scratch.File("late.png");
  const TextureHandle first = GetCachedTexture(path);
  EXPECT_EQ(first, FallbackTexture());
  Make("late.png", "");
  EXPECT_EQ(GetCachedTexture(path), FallbackTexture()) << "no retry";
  EXPECT_TRUE(InvalidateCachedTexture(path));
  EXPECT_FALSE(InvalidateCachedTexture(path));
  const TextureHandle loaded = GetCachedTexture(path);
  EXPECT_NE(loaded, FallbackTexture());
  EXPECT_EQ(GetCachedTexture(path), loaded);
}

TEST_F(FullscreenTexturesTest, InitializeWithoutAPlaceholderFails)
{
  Shutdown(false);
  LogRecorder log;
  EXPECT_FALSE(Initialize("fullscreenui/none-such.png"));
  EXPECT_NE(log.Text().find("Missing placeholder texture 'fullscreenui/none-such.png', cannot continue"),
            std::string::npos);
  EXPECT_EQ(FallbackTexture(), nullptr);
}

// -- SVG against an independent renderer. --

constexpr const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">
<rect x="0" y="0" width="120" height="80" fill="#2060c0"/>
<rect x="10" y="10" width="50" height="60" fill="#f0d020"/>
<circle cx="88" cy="40" r="24" fill="#c03030"/>
</svg>
)";

TEST_F(FullscreenTexturesTest, SvgRendersAsAnIndependentRendererDoesInEveryFitMode)
{
  const std::string svg = scratch.File("icon.svg");
  std::ofstream(svg) << kSvg;
  struct Case
  {
    int width, height, mode;
  };
  const Case kCases[] = {{150, 150, 0}, {150, 150, 1}, {150, 150, 2}, {200, 100, 0}, {200, 100, 1}, {200, 100, 2}};
  for (const Case& c : kCases)
  {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string reference = scratch.File("reference.png");
    std::string command;
    if (c.mode == 0)
    {
      command = "rsvg-convert -w " + std::to_string(c.width) + " -h " + std::to_string(c.height) + " '" + svg +
                "' -o '" + reference + "'";
    }
    else
    {
      // Fit scales to the smaller, fill to the larger factor; either is centred on the target.
      const double sx = c.width / 120.0, sy = c.height / 80.0;
      const double scale = c.mode == 1 ? std::min(sx, sy) : std::max(sx, sy);
      const double width = 120.0 * scale, height = 80.0 * scale;
      command = fmt::format("rsvg-convert --page-width {}px --page-height {}px --left={}px --top={}px -w {}px -h {}px "
                            "'{}' -o '{}'",
                            c.width, c.height, (c.width - width) / 2.0, (c.height - height) / 2.0, width, height, svg,
                            reference);
    }
    ASSERT_EQ(Shell(command), 0) << command;
    const std::vector<uint8_t> expected = DecodeWithConvert(reference, scratch.path().string());
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.width * c.height * 4)) << size;

    const TextureHandle texture = SvgTextureAtSize(svg, ImVec2(c.width, c.height), static_cast<uint8_t>(c.mode));
    ASSERT_NE(texture, FallbackTexture()) << size << " mode " << c.mode;
    const std::vector<uint8_t> pixels = Download(texture);
    std::vector<bool> covered(static_cast<size_t>(c.width * c.height));
    size_t bars = 0;
    for (size_t p = 0; p < covered.size(); p++)
    {
      covered[p] = expected[p * 4 + 3] == 255;
      if (expected[p * 4 + 3] == 0)
      {
        bars++;
        EXPECT_EQ(pixels[p * 4 + 3], 0) << size << " mode " << c.mode << " pixel " << p;
      }
    }
    EXPECT_GE(Psnr(pixels, expected, covered), 30.0) << size << " mode " << c.mode;
    EXPECT_EQ(bars > 0, c.mode == 1) << size << " mode " << c.mode << ": only fit leaves bars";
  }
  EXPECT_NE(GetCachedTexture(SvgTextureKey(svg, ImVec2(150, 150), 1)), FallbackTexture())
      << "cached under the key";
}

} // namespace
