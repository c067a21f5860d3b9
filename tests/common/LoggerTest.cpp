#include "common/Logger.h"

#include "common/FileContents.h"
#include "common/FileSystemFixture.h"
#include "common/OutputCapture.h"
#include "common/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kReset = "\x1b[0m";

void WriteFile(const fs::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

class LoggerTest : public FileSystemFixture
{
protected:
  void SetUp() override
  {
    FileSystemFixture::SetUp();
    m_dir = m_root;
    Logger::EnableTimestamps(false);
  }
  void TearDown() override
  {
    Logger::SetConsoleSinkLevel(0);
    Logger::SetDebuggerSinkLevel(0);
    Logger::SetFileSink(0, {});
    Logger::EnableTimestamps(true);
    FileSystemFixture::TearDown();
  }

  fs::path m_dir;
};

} // namespace

TEST_F(LoggerTest, NothingIsFormattedWhileEverySinkIsOff)
{
  EXPECT_EQ(Logger::HighestSinkLevel(), 0);
  // Formatting any of these would read through a bad pointer.
  const char* bad = reinterpret_cast<const char*>(16);
  const CapturedOutput output = CaptureOutput([bad] {
    LogError("%s", bad);
    LogDetailError("%s", bad);
    LogInfoColoured(3, "%s", bad);
    Logger::FormatAndWrite(1, 12, "{}", bad);
  });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
}

TEST_F(LoggerTest, WrappersWriteTheirLevelAndColourToTheConsole)
{
  struct Case { const char* name; std::function<void()> call; const char* color; bool verbose; };
  const Case cases[] = {
    {"LogInfo", [] { LogInfo("n=%d", 1); }, "\x1b[0m", false},
    {"LogWarning", [] { LogWarning("n=%d", 1); }, "\x1b[35m\x1b[1m", false},
    {"LogError", [] { LogError("n=%d", 1); }, "\x1b[31m\x1b[1m", false},
    {"LogInfoColoured", [] { LogInfoColoured(8, "n=%d", 1); }, "\x1b[36m", false},
    {"LogVerbose", [] { LogVerbose("n=%d", 1); }, "\x1b[0m", true},
    {"LogVerboseWarning", [] { LogVerboseWarning("n=%d", 1); }, "\x1b[35m\x1b[1m", true},
    {"LogDetailError", [] { LogDetailError("n=%d", 1); }, "\x1b[31m\x1b[1m", true},
    {"LogVerboseColoured", [] { LogVerboseColoured(19, "n=%d", 1); }, "\x1b[33m\x1b[1m", true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Logger::SetConsoleSinkLevel(3);
    CapturedOutput output = CaptureOutput(c.call);
    EXPECT_EQ(output.out, c.verbose ? "" : c.color + std::string("n=1") + kReset + "\n");

    Logger::SetConsoleSinkLevel(4);
    output = CaptureOutput(c.call);
    EXPECT_EQ(output.out, c.color + std::string("n=1") + kReset + "\n");
    EXPECT_EQ(output.err, "");
  }
}

TEST_F(LoggerTest, ErrorsAndWarningsGoToStandardError)
{
  Logger::SetConsoleSinkLevel(5);
  const CapturedOutput output = CaptureOutput([] {
    Logger::WriteText(1, 12, "an error");
    Logger::FormatAndWrite(2, 16, "warning {}", 2);
    Logger::WriteText(3, 0, "info");
  });
  EXPECT_EQ(output.err, "\x1b[31m\x1b[1man error" + kReset + "\n\x1b[35m\x1b[1mwarning 2" + kReset + "\n");
  EXPECT_EQ(output.out, "\x1b[0minfo" + kReset + "\n");
}

// A console redirected into a file or pipe gets plain lines once colour is kept for terminals.
TEST_F(LoggerTest, ColourIsKeptForTerminalsWhenAsked)
{
  Logger::SetConsoleSinkLevel(5);
  Logger::SetConsoleColourOnTerminalsOnly(true);
  const CapturedOutput output = CaptureOutput([] {
    Logger::WriteText(1, 12, "an error");
    Logger::WriteText(3, 8, "info");
  });
  Logger::SetConsoleColourOnTerminalsOnly(false);
  EXPECT_EQ(output.err, "an error\n");
  EXPECT_EQ(output.out, "info\n");
}

TEST_F(LoggerTest, EachSinkAppliesItsOwnLevel)
{
  Logger::SetConsoleSinkLevel(3);
  ASSERT_TRUE(Logger::SetFileSink(5, m_dir / "a.log"));
  EXPECT_EQ(Logger::HighestSinkLevel(), 5);
  const CapturedOutput output = CaptureOutput([] {
    LogVerbose("detail only in the file");
    LogInfo("information everywhere");
  });
  EXPECT_EQ(output.out, "\x1b[0minformation everywhere" + kReset + "\n");
  EXPECT_EQ(ReadFile(m_dir / "a.log"), "detail only in the file\ninformation everywhere\n");
}

TEST_F(LoggerTest, TextsAreSplitIntoLinesEachWithItsOwnTimestamp)
{
  Logger::EnableTimestamps(true);
  Logger::SetConsoleSinkLevel(5);
  ASSERT_TRUE(Logger::SetFileSink(5, m_dir / "a.log"));
  const CapturedOutput output = CaptureOutput([] {
    Logger::WriteText(3, 2, "a\nb");
    Logger::WriteText(3, 0, "ends with a feed\n");
  });

  const std::string stamp = R"(\[ *\d+\.\d{4}\] )";
  EXPECT_TRUE(std::regex_match(ReadFile(m_dir / "a.log"),
                               std::regex(stamp + "a\n" + stamp + "b\n" + stamp + "ends with a feed\n" + stamp + "\n")));
  const std::string green = "\x1b\\[32m", reset = "\x1b\\[0m";
  EXPECT_TRUE(std::regex_match(output.out, std::regex(green + stamp + "a" + reset + "\n" + green + stamp + "b" + reset +
                                                      "\n" + reset + stamp + "ends with a feed" + reset + "\n" + reset +
                                                      stamp + reset + "\n")))
    << output.out;
}

TEST_F(LoggerTest, LongMessagesArriveWhole)
{
  ASSERT_TRUE(Logger::SetFileSink(3, m_dir / "a.log"));
  const std::string long_text(3000, 'x');
  LogInfo("%s|", long_text.c_str());
  Logger::FormatAndWrite(3, 0, "{}|{}", long_text, 42);
  EXPECT_EQ(ReadFile(m_dir / "a.log"), long_text + "|\n" + long_text + "|42\n");
}

TEST_F(LoggerTest, FileSinkKeepsItsFileForTheSamePathAndTruncatesANewOne)
{
  const fs::path first = m_dir / "first.log", second = m_dir / "second.log";
  WriteFile(second, "old content\n");

  ASSERT_TRUE(Logger::SetFileSink(5, first));
  LogInfo("one");
  ASSERT_TRUE(Logger::SetFileSink(4, first)); // same path: no truncation
  LogInfo("two");
  ASSERT_TRUE(Logger::SetFileSink(5, second));
  LogInfo("three");
  EXPECT_EQ(ReadFile(first), "one\ntwo\n");
  EXPECT_EQ(ReadFile(second), "three\n");

  EXPECT_FALSE(Logger::SetFileSink(0, second));
  EXPECT_FALSE(Logger::IsFileSinkOn());
  LogInfo("after closing");
  EXPECT_EQ(ReadFile(second), "three\n");
  EXPECT_TRUE(Logger::SetFileSink(5, second));
  EXPECT_FALSE(Logger::SetFileSink(5, ""));
  EXPECT_FALSE(Logger::IsFileSinkOn());
}

TEST_F(LoggerTest, UnopenableLogFileLeavesTheSinkOffAndSaysSoOnTheConsole)
{
  const std::string path = (m_dir / "missing" / "a.log").string();
  EXPECT_EQ(CaptureOutput([&] { EXPECT_FALSE(Logger::SetFileSink(5, path)); }).err, ""); // console off: silent
  EXPECT_FALSE(Logger::IsFileSinkOn());

  Logger::SetConsoleSinkLevel(1);
  const CapturedOutput output = CaptureOutput([&] { EXPECT_FALSE(Logger::SetFileSink(5, path)); });
  EXPECT_EQ(output.err, "\x1b[31m\x1b[1mFailed to open log file '" + path + "'" + kReset + "\n");
  EXPECT_FALSE(Logger::IsFileSinkOn());
  EXPECT_EQ(Logger::HighestSinkLevel(), 1);
}

TEST_F(LoggerTest, ConsoleLevelChangesSwitchTheSink)
{
  Logger::SetConsoleSinkLevel(5);
  EXPECT_TRUE(Logger::IsConsoleSinkOn());
  Logger::SetConsoleSinkLevel(3);
  EXPECT_TRUE(Logger::IsConsoleSinkOn());
  EXPECT_EQ(Logger::HighestSinkLevel(), 3);
  Logger::SetConsoleSinkLevel(0);
  EXPECT_FALSE(Logger::IsConsoleSinkOn());
  EXPECT_EQ(CaptureOutput([] { LogError("gone"); }).err, "");

  const float before = Logger::SecondsSinceStart();
  EXPECT_GE(before, 0.0f);
  EXPECT_GE(Logger::SecondsSinceStart(), before);
}

// The debugger output goes to the file named by VEMUX_DEBUGGER_LOG, read once per process, so a
// fresh child process writes it.
TEST(LoggerDeathTest, DebuggerSinkWritesPlainLinesToTheNamedFile)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = SharedScratchDirectory("VEMUX_TEST_LOG_DIR");
  ASSERT_FALSE(dir.empty());
  setenv("VEMUX_DEBUGGER_LOG", (dir / "debugger.log").c_str(), 1);
  EXPECT_EXIT(
    {
      Logger::SetDebuggerSinkLevel(3);
      LogWarning("warned %d", 1);
      LogVerbose("too detailed");
      Logger::WriteText(1, 12, "x\n");
      std::exit(0);
    },
    testing::ExitedWithCode(0), "");
  unsetenv("VEMUX_TEST_LOG_DIR");
  unsetenv("VEMUX_DEBUGGER_LOG");
  EXPECT_EQ(ReadFile(dir / "debugger.log"), "warned 1\nx\n\n");
  fs::remove_all(dir);
}
