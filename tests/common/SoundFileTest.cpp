// Sound files played through SDL's disk output (SDL_AUDIODRIVER=disk, set for this program), which
// writes the samples the device plays into a file: they are the frames the fixtures were made of,
// with silence around them. Files that are no sound are refused, as is every sound on a machine
// without a sound server.
#include "common/HostPlatform.h"

#include "common/EnvironmentOverride.h"
#include "common/Eventually.h"
#include "common/FileContents.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "common/SelfRun.h"

#include "TestPaths.h"

#include <algorithm>
#include <string>

namespace {

// Made by scripts/make-tones.py when the tests are built.
std::string Fixture(const std::string& name)
{
  return std::string(VEMUX_BINARY_DIR) + "/tests/common/sound-fixtures/" + name;
}

size_t LineCount(const std::string& text)
{
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

using SoundFileTest = FileSystemFixture;

} // namespace

TEST_F(SoundFileTest, PlaysTheFramesOfEachFile)
{
  struct Case
  {
    const char* name;
    char silence;
  };
  const Case cases[] = {
    {"tone-u8-mono-11025", '\x80'},
    {"tone-s16-mono-22050", '\0'},
    {"tone-s16-stereo-48000", '\0'},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string played = At(std::string(c.name) + ".played");
    const EnvironmentOverride output("SDL_DISKAUDIOFILE", played.c_str());
    const std::string frames = ReadFile(Fixture(std::string(c.name) + ".raw"));
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(HostPlatform::PlaySoundFile(Fixture(std::string(c.name) + ".wav").c_str()));

    // The device writes silence until it starts and after the sound, until it is closed.
    std::string written;
    size_t start = std::string::npos;
    ASSERT_TRUE(Eventually(
      [&] {
        written = ReadFile(played);
        start = written.find(frames);
        return start != std::string::npos && written.size() > start + frames.size();
      },
      std::chrono::seconds(10)))
      << written.size() << " bytes written";
    const auto silent = [&](size_t from, size_t to) {
      return std::all_of(written.begin() + from, written.begin() + to, [&](char b) { return b == c.silence; });
    };
    EXPECT_TRUE(silent(0, start));
    EXPECT_TRUE(silent(start + frames.size(), written.size()));
  }
}

TEST_F(SoundFileTest, ShippedAchievementSoundsPlay)
{
  const EnvironmentOverride output("SDL_DISKAUDIOFILE", At("played").c_str());
  for (const char* name : {"message", "unlock", "lbsubmit"})
  {
    const std::string path =
      std::string(VEMUX_BINARY_DIR) + "/vemux-gsrunner/resources/sounds/achievements/" + name + ".wav";
    EXPECT_TRUE(HostPlatform::PlaySoundFile(path.c_str())) << path;
  }
}

TEST_F(SoundFileTest, RefusesWhatIsNoSoundWithOneLogLine)
{
  const std::string tone = ReadFile(Fixture("tone-s16-mono-22050.wav"));
  ASSERT_GT(tone.size(), 1000u);
  Write("notes.wav", "These are no samples.\n");
  Write("cut-in-samples.wav", tone.substr(0, tone.size() / 2));
  Write("cut-in-header.wav", tone.substr(0, 30));
  const std::string cases[] = {At("missing.wav"), At("notes.wav"), At("cut-in-samples.wav"), At("cut-in-header.wav"),
                               ""};
  const EnvironmentOverride output("SDL_DISKAUDIOFILE", At("played").c_str());
  for (const std::string& path : cases)
  {
    SCOPED_TRACE(path);
    LogRecorder log;
    EXPECT_FALSE(HostPlatform::PlaySoundFile(path.c_str()));
    const std::string text = log.Text();
    EXPECT_EQ(LineCount(text), 1u) << text;
    EXPECT_NE(text.find("Cannot play sound file " + path + ": "), std::string::npos) << text;
  }
  EXPECT_TRUE(HostPlatform::PlaySoundFile(Fixture("tone-s16-mono-22050.wav").c_str())) << "a refusal leaves no harm";
}

// Run by the next test in a process of its own, told to reach a sound server that is not there.
TEST(SoundFileChild, DISABLED_WithoutASoundServerNothingPlays)
{
  for (int attempt = 0; attempt < 2; attempt++)
  {
    LogRecorder log;
    EXPECT_FALSE(HostPlatform::PlaySoundFile(Fixture("tone-s16-mono-22050.wav").c_str()));
    const std::string text = log.Text();
    EXPECT_EQ(LineCount(text), 1u) << text;
  }
}

TEST(SoundFile, WithoutASoundServerEachSoundIsRefusedWithOneLogLine)
{
  EXPECT_EQ(RunThisProgram({"--gtest_filter=SoundFileChild.DISABLED_WithoutASoundServerNothingPlays",
                            "--gtest_also_run_disabled_tests"},
                           {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=unix:/nonexistent/pulse/native"}),
            0);
}

// ALSA with a configuration that defines no device says so through its own error printing; none of
// it reaches standard error, and each sound still gives its one log line.
TEST_F(SoundFileTest, AlsasOwnErrorPrintingIsSilenced)
{
  Write("alsa.conf", "");
  EXPECT_EQ(RunThisProgram({"--gtest_filter=SoundFileChild.DISABLED_WithoutASoundServerNothingPlays",
                            "--gtest_also_run_disabled_tests"},
                           {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + At("alsa.conf")}, At("stderr.txt").c_str()),
            0);
  const std::string printed = ReadFile(At("stderr.txt"));
  EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}
