// Screenshot requests, their names and the threads that write them.
#include "RendererFixture.h"

#include "gs/GSScratchDirectory.h"

#include "common/Image.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"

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
