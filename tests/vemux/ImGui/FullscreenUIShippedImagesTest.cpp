// The images the build ships in the resources folder, loaded through the interface's own SVG path:
// the About banner and the six compatibility star strips become the icon textures, and every
// region the game list names has a flag; each picture is rendered and its colours read back.
#include "ImGuiFixture.h"

#include "common/Image.h"
#include "vemux/GameList/GameListEntry.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"

#include <fmt/format.h>

namespace {

struct Rgba
{
  int r, g, b, a;
};

Rgba PixelAt(const RGBA8Image& image, uint32_t x, uint32_t y)
{
  const uint32_t pixel = image.GetPixels()[y * image.GetWidth() + x];
  return {static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>((pixel >> 16) & 0xFF),
          static_cast<int>(pixel >> 24)};
}

// How many pixels satisfy `test`.
template <typename Test>
size_t CountPixels(const RGBA8Image& image, Test test)
{
  size_t count = 0;
  for (uint32_t y = 0; y < image.GetHeight(); y++)
    for (uint32_t x = 0; x < image.GetWidth(); x++)
      count += test(PixelAt(image, x, y)) ? 1 : 0;
  return count;
}

RGBA8Image Rendered(const std::string& name, float width, float height, uint8_t fit_mode)
{
  std::optional<RGBA8Image> image = ImGuiFullscreen::RenderSvgImage(name, ImVec2(width, height), fit_mode);
  EXPECT_TRUE(image.has_value()) << name << " renders";
  return image ? std::move(*image) : RGBA8Image();
}

bool Near(const Rgba& pixel, int r, int g, int b)
{
  return pixel.a == 255 && std::abs(pixel.r - r) <= 8 && std::abs(pixel.g - g) <= 8 && std::abs(pixel.b - b) <= 8;
}

TEST_F(FullscreenTest, TheIconTexturesAreTheShippedBannerAndStars)
{
  ASSERT_TRUE(FullscreenUI::LoadIconTextures());
  const auto& state = FullscreenUI::Internal::State();
  EXPECT_NE(state.app_banner, ImGuiFullscreen::FallbackTexture());
  for (const auto& star : state.star_textures)
    EXPECT_NE(star, ImGuiFullscreen::FallbackTexture());
  FullscreenUI::DestroyTextures();

  // The banner: its blue badge, the white name and play sign on it.
  const RGBA8Image banner = Rendered("icons/AppBanner.svg", 500.0f, 76.0f, 0);
  EXPECT_GT(CountPixels(banner, [](const Rgba& p) { return Near(p, 0x2B, 0x58, 0xA6) || Near(p, 0x3A, 0x6C, 0xC0); }),
            20000u);
  EXPECT_GT(CountPixels(banner, [](const Rgba& p) { return Near(p, 255, 255, 255); }), 3000u);

  // Strip N fills the first N of its five stars in gold.
  for (int filled = 0; filled <= 5; filled++)
  {
    SCOPED_TRACE(filled);
    const RGBA8Image strip = Rendered(fmt::format("icons/star-{}.svg", filled), 64.0f, 16.0f, 0);
    for (uint32_t star = 0; star < 5; star++)
    {
      const Rgba centre = PixelAt(strip, static_cast<uint32_t>(6.4f + 12.8f * star), 9);
      EXPECT_EQ(Near(centre, 0xF5, 0xB9, 0x00), static_cast<int>(star) < filled) << "star " << star;
      EXPECT_GT(centre.a, 0);
    }
  }
}

TEST_F(FullscreenTest, EveryRegionOfTheGameListHasAFlag)
{
  for (uint32_t region = 0; region < static_cast<uint32_t>(GameList::Region::Count); region++)
  {
    const std::string code = GameList::RegionCode(static_cast<GameList::Region>(region));
    SCOPED_TRACE(code);
    // Fitted into a 4:3 box, as the game list's details fit it: opaque but for its smoothed edges.
    const RGBA8Image flag = Rendered(fmt::format("icons/flags/{}.svg", code), 48.0f, 36.0f, 1);
    EXPECT_GT(CountPixels(flag, [](const Rgba& p) { return p.a == 255; }), 48u * 36u * 8 / 10);
  }
  // A few flags by their colours: the stars and stripes, the red disc, and our own two.
  const auto count = [](const char* code, int r, int g, int b) {
    const RGBA8Image flag = Rendered(fmt::format("icons/flags/{}.svg", code), 64.0f, 48.0f, 1);
    return CountPixels(flag, [&](const Rgba& p) { return Near(p, r, g, b); });
  };
  EXPECT_GT(count("us", 0xBD, 0x3D, 0x44), 300u);
  EXPECT_GT(count("us", 0x19, 0x2F, 0x5D), 300u);
  EXPECT_GT(count("jp", 0xBC, 0x00, 0x2D), 200u);
  EXPECT_GT(count("Other", 0x46, 0x62, 0x7F), 1000u);
  EXPECT_GT(count("scn", 0xC8, 0x10, 0x2E), 200u);
}

} // namespace
