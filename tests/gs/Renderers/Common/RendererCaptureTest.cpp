// GS dumps that screenshot requests start, and the fields a video capture receives.
#include "RendererFixture.h"
#include "ToolRun.h"

#include "gs/GSScratchDirectory.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"

#include <filesystem>

namespace {

class RendererOutput : public RendererTest
{
protected:
  RendererOutput() : m_saved_config(g_emulator_config.GS)
  {
    picture().circuit[0].texture = PatternTexture(640, 448);
  }
  ~RendererOutput() override
  {
    GSCapture::StopCapture();
    g_emulator_config.GS = m_saved_config;
  }


  // ffprobe's count of video frames and the width of the first video stream.
  static std::string ProbeVideo(const std::string& file)
  {
    return RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames "
                   "-of csv=p=0 '" + file + "'")
      .output;
  }

  GSScratchDirectory dir;

private:
  VemuxConfig::GraphicsOptions m_saved_config;
};

} // namespace

TEST_F(RendererOutput, AScreenshotRequestWithFramesRecordsAGSDump)
{
  struct Case
  {
    uint8_t compression;
    int32_t frames;
    const char* file;
    const char* saving;
  };
  const Case cases[] = {
    {0, 1, "one.gs", "Saving single frame GS dump with no compression to 'one.gs'"},
    {1, 3, "three.gs.xz", "Saving multi-frame GS dump with LZMA compression to 'three.gs.xz'"},
    {2, 2, "two.gs.zst", "Saving multi-frame GS dump with Zstandard compression to 'two.gs.zst'"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    g_gs_active_options.GSDumpCompression = c.compression;
    const std::string base = dir.File(std::string(c.file).substr(0, std::string(c.file).find('.')));
    renderer().RequestScreenshot(base + ".png", c.frames);
    VSync();
    ASSERT_NE(renderer().dump, nullptr);
    EXPECT_EQ(MessageTexts("GSDump"), std::vector<std::string>{c.saving});
    // One vsync packet per later field until the writer is done.
    int fields = 0;
    while (renderer().dump && fields < 20)
    {
      VSync(fields & 1);
      fields++;
    }
    EXPECT_EQ(renderer().dump, nullptr);
    EXPECT_GE(fields, c.frames);
    EXPECT_EQ(MessageTexts("GSDump").back(), std::string("Saved GS dump to '") + c.file + "'.");
    // The container opens with the real tools and holds at least the GS state block.
    const char* unpack[] = {"cat", "xz -dc", "zstd -dc"};
    const ToolResult size = RunTool(std::string(unpack[c.compression]) + " '" + dir.File(c.file) + "' | wc -c");
    EXPECT_GT(std::stoul(size.output), 0x4001FDu);
    GSRenderer::JoinScreenshotThreads();
    EXPECT_TRUE(std::filesystem::exists(base + ".png")) << "the screenshot is taken too";
    ClearMessages();
  }
}

// A dump whose file cannot be written says so instead of announcing a saved dump.
TEST_F(RendererOutput, AGSDumpThatCannotBeWrittenIsReportedAsFailed)
{
  g_gs_active_options.GSDumpCompression = 0;
  renderer().RequestScreenshot(dir.File("missing/dump.png"), 1);
  VSync();
  for (int field = 0; field < 20 && renderer().dump; field++)
    VSync();
  EXPECT_EQ(renderer().dump, nullptr);
  const std::vector<std::string> texts = MessageTexts("GSDump");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Failed to save GS dump to 'dump.gs'.");
  for (const std::string& text : texts)
    EXPECT_EQ(text.find("Saved GS dump"), std::string::npos) << text;
}

TEST_F(RendererOutput, CapturedFieldsAreTheOutputOrAScaledCopy)
{
  g_emulator_config.GS.EnableVideoCapture = true;
  g_emulator_config.GS.EnableAudioCapture = false;
  // Duplicates are presented while capturing.
  g_gs_active_options.SkipDuplicateFrames = true;
  links.frame_rate_source = 1;
  struct Case
  {
    const char* file;
    GSSize size;
    size_t stretches; // per field
    const char* probe;
  };
  const Case cases[] = {
    {"same.mkv", {640, 448}, 0, "640,448,4\n"},
    {"half.mkv", {320, 224}, 1, "320,224,4\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(renderer().StartVideoCapture(dir.File(c.file), c.size));
    device.ClearCalls();
    links.updates.clear();
    for (int field = 0; field < 4; field++)
      VSync(field & 1, false);
    GSCapture::StopCapture();
    const std::vector<RecordingDevice::Call> stretches = device.CallsOf("DoStretchRectConvert");
    ASSERT_EQ(stretches.size(), 4 * c.stretches);
    for (const RecordingDevice::Call& s : stretches)
    {
      EXPECT_EQ(s.key.bits, 0xF00u);
      EXPECT_TRUE(s.linear);
      EXPECT_EQ(s.dst->GetWidth(), c.size.width);
      EXPECT_TRUE(device.ListsInPool(s.dst)) << "the copy goes back to the pool";
    }
    for (const RecordingLinks::Update& u : links.updates)
      EXPECT_FALSE(u.skipped_present);
    EXPECT_EQ(ProbeVideo(dir.File(c.file)), c.probe);
  }
}

TEST_F(RendererOutput, ACaptureWithoutASizeTakesTheConfiguredOrTheDisplaySize)
{
  g_emulator_config.GS.EnableVideoCapture = true;
  g_emulator_config.GS.EnableAudioCapture = false;
  VSync(); // a 640 x 448 display
  g_gs_active_options.VideoCaptureWidth = 320;
  g_gs_active_options.VideoCaptureHeight = 240;
  for (bool automatic : {false, true})
  {
    SCOPED_TRACE(automatic);
    g_gs_active_options.VideoCaptureAutoResolution = automatic;
    ASSERT_TRUE(renderer().StartVideoCapture(dir.File(automatic ? "auto.mkv" : "set.mkv"), {0, 0}));
    EXPECT_EQ(GSCapture::GetCaptureSize().width, automatic ? 640u : 320u);
    EXPECT_EQ(GSCapture::GetCaptureSize().height, automatic ? 448u : 240u);
    GSCapture::StopCapture();
  }
}
