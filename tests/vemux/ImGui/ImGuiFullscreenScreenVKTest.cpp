// The toolkit drawn through the Vulkan device on lavapipe into an Xvfb window and read back from
// the X server: a choice pop-up over the Dark theme's background with the hint bar below it.
#include "gs/Renderers/Vulkan/UITextFont.h"
#include "gs/Renderers/Vulkan/VulkanWindowFixture.h"

#include "common/FileContents.h"
#include "common/LogRecorder.h"
#include "common/PerfTimer.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/ScratchFiles.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

std::atomic<uint64_t> s_ticks{0};
uint64_t ReadTicks()
{
  return s_ticks.load();
}

constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 360;

class FullscreenScreenVK : public VulkanPresentTest
{
protected:
  void PrepareDevice(GSDeviceVK&) override
  {
    m_window = std::make_unique<RegisteredWindow>();
    m_window->Open(kScreenWidth, kScreenHeight);
  }

  void SetUp() override
  {
    VulkanPresentTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(m_font.Use());
    s_ticks = PerfTimer::SecondsToTicks(1000.0);
    ImGuiManager::Internal::SetTickSourceForTests(ReadTicks);
    GSSetRendererLinks(&m_ui_links);
    ASSERT_TRUE(m_ui_links.InitializeUi()) << m_log.Text();
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    ASSERT_TRUE(ImGuiFullscreen::Initialize("fullscreenui/placeholder.png"));
  }

  void TearDown() override
  {
    ImGuiFullscreen::Shutdown(true);
    m_ui_links.TeardownUi(true);
    ImGuiManager::Internal::SetTickSourceForTests(nullptr);
    GSSetRendererLinks(nullptr);
    VulkanPresentTest::TearDown();
  }

  // One full-screen frame: the theme's background, the open dialogs and the hint bar, presented.
  void PresentFrame()
  {
    ImGuiFullscreen::UploadAsyncTextures();
    ImGuiFullscreen::BeginLayout();
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize,
                                                  ImGui::GetColorU32(ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background]));
    ImGuiFullscreen::SetHintBarText("\u21A7 Select    \u21A6 Back");
    ImGuiFullscreen::EndLayout();
    ASSERT_EQ(Device().BeginPresent(false), GSDevice::PresentResult::OK);
    Device().EndPresent();
    s_ticks += PerfTimer::SecondsToTicks(1.0 / 60.0);
    ImGuiManager::BeginUiFrame();
  }

  uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
  {
    return pixels[y * kScreenWidth + x] & 0xFFFFFFu;
  }

private:
  GSEntryLinks m_ui_links;
  UITextFont m_font;
};

TEST_F(FullscreenScreenVK, AChoicePopupDrawsOverTheDarkBackgroundAboveTheHintBar)
{
  ImGuiFullscreen::ShowChoicePopup("Language", {{"English", true}, {"Deutsch", false}, {"Suomi", false}}, false,
                                   [](int32_t, const std::string&, bool) {});
  for (int i = 0; i < 3; i++)
    PresentFrame();
  const std::vector<uint32_t> pixels = m_window->Pixels(kScreenWidth, kScreenHeight);
  ASSERT_EQ(pixels.size(), size_t(kScreenWidth) * kScreenHeight);

  // At 640 x 360 a unit is half a pixel: the pop-up is 300 wide and 10 + 11 + 20 + 3 x 23 = 110
  // high, centred on (320, (360 - 17) / 2), so it spans x 170-470 and y 116.5-226.5; its title
  // strip is 11 + 2 x 5 high; the hint bar fills the bottom 17 rows.
  constexpr uint32_t kBackground = 0x212121, kPrimary = 0x2E2E2E;
  // Outside the pop-up the modal's dimming lies over the background.
  EXPECT_NE(Pixel(pixels, 20, 20), kBackground);
  // The pop-up's padding: (33, 33, 33) at 0.949 over the background darkened by the dimming.
  constexpr uint32_t kPadding = 0x202020;
  EXPECT_EQ(Pixel(pixels, 174, 200), kPadding);
  EXPECT_EQ(Pixel(pixels, 465, 220), kPadding);

  size_t title_primary = 0, title_text = 0;
  for (uint32_t y = 120; y < 136; y++)
  {
    for (uint32_t x = 180; x < 460; x++)
    {
      const uint32_t p = Pixel(pixels, x, y);
      title_primary += p == kPrimary;
      title_text += p != kPrimary && p != kBackground;
    }
  }
  EXPECT_GT(title_primary, 100u) << "the title strip in Primary";
  EXPECT_GT(title_text, 10u) << "the title's text";

  for (uint32_t x : {2u, 100u, 300u})
    EXPECT_EQ(Pixel(pixels, x, 352), kPrimary) << "the hint bar at x " << x;
  size_t hint_text = 0;
  for (uint32_t y = 344; y < 360; y++)
    for (uint32_t x = 400; x < 640; x++)
      hint_text += Pixel(pixels, x, y) != kPrimary;
  EXPECT_GT(hint_text, 10u) << "the prompts at the right of the hint bar";
  EXPECT_EQ(ValidationErrors(), "");
}

// lavapipe's largest 2D texture as vulkaninfo reports it; 0 when it cannot be read.
uint32_t ReportedMaxImageDimension2D()
{
  FILE* pipe = popen("vulkaninfo 2>/dev/null | grep -m1 maxImageDimension2D", "r");
  if (!pipe)
    return 0;
  char line[256] = {};
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  pclose(pipe);
  unsigned value = 0;
  return read && std::sscanf(line, " maxImageDimension2D = %u", &value) == 1 ? value : 0;
}

TEST_F(FullscreenScreenVK, ImageFilesLoadIntoDeviceTexturesAndOversizedOnesAreRefused)
{
  ScratchDir scratch;
  // A smooth opaque 37 x 23 pattern, written by ImageMagick in three formats.
  std::vector<uint8_t> pattern;
  for (uint32_t y = 0; y < 23; y++)
    for (uint32_t x = 0; x < 37; x++)
      pattern.insert(pattern.end(), {uint8_t(x * 6), uint8_t(y * 10), uint8_t(120 + x + y), 255});
  std::ofstream(scratch.File("pattern.rgba"), std::ios::binary)
      .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));
  struct Case
  {
    const char* name;
    const char* options;
    bool exact;
  };
  const Case kCases[] = {{"p.png", "", true}, {"p.webp", "-define webp:lossless=true", true}, {"p.jpg", "-quality 100", false}};
  for (const Case& c : kCases)
  {
    const std::string path = scratch.File(c.name);
    ASSERT_EQ(std::system(("convert -size 37x23 -depth 8 rgba:'" + scratch.File("pattern.rgba") + "' " + c.options +
                           " '" + path + "'")
                              .c_str()),
              0);
    const ImGuiFullscreen::TextureHandle texture = ImGuiFullscreen::LoadTexture(path);
    ASSERT_NE(texture, ImGuiFullscreen::FallbackTexture()) << c.name;
    const std::vector<uint8_t> pixels = Download(static_cast<GSTextureVK&>(*texture));
    ASSERT_EQ(pixels.size(), pattern.size()) << c.name;
    if (c.exact)
    {
      EXPECT_TRUE(pixels == pattern) << c.name;
      continue;
    }
    ASSERT_EQ(std::system(("convert '" + path + "' -depth 8 rgba:'" + scratch.File("decoded.rgba") + "'").c_str()), 0);
    const std::vector<uint8_t> decoded = ReadFileBytes(scratch.File("decoded.rgba"));
    double sum = 0.0;
    for (size_t i = 0; i < decoded.size(); i++)
    {
      if (i % 4 != 3)
        sum += (double(pixels[i]) - decoded[i]) * (double(pixels[i]) - decoded[i]);
    }
    const double mse = sum / (decoded.size() / 4 * 3);
    EXPECT_TRUE(mse == 0.0 || 10.0 * std::log10(255.0 * 255.0 / mse) >= 40.0) << c.name << " mse " << mse;
  }

  const uint32_t limit = ReportedMaxImageDimension2D();
  ASSERT_GT(limit, 0u) << "vulkaninfo reports the limit";
  EXPECT_EQ(limit, Device().GetMaxTextureSize());
  const std::string wide = scratch.File("wide.png");
  // ImageMagick's policy caps widths at 16384, so Python's zlib writes this one.
  const std::string script =
      "import struct,sys,zlib\n"
      "w=int(sys.argv[1])\n"
      "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
      "raw=b'\\0'+b'\\x33\\x66\\x99\\xff'*w\n"
      "open(sys.argv[2],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,1,8,6,0,0,0))"
      "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b''))\n";
  std::ofstream(scratch.File("png.py")) << script;
  ASSERT_EQ(std::system(("python3 '" + scratch.File("png.py") + "' " + std::to_string(limit + 1) + " '" + wide + "'").c_str()), 0);
  ASSERT_EQ(std::system(("pngcheck -q '" + wide + "'").c_str()), 0) << "a valid PNG";
  const uint32_t pooled = Device().PooledTextureCount();
  LogRecorder log;
  EXPECT_EQ(ImGuiFullscreen::LoadTexture(wide), ImGuiFullscreen::FallbackTexture());
  EXPECT_EQ(Device().PooledTextureCount(), pooled) << "no pool request";
  const std::string text = log.Text();
  EXPECT_NE(text.find("exceeds the device limit"), std::string::npos) << text;
  EXPECT_EQ(ValidationErrors(), "");
}

} // namespace
