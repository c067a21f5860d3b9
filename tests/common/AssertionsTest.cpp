#include "common/Assertions.h"
#include "common/CrashReport.h"

#include "common/FileContents.h"
#include "common/OutputCapture.h"
#include "common/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string g_report_text;

AssertionChoice RecordAndIgnore(const char* text)
{
  g_report_text = text;
  return AssertionChoice::Ignore;
}

AssertionChoice RecordAndRetry(const char* text)
{
  g_report_text = text;
  return AssertionChoice::Retry;
}

AssertionChoice ChooseAbort(const char*)
{
  return AssertionChoice::Abort;
}

volatile sig_atomic_t g_traps = 0;

} // namespace

TEST(Assertions, IgnoreReportsOnStandardErrorAndReturns)
{
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  const std::string err = CaptureOutput([] { ReportAssertionFailure("src/a.cpp", 12, "NS::Fn", "it broke"); }).err;
  SetAssertionPolicy(previous);

  EXPECT_EQ(err, "src/a.cpp:12: assertion failed in function NS::Fn: it broke\n");
  EXPECT_EQ(g_report_text, "Assertion failed in function NS::Fn (src/a.cpp:12):\n\nit broke\n\n"
                           "Press Abort to exit, Retry to break to debugger, or Ignore to attempt to continue.");
}

TEST(Assertions, LongMessagesAreCutToTheBuffer)
{
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  const std::string message(2000, 'm');
  const std::string err = CaptureOutput([&] { ReportAssertionFailure("f", 1, "g", message.c_str()); }).err;
  SetAssertionPolicy(previous);

  EXPECT_EQ(err.size(), 511u);
  EXPECT_EQ(err.rfind("f:1: assertion failed in function g: mmm", 0), 0u);
  EXPECT_EQ(g_report_text.size(), 511u);
}

TEST(Assertions, RetryBreaksIntoTheDebuggerThenContinues)
{
  // A debugger would take the trap; here a handler stands in for it.
  struct sigaction action = {}, old_action = {};
  action.sa_handler = [](int) { g_traps = g_traps + 1; };
  sigaction(SIGTRAP, &action, &old_action);
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndRetry);
  g_traps = 0;
  CaptureOutput([] { ReportAssertionFailure("f", 2, "g", "retry me"); });
  SetAssertionPolicy(previous);
  sigaction(SIGTRAP, &old_action, nullptr);
  EXPECT_EQ(g_traps, 1);
}

TEST(Assertions, SetPolicyReturnsThePreviousAndNullRestoresTheDefault)
{
  const AssertionPolicy original = SetAssertionPolicy(RecordAndIgnore);
  EXPECT_EQ(SetAssertionPolicy(nullptr), RecordAndIgnore);
  EXPECT_EQ(SetAssertionPolicy(original), original);
}

// Abort writes a text crash report named after the local time into the working directory, sends
// the lines to the debugger output file and exits with 222. The child is a fresh run of this
// test, so it finds the directory through the environment the parent set.
TEST(AssertionsDeathTest, AbortWritesACrashReportAndExitsWith222)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = SharedScratchDirectory("VEMUX_TEST_CRASH_DIR");
  ASSERT_FALSE(dir.empty());
  setenv("VEMUX_DEBUGGER_LOG", (dir / "debugger.log").c_str(), 1);

  EXPECT_EXIT(
    {
      fs::current_path(dir);
      SetAssertionPolicy(ChooseAbort);
      ReportAssertionFailure("src/b.cpp", 34, "Thing::Do", "fatal");
    },
    testing::ExitedWithCode(222), "src/b\\.cpp:34: assertion failed in function Thing::Do: fatal");
  unsetenv("VEMUX_TEST_CRASH_DIR");
  unsetenv("VEMUX_DEBUGGER_LOG");

  fs::path report;
  for (const auto& entry : fs::directory_iterator(dir))
  {
    if (entry.path().extension() == ".txt")
      report = entry.path();
    EXPECT_NE(entry.path().extension(), ".dmp");
  }
  ASSERT_FALSE(report.empty());
  EXPECT_TRUE(std::regex_match(report.filename().string(),
                               std::regex(R"(crash-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}\.txt)")));
  const std::string text = ReadFile(report);
  EXPECT_EQ(text.rfind("Failed to write minidump file.\n", 0), 0u);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n#0  .*\[0x[0-9a-f]+\]\n#1  )")));

  const std::string debugger = ReadFile(dir / "debugger.log");
  EXPECT_EQ(debugger.rfind("src/b.cpp:34: assertion failed in function Thing::Do: fatal\n#0  ", 0), 0u);
  fs::remove_all(dir);
}

TEST(CrashReport, ExceptionLineComesFirstWhenGiven)
{
  char dir[] = "/tmp/vemux-crash-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir);
  const CrashReport::ExceptionInfo info = {0xC0000005u, reinterpret_cast<const void*>(0x1234)};
  CrashReport::WriteReportFiles(&info);
  fs::current_path(old_cwd);

  std::string text;
  for (const auto& entry : fs::directory_iterator(dir))
    text = ReadFile(entry.path());
  EXPECT_EQ(text.rfind("Exception 0xC0000005 at 0x0000000000001234\nFailed to write minidump file.\n#0  ", 0), 0u) << text;
  fs::remove_all(dir);
}
