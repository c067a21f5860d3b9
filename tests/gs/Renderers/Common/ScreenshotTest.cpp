// Screenshot requests, their names and the threads that write them.
#include "FakeMTGSLinks.h"
#include "RendererFixture.h"

#include "gs/GSScratchDirectory.h"

#include "common/Image.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <filesystem>
#include <regex>

namespace {

class Screenshots : public RendererTest
{
protected:
  Screenshots() : m_saved_snapshots(EmuFolders::Snapshots)
  {
    EmuFolders::Snapshots = dir.Path().string();
    picture().circuit[0].texture = PatternTexture(640, 448);
  }
  ~Screenshots() override { EmuFolders::Snapshots = m_saved_snapshots; }


  GSScratchDirectory dir;

private:
  std::string m_saved_snapshots;
};

} // namespace

TEST_F(Screenshots, APngPathNamesTheFileAndTheFormatGivesItsExtension)
{
  g_gs_active_options.ScreenshotFormat = 1;
  g_gs_active_options.ScreenshotSize = 1;
  const std::string base = dir.File("shot");
  renderer().RequestScreenshot(base + ".PNG", 0);
  EXPECT_EQ(picture().ScreenshotPath(), base);
  VSync();
  EXPECT_FALSE(renderer().HasPendingScreenshot());
  GSRenderer::JoinScreenshotThreads();

  const std::string file = base + ".jpg";
  RGBA8Image image;
  ASSERT_TRUE(image.LoadFile(file.c_str()));
  // The output's own size, aspect corrected.
  EXPECT_EQ(image.GetWidth(), 640u);
  EXPECT_EQ(image.GetHeight(), 480u);
  const std::string key = "GSScreenshot_" + file;
  EXPECT_EQ(MessageTexts(key), (std::vector<std::string>{"Saving screenshot to 'shot.jpg'.", "Saved screenshot to 'shot.jpg'."}));
  EXPECT_EQ(Messages().front().icon, "\xef\x80\xb0");
  EXPECT_EQ(Messages().front().seconds, 60.0f);
  EXPECT_EQ(Messages().back().seconds, 5.0f);
}

TEST_F(Screenshots, APendingRequestIgnoresTheNextOneAndCancelForgetsIt)
{
  renderer().RequestScreenshot(dir.File("first.png"), 0);
  renderer().RequestScreenshot(dir.File("second.png"), 5);
  EXPECT_EQ(picture().ScreenshotPath(), dir.File("first"));
  EXPECT_EQ(picture().DumpFrames(), 0);
  renderer().CancelScreenshot();
  EXPECT_FALSE(renderer().HasPendingScreenshot());
  renderer().RequestScreenshot(dir.File("third.png"), 5);
  EXPECT_EQ(picture().ScreenshotPath(), dir.File("third"));
  EXPECT_EQ(picture().DumpFrames(), 5);
}

TEST_F(Screenshots, AWriteThatFailsIsReported)
{
  g_gs_active_options.ScreenshotFormat = 9; // past the formats: PNG
  renderer().RequestScreenshot(dir.File("missing/shot.png"), 0);
  VSync();
  GSRenderer::JoinScreenshotThreads();
  const std::vector<std::string> texts = MessageTexts("GSScreenshot_" + dir.File("missing/shot.png"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Failed to save screenshot to 'shot.png'.");
  EXPECT_EQ(Messages().back().seconds, 2.0f);
}

// Names from the game and the local time; a second name in the same second gets a counter.
TEST_F(Screenshots, NamesAreUniqueWithinASecond)
{
  links.title = "Talvoro: The \"Game\"";
  links.serial = "SLUS_299.17";
  const std::regex plain(R"(Talvoro_ The _Game__SLUS_299.17_(\d{14}))");
  const std::regex counted(R"(Talvoro_ The _Game__SLUS_299.17_(\d{14})_\((\d+)\))");
  // Retried until three names fall into one second.
  for (int attempt = 0; attempt < 100; attempt++)
  {
    const std::string names[3] = {GSRenderer::MakeCaptureFileName(), GSRenderer::MakeCaptureFileName(),
                                  GSRenderer::MakeCaptureFileName()};
    std::smatch first, second, third;
    ASSERT_TRUE(std::regex_match(names[1], second, counted) || std::regex_match(names[1], second, plain)) << names[1];
    if (!std::regex_match(names[0], first, plain) || !std::regex_match(names[1], second, counted) ||
        !std::regex_match(names[2], third, counted) || first[1] != second[1] || first[1] != third[1])
      continue;
    EXPECT_EQ(second[2], "2");
    EXPECT_EQ(third[2], "3");
    return;
  }
  FAIL() << "no three names within one second";
}

TEST_F(Screenshots, NamedRequestsGoIntoTheSnapshotsFolderOrTheGamesFolder)
{
  links.title = "Talvoro";
  renderer().RequestScreenshot("any", 0);
  EXPECT_EQ(std::filesystem::path(picture().ScreenshotPath()).parent_path(), dir.Path());
  renderer().CancelScreenshot();

  g_gs_active_options.OrganizeScreenshotsByGame = true;
  renderer().RequestScreenshot("", 0);
  EXPECT_EQ(std::filesystem::path(picture().ScreenshotPath()).parent_path(), dir.Path() / "Talvoro");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Talvoro"));
  const std::string file = picture().ScreenshotPath() + ".png";
  VSync();
  GSRenderer::JoinScreenshotThreads();
  EXPECT_TRUE(std::filesystem::exists(file));
}

namespace {

// The moments the screenshot hotkey may fire, as its links carry the request out on the GS
// thread: with a game picture or none, with fields coming or not (the landing window and a paused
// game have none), and with the window resized since the last field.
struct HotkeyMoment
{
  const char* name;
  bool picture_before;   // a field showed a picture before the request
  bool picture_after;    // the fields after the request have one
  bool running;          // fields come
  bool resize;           // the window goes from 1280x720 to 1920x1080 before the next field
  bool readback_fails;   // the device cannot download the picture
  const char* failure;   // the message, or null when the picture is saved
};

class ScreenshotHotkey : public Screenshots, public testing::WithParamInterface<HotkeyMoment>
{
protected:
  ScreenshotHotkey()
  {
    MTGS::SetLinks(&thread_links);
    device.window().surface_width = 1280;
    device.window().surface_height = 720;
  }
  ~ScreenshotHotkey() override { MTGS::SetLinks(nullptr); }

  std::vector<std::filesystem::path> Saved() const
  {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    {
      if (entry.path().extension() == ".png")
        files.push_back(entry.path());
    }
    return files;
  }

  FakeMTGSLinks thread_links;
  GSEntryHotkeyLinks hotkeys;
};

} // namespace

TEST_P(ScreenshotHotkey, SavesAPictureOrSaysWhyNot)
{
  const HotkeyMoment& moment = GetParam();
  GSTexture* const pattern = picture().circuit[0].texture;
  picture().circuit[0].texture = moment.picture_before ? pattern : nullptr;
  VSync();
  ClearMessages();

  thread_links.vm_running = moment.running;
  device.downloads_fail = moment.readback_fails;
  hotkeys.RequestScreenshot({}, 0);
  if (moment.resize)
  {
    device.window().surface_width = 1920;
    device.window().surface_height = 1080;
  }
  picture().circuit[0].texture = moment.picture_after ? pattern : nullptr;
  if (moment.running)
    VSync();
  EXPECT_FALSE(renderer().HasPendingScreenshot()) << "no request is left waiting for a field";
  GSRenderer::JoinScreenshotThreads();

  const std::vector<std::filesystem::path> saved = Saved();
  if (moment.failure)
  {
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(MessageTexts("GSScreenshot"), std::vector<std::string>{moment.failure});
    return;
  }
  ASSERT_EQ(saved.size(), 1u);
  RGBA8Image image;
  ASSERT_TRUE(image.LoadFile(saved[0].c_str()));
  // Fitted into the window the field was presented to.
  EXPECT_EQ(image.GetHeight(), moment.resize ? 1080u : 720u);
  EXPECT_TRUE(MessageTexts("GSScreenshot").empty());
}

INSTANTIATE_TEST_SUITE_P(
  Moments, ScreenshotHotkey,
  testing::Values(
    HotkeyMoment{"TheLandingWindow", false, false, false, false, false,
                 "Failed to render/download screenshot. No game picture has been drawn."},
    HotkeyMoment{"AGamesFirstField", false, true, true, false, false, nullptr},
    HotkeyMoment{"AFieldBeforeTheGameDraws", false, false, true, false, false,
                 "Failed to render/download screenshot. No game picture has been drawn."},
    HotkeyMoment{"DuringAResize", true, true, true, true, false, nullptr},
    HotkeyMoment{"APausedGame", true, false, false, false, false, nullptr},
    HotkeyMoment{"AReadbackThatFails", true, true, true, false, true,
                 "Failed to render/download screenshot. The graphics device could not read the picture back."}),
  [](const testing::TestParamInfo<HotkeyMoment>& info) { return std::string(info.param.name); });
