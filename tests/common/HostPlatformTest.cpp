#include "common/HostPlatform.h"
#include "common/PerfTimer.h"
#include "common/Threading.h"
#include "common/WorkerGate.h"

#include "common/SelfRun.h"

#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The first line a shell command prints, without its line feed.
std::string ShellLine(const char* command)
{
  FILE* pipe = popen(command, "r");
  if (!pipe)
    return {};
  char line[512] = {};
  if (!std::fgets(line, sizeof(line), pipe))
    line[0] = '\0';
  pclose(pipe);
  std::string text = line;
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

} // namespace

TEST(HostPlatform, DescribesTheOperatingSystemLikeTheShell)
{
  const std::string expected = ShellLine(
    "f=/etc/os-release; [ -r $f ] || f=/usr/lib/os-release; "
    "name=$(. $f 2>/dev/null; echo \"$PRETTY_NAME\"); kernel=\"$(uname -s) $(uname -r)\"; "
    "if [ -n \"$name\" ]; then echo \"$name ($kernel)\"; else echo \"$kernel\"; fi");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(HostPlatform::DescribeOperatingSystem(), expected);
}

TEST(HostPlatform, ReadsTheClockAndMemoryFromTheSystem)
{
  const std::string megahertz = ShellLine("awk -F: '/^cpu MHz/ {print int($2); exit}' /proc/cpuinfo");
  EXPECT_EQ(HostPlatform::CpuClockHz(), std::strtoull(megahertz.c_str(), nullptr, 10) * 1000000u);

  struct sysinfo info;
  ASSERT_EQ(sysinfo(&info), 0);
  const uint64_t available = HostPlatform::AvailablePhysicalMemory();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, static_cast<uint64_t>(info.totalram) * info.mem_unit);

  const HostPlatform::ProcessorInfo& processors = HostPlatform::ProcessorSummary();
  EXPECT_EQ(&processors, &HostPlatform::ProcessorSummary()) << "built once";
  EXPECT_GE(processors.logical_processors, 1u);
  EXPECT_GE(processors.clusters, 1u);
  EXPECT_GE(processors.fast_cores, 1u);
}

TEST(PerfTimer, ConvertsBetweenTicksAndTime)
{
  const uint64_t per_second = HostPlatform::TicksPerSecond();
  EXPECT_DOUBLE_EQ(PerfTimer::TicksToSeconds(per_second * 3), 3.0);
  EXPECT_EQ(PerfTimer::SecondsToTicks(0.25), per_second / 4);
  EXPECT_EQ(PerfTimer::NanosecondsToTicks(2e9), per_second * 2);
  const uint64_t before = HostPlatform::CurrentTicks();
  EXPECT_LE(before, PerfTimer::ReadTicks());
}

TEST(PerfTimer, LapsRestartOnlyWhenTheTimeHasPassed)
{
  PerfTimer timer;
  Threading::SleepMs(5);
  EXPECT_FALSE(timer.LapIfSecondsElapsed(3600));
  EXPECT_GE(timer.ElapsedMilliseconds(), 5.0) << "a refused lap keeps the start";
  EXPECT_GE(timer.ElapsedNanoseconds(), 5e6);
  EXPECT_TRUE(timer.LapIfSecondsElapsed(0));
  Threading::SleepMs(2);
  EXPECT_GE(timer.LapSeconds(), 2e-3);
  Threading::SleepMs(2);
  EXPECT_GE(timer.LapMilliseconds(), 2.0);
}

TEST(Sleep, PreciseSleepNeverWakesEarly)
{
  Threading::SleepUntilTicks(0); // long past: returns at once
  Threading::SleepUntilTicks(HostPlatform::CurrentTicks() - 1000);
  for (uint64_t microseconds : {50u, 300u, 2000u, 7000u, 300u})
  {
    const uint64_t target = HostPlatform::CurrentTicks() + PerfTimer::NanosecondsToTicks(microseconds * 1000.0);
    Threading::SleepUntilTicks(target);
    EXPECT_GE(HostPlatform::CurrentTicks(), target) << microseconds << " µs";
  }
}

TEST(SpinWait, HalfMicrosecondSpinsAtLeastFiveHundredNanoseconds)
{
  Threading::CalibrateMultiPause();
  for (int i = 0; i < 3; i++)
  {
    const uint64_t start = HostPlatform::CurrentTicks();
    const uint32_t reported = Threading::SpinForHalfMicrosecond();
    EXPECT_GE(reported, 500u);
    EXPECT_GT(HostPlatform::CurrentTicks(), start);
  }
}

// The budget is read once at start-up, so other values are checked in a child process.
TEST(SpinWait, BudgetComesFromTheEnvironment)
{
  const char* microseconds = std::getenv("WAIT_SPIN_MICROSECONDS");
  EXPECT_EQ(Threading::SpinBudgetNs, microseconds ? static_cast<uint32_t>(std::atoi(microseconds)) * 1000u : 50000u);
  if (microseconds)
    return;
  EXPECT_EQ(Threading::SpinBudgetNs, 50000u);
  for (const char* value : {"0", "7", "x"})
  {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunThisProgram({"--gtest_filter=SpinWait.BudgetComesFromTheEnvironment"},
                             {std::string("WAIT_SPIN_MICROSECONDS=") + value}),
              0);
  }
}
