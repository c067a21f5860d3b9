// Video capture through the FFmpeg libraries loaded at run time; ffprobe reads back what was
// written.
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/RecordingDevice.h"
#include "gs/Renderers/Common/ToolRun.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::mutex s_messages_mutex;
std::vector<std::string> s_messages;

void RecordMessage(std::string_view key, std::string_view, std::string_view message, float)
{
  std::lock_guard lock(s_messages_mutex);
  s_messages.push_back(std::string(key) + ": " + std::string(message));
}

// ffprobe's view of each stream: key=value lines per stream.
std::vector<std::map<std::string, std::string>> Probe(const std::string& file)
{
  const ToolResult probe = RunTool("ffprobe -v error -count_frames -show_entries "
                                   "stream=codec_name,codec_type,width,height,nb_read_frames,sample_rate,channels "
                                   "-of default=nw=1 '" + file + "'");
  std::vector<std::map<std::string, std::string>> streams;
  size_t start = 0;
  while (start < probe.output.size())
  {
    const size_t end = probe.output.find('\n', start);
    const std::string line = probe.output.substr(start, end - start);
    start = end == std::string::npos ? probe.output.size() : end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    if (line.compare(0, eq, "codec_name") == 0)
      streams.emplace_back();
    if (!streams.empty())
      streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return streams;
}

class GSCaptureFiles : public testing::Test
{
protected:
  GSCaptureFiles()
  {
    saved_ = g_emulator_config.GS;
    GSMessages::SetSink(RecordMessage);
    std::lock_guard lock(s_messages_mutex);
    s_messages.clear();
  }
  ~GSCaptureFiles() override
  {
    GSCapture::StopCapture();
    GSMessages::SetSink(nullptr);
    g_emulator_config.GS = saved_;
  }

  std::vector<std::string> Messages()
  {
    std::lock_guard lock(s_messages_mutex);
    return s_messages;
  }

  // count blocks of 64 stereo frames of a 440 Hz tone at 48000 Hz.
  static void DeliverTone(uint32_t blocks)
  {
    float block[64 * 2];
    for (uint32_t b = 0; b < blocks; b++)
    {
      for (uint32_t i = 0; i < 64; i++)
        block[2 * i] = block[2 * i + 1] = 0.25f * std::sin(float(b * 64 + i) * 440.0f * 6.2831853f / 48000.0f);
      GSCapture::DeliverAudioFrames(block);
    }
  }

  GSScratchDirectory dir;
  VemuxConfig::GraphicsOptions saved_;
};

TEST_F(GSCaptureFiles, AudioOnlyCaptureEncodesEveryFullFrame)
{
  g_emulator_config.GS.EnableVideoCapture = false;
  g_emulator_config.GS.EnableAudioCapture = true;
  // mp4 takes AAC by default: planar samples in frames of 1024, reached through the resampler;
  // Matroska with PCM takes the float samples as they are, in blocks of any size.
  const struct
  {
    const char* file;
    const char* codec;
    const char* codec_name;
  } cases[] = {{"tone.mp4", "", "aac"}, {"tone.mka", "pcm_f32le", "pcm_f32le"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.file);
    g_emulator_config.GS.AudioCaptureCodec = c.codec;
    const std::string file = dir.File(c.file);
    ASSERT_TRUE(GSCapture::StartCapture(60.0f, {640, 480}, 4.0f / 3.0f, file));
    EXPECT_TRUE(GSCapture::IsCaptureActive());
    EXPECT_FALSE(GSCapture::IsCapturingVideo());
    DeliverTone(1500); // 2 s
    GSCapture::StopCapture();
    EXPECT_FALSE(GSCapture::IsCaptureActive());

    const auto streams = Probe(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), c.codec_name);
    EXPECT_EQ(streams[0].at("sample_rate"), "48000");
    EXPECT_EQ(streams[0].at("channels"), "2");
    const ToolResult duration =
      RunTool("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "'");
    EXPECT_NEAR(std::atof(duration.output.c_str()), 2.0, 0.1);
  }
  const std::vector<std::string> messages = Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "GSCapture: Starting capturing audio to 'tone.mp4'.");
  EXPECT_EQ(messages[1], "GSCapture: Stopped capturing audio to 'tone.mp4'.");
}

TEST_F(GSCaptureFiles, VideoSizeIsRoundedUpToMultiplesOfEight)
{
  g_emulator_config.GS.EnableVideoCapture = true;
  g_emulator_config.GS.EnableAudioCapture = true;
  ASSERT_TRUE(GSCapture::StartCapture(59.94f, {641, 479}, 4.0f / 3.0f, dir.File("clip.mp4")));
  EXPECT_TRUE(GSCapture::IsCapturingVideo());
  EXPECT_EQ(GSCapture::GetCaptureSize().width, 648u);
  EXPECT_EQ(GSCapture::GetCaptureSize().height, 480u);
  EXPECT_EQ(GSCapture::ElapsedTimeText(), "00:00:00");
  GSCapture::StopCapture();
  EXPECT_EQ(GSCapture::ElapsedTimeText(), "");
  EXPECT_EQ(Messages().front(), "GSCapture: Starting capturing audio and video to 'clip.mp4'.");
}

TEST_F(GSCaptureFiles, FieldsAreEncodedWithTheirAudioAtTheCaptureSize)
{
  RecordingDevice device;
  g_active_gs_device = &device;
  g_emulator_config.GS.EnableVideoCapture = true;
  g_emulator_config.GS.EnableAudioCapture = true;
  const std::string file = dir.File("fields.mp4");
  ASSERT_TRUE(GSCapture::StartCapture(60.0f, {320, 240}, 4.0f / 3.0f, file));
  CpuTexture output(GSTextureUsage::RenderTarget, 320, 240, 1, GSTextureFormat::Color);
  constexpr uint32_t kFields = 12;
  for (uint32_t field = 0; field < kFields; field++)
  {
    for (int32_t y = 0; y < 240; y++)
      for (int32_t x = 0; x < 320; x++)
        output.SetPixel32(x, y, 0xFF000000u | ((x + field * 8) & 0xFF) | (static_cast<uint32_t>(y) << 8));
    EXPECT_TRUE(GSCapture::DeliverVideoFrame(&output));
    DeliverTone(12); // 800 frames of audio per field at 48000 Hz and 60 fields a second
  }
  EXPECT_EQ(GSCapture::ElapsedTimeText(), "00:00:00");
  GSCapture::StopCapture();
  g_active_gs_device = nullptr;

  const auto streams = Probe(file);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), "320");
  EXPECT_EQ(streams[0].at("height"), "240");
  EXPECT_EQ(streams[0].at("nb_read_frames"), std::to_string(kFields));
  EXPECT_EQ(streams[1].at("codec_name"), "aac");
  EXPECT_EQ(Messages().back(), "GSCapture: Stopped capturing audio and video to 'fields.mp4'.");
}

TEST_F(GSCaptureFiles, FieldWithoutADownloadTextureIsSkipped)
{
  RecordingDevice device;
  device.downloads_fail = true;
  g_active_gs_device = &device;
  g_emulator_config.GS.EnableAudioCapture = false;
  ASSERT_TRUE(GSCapture::StartCapture(60.0f, {64, 64}, 1.0f, dir.File("none.mkv")));
  CpuTexture output(GSTextureUsage::RenderTarget, 64, 64, 1, GSTextureFormat::Color);
  EXPECT_FALSE(GSCapture::DeliverVideoFrame(&output));
  EXPECT_TRUE(GSCapture::IsCaptureActive());
  device.downloads_fail = false;
  EXPECT_TRUE(GSCapture::DeliverVideoFrame(&output));
  GSCapture::StopCapture();
  g_active_gs_device = nullptr;
  const auto streams = Probe(dir.File("none.mkv"));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("nb_read_frames"), "1");
}

TEST_F(GSCaptureFiles, UnknownCodecFallsBackToTheDefaultWithAWarning)
{
  g_emulator_config.GS.EnableVideoCapture = false;
  g_emulator_config.GS.EnableAudioCapture = true;
  g_emulator_config.GS.AudioCaptureCodec = "no-such-encoder";
  const std::string file = dir.File("fallback.mp4");
  ASSERT_TRUE(GSCapture::StartCapture(60.0f, {320, 240}, 4.0f / 3.0f, file));
  DeliverTone(100);
  GSCapture::StopCapture();
  EXPECT_EQ(Messages().front(), "GSCaptureCodecNotFound: Audio codec no-such-encoder not found, using default.");
  const auto streams = Probe(file);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("codec_name"), "aac");
}

TEST_F(GSCaptureFiles, StartFailuresLeaveNoCaptureRunning)
{
  g_emulator_config.GS.EnableVideoCapture = true;
  g_emulator_config.GS.EnableAudioCapture = true;
  EXPECT_FALSE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, ""));
  // No container is known by this ending.
  EXPECT_FALSE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, dir.File("clip.unknownformat")));
  // No folder to write the file in.
  EXPECT_FALSE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, dir.File("missing/clip.mp4")));
  EXPECT_FALSE(GSCapture::IsCaptureActive());
  const std::vector<std::string> messages = Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind("GSCaptureError: avio_open() failed: ", 0), 0u) << messages.back();
  // A later capture starts normally.
  g_emulator_config.GS.EnableVideoCapture = false;
  EXPECT_TRUE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, dir.File("after.mp4")));
}

TEST_F(GSCaptureFiles, NextPartNumbersFollowTheCurrentName)
{
  g_emulator_config.GS.EnableVideoCapture = false;
  g_emulator_config.GS.EnableAudioCapture = true;
  EXPECT_EQ(GSCapture::NextPartFileName(), "");
  const std::pair<const char*, const char*> cases[] = {
    {"clip_part7.mp4", "clip_part008.mp4"},
    {"clip.mp4", "clip_part002.mp4"},
    {"clip_partA.mp4", "clip_partA_part002.mp4"},
    {"clip_part.mp4", "clip_part002.mp4"},
  };
  for (const auto& [name, next] : cases)
  {
    SCOPED_TRACE(name);
    ASSERT_TRUE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, dir.File(name)));
    EXPECT_EQ(GSCapture::NextPartFileName(), dir.File(next));
    GSCapture::StopCapture();
  }
}

// Loading fails when a library of the right file name lacks FFmpeg's functions: the test runs
// itself with such a file first on the library path.
TEST(GSCaptureLoading, MissingFFmpegIsReportedWithTheVersionsNeeded)
{
  if (std::getenv("VEMUX_CAPTURE_CHILD"))
  {
    Logger::SetConsoleSinkLevel(2);
    EXPECT_FALSE(GSCapture::StartCapture(60.0f, {320, 240}, 1.0f, "/tmp/never.mp4"));
    EXPECT_FALSE(GSCapture::IsCaptureActive());
    return;
  }
  GSScratchDirectory dir;
  std::filesystem::copy_file("/lib/x86_64-linux-gnu/libz.so.1", dir.File("libavutil.so.57"));
  const ToolResult child = RunTool("VEMUX_CAPTURE_CHILD=1 LD_LIBRARY_PATH='" + dir.Path().string() + "' '" +
                                   std::filesystem::read_symlink("/proc/self/exe").string() +
                                   "' --gtest_filter=GSCaptureLoading.* 2>&1");
  EXPECT_EQ(child.status, 0) << child.output;
  // The log writes each line of the report on its own.
  for (const char* line : {"ReportErrorAsync: Failed to load FFmpeg: You may be missing one or more files, or are "
                           "using the incorrect version. This build of VEMUX requires:",
                           "  libavcodec: 59", "  libavformat: 59", "  libavutil: 57", "  libswscale: 6",
                           "  libswresample: 4", "Please see our official documentation for more information."})
    EXPECT_NE(child.output.find(line), std::string::npos) << line << "\n" << child.output;
}

} // namespace
