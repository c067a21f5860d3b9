#include "FakeVMManagerLinks.h"

#include "vemux/VM/PerformanceMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint64_t kMs = 1000000; // ticks

// Fresh statistics on a fake clock; each field advances the clock by its frame time.
class PerformanceStatsTest : public testing::Test
{
protected:
  PerformanceStatsTest()
  {
    links.guest_rate = 60.0f;
    PerformanceStats::ResetGSWorkerThreads(0);
    PerformanceStats::SetEEThread({});
    PerformanceStats::Clear();
  }
  ~PerformanceStatsTest() override { PerformanceStats::ResetGSWorkerThreads(0); }

  void Field(uint64_t ticks, bool presented = true, bool registers = false, bool blit = false)
  {
    links.ticks += ticks;
    PerformanceStats::Update(registers, blit, !presented);
  }

  FakeVMManagerLinks links;
};

TEST_F(PerformanceStatsTest, HalfSecondWindowPublishesRatesAndFrameTimes)
{
  // 29 fields of 16 ms, then one of 36 ms: 500 ms in all, which closes the window.
  for (int i = 0; i < 29; i++)
  {
    Field(16 * kMs, true, true, i % 2 == 0);
    EXPECT_EQ(PerformanceStats::VsyncsPerSecond(), 0.0f); // nothing before the window closes
  }
  PerformanceStats::AccumulateGPUTime(150.0f, 3000, 6000);
  Field(36 * kMs, true, true, false);

  EXPECT_FLOAT_EQ(PerformanceStats::VsyncsPerSecond(), 60.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::SpeedPercent(), 100.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::MinimumFrameTimeMs(), 16.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::MaximumFrameTimeMs(), 36.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::AverageFrameTimeMs(), 500.0f / 30.0f);
  EXPECT_EQ(PerformanceStats::InternalFrameRateSource(), PerformanceStats::FrameRateSource::PrivilegedRegisterWrites);
  EXPECT_FLOAT_EQ(PerformanceStats::InternalFrameRate(), 60.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::GPUMsPerFrame(), 5.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::GPULoadPercent(), 30.0f);
  EXPECT_DOUBLE_EQ(PerformanceStats::AverageVertexShaderInvocations(), 100.0);
  EXPECT_DOUBLE_EQ(PerformanceStats::AveragePixelShaderInvocations(), 200.0);
  EXPECT_EQ(links.tallies, 1);
  EXPECT_EQ(PerformanceStats::FrameTimeHistoryPosition(), 30u);
  EXPECT_FLOAT_EQ(PerformanceStats::FrameTimeHistory()[29], 36.0f);

  // The next window starts empty: a window of blits alone reports them.
  for (int i = 0; i < 25; i++)
    Field(20 * kMs, true, false, true);
  EXPECT_EQ(PerformanceStats::InternalFrameRateSource(), PerformanceStats::FrameRateSource::FramebufferBlits);
  EXPECT_FLOAT_EQ(PerformanceStats::InternalFrameRate(), 50.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::MinimumFrameTimeMs(), 20.0f);
}

TEST_F(PerformanceStatsTest, BlitFixIgnoresRegisterWrites)
{
  struct Case
  {
    bool fix;
    bool registers;
    bool blits;
    PerformanceStats::FrameRateSource source;
  };
  using Source = PerformanceStats::FrameRateSource;
  const Case cases[] = {
    {false, true, true, Source::PrivilegedRegisterWrites},
    {true, true, true, Source::FramebufferBlits},
    {true, true, false, Source::None},
    {false, false, false, Source::None},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.fix * 4 + c.registers * 2 + c.blits);
    g_emulator_config.Gamefixes.BlitInternalFPS = c.fix;
    for (int i = 0; i < 10; i++)
      Field(50 * kMs, true, c.registers, c.blits);
    EXPECT_EQ(PerformanceStats::InternalFrameRateSource(), c.source);
    EXPECT_FLOAT_EQ(PerformanceStats::InternalFrameRate(), c.source == Source::None ? 0.0f : 20.0f);
  }
}

TEST_F(PerformanceStatsTest, AllSkippedWindowPublishesNotANumberForItsAverages)
{
  for (int i = 0; i < 10; i++)
    Field(50 * kMs, false);
  EXPECT_FLOAT_EQ(PerformanceStats::VsyncsPerSecond(), 20.0f);
  EXPECT_EQ(PerformanceStats::MinimumFrameTimeMs(), 0.0f);
  EXPECT_EQ(PerformanceStats::MaximumFrameTimeMs(), 0.0f);
  EXPECT_TRUE(std::isnan(PerformanceStats::AverageFrameTimeMs()));
  EXPECT_TRUE(std::isnan(PerformanceStats::GPUMsPerFrame()));
  EXPECT_TRUE(std::isnan(PerformanceStats::AverageVertexShaderInvocations()));
  EXPECT_EQ(PerformanceStats::FrameTimeHistoryPosition(), 0u);
}

TEST_F(PerformanceStatsTest, ZeroFrameTimeLetsTheNextFrameSetTheMinimum)
{
  Field(0);
  Field(30 * kMs);
  Field(10 * kMs);
  links.ticks += 500 * kMs;
  PerformanceStats::Update(false, false, true);
  EXPECT_FLOAT_EQ(PerformanceStats::MinimumFrameTimeMs(), 10.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::MaximumFrameTimeMs(), 30.0f);
}

TEST_F(PerformanceStatsTest, HistoryRingWrapsAfter150Frames)
{
  for (uint32_t i = 1; i <= 152; i++)
    Field(i * 1000); // i microseconds, so every entry is distinct
  EXPECT_EQ(PerformanceStats::FrameTimeHistoryPosition(), 2u);
  const float* history = PerformanceStats::FrameTimeHistory();
  EXPECT_FLOAT_EQ(history[0], 0.151f);
  EXPECT_FLOAT_EQ(history[1], 0.152f);
  EXPECT_FLOAT_EQ(history[2], 0.003f); // the oldest
  PerformanceStats::Clear();
  EXPECT_EQ(PerformanceStats::FrameTimeHistoryPosition(), 0u);
  EXPECT_EQ(PerformanceStats::FrameTimeHistory()[1], 0.0f);
}

TEST_F(PerformanceStatsTest, ThreadLoadsAreCyclesOverTheWindowsCycles)
{
  // 2 GHz over a 0.5 s window: 1e9 cycles available, 25 fields.
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  links.capture_active = true;
  links.thread_cycles = 1000;
  PerformanceStats::SetEEThread(Threading::OSThreadHandle::ForCallingThread());
  PerformanceStats::ResetGSWorkerThreads(2);
  PerformanceStats::SetGSWorkerThread(1, Threading::OSThreadHandle::ForCallingThread());
  PerformanceStats::Reset();

  links.gs_cycles = 500000000;
  links.vu_cycles = 250000000;
  links.capture_cycles = 10000000;
  links.thread_cycles = 1000 + 999500000;
  for (int i = 0; i < 25; i++)
    Field(20 * kMs);

  struct Expected
  {
    const char* thread;
    double load;
    double ms;
  };
  // Time per field: cycles / 2e9 s, in ms, over 25 fields.
  const Expected expected[] = {
    {"EE", 99.95, 999500000 / 2e6 / 25},
    {"GS", 50.0, 500000000 / 2e6 / 25},
    {"VU", 25.0, 250000000 / 2e6 / 25},
    {"capture", 1.0, 10000000 / 2e6 / 25},
    {"worker 0", 0.0, 0.0},
    {"worker 1", 99.95, 999500000 / 2e6 / 25},
  };
  const double loads[] = {PerformanceStats::EEThreadLoadPercent(), PerformanceStats::GSThreadLoadPercent(),
                          PerformanceStats::VUThreadLoadPercent(), PerformanceStats::CaptureThreadLoadPercent(),
                          PerformanceStats::GSWorkerLoadPercent(0), PerformanceStats::GSWorkerLoadPercent(1)};
  const double times[] = {PerformanceStats::EEThreadMsPerFrame(), PerformanceStats::GSThreadMsPerFrame(),
                          PerformanceStats::VUThreadMsPerFrame(), PerformanceStats::CaptureThreadMsPerFrame(),
                          PerformanceStats::GSWorkerMsPerFrame(0), PerformanceStats::GSWorkerMsPerFrame(1)};
  ASSERT_EQ(PerformanceStats::GSWorkerCount(), 2u);
  for (size_t i = 0; i < std::size(expected); i++)
  {
    SCOPED_TRACE(expected[i].thread);
    EXPECT_NEAR(loads[i], expected[i].load, 1e-4);
    EXPECT_NEAR(times[i], expected[i].ms, 1e-4);
  }

  // Without the VU1 thread and the capture their samples read 0 and their loads stay 0.
  g_emulator_config.Speedhacks.vuThread = false;
  links.capture_active = false;
  PerformanceStats::Reset();
  for (int i = 0; i < 25; i++)
    Field(20 * kMs);
  EXPECT_EQ(PerformanceStats::VUThreadLoadPercent(), 0.0f);
  EXPECT_EQ(PerformanceStats::CaptureThreadMsPerFrame(), 0.0f);
}

TEST_F(PerformanceStatsTest, UnknownProcessorClockReportsNoLoadRatherThanInfinity)
{
  links.cpu_hz = 0;
  PerformanceStats::Reset();
  links.gs_cycles = 123456789;
  for (int i = 0; i < 25; i++)
    Field(20 * kMs);
  EXPECT_EQ(PerformanceStats::GSThreadLoadPercent(), 0.0f);
  EXPECT_EQ(PerformanceStats::GSThreadMsPerFrame(), 0.0f);
  EXPECT_EQ(PerformanceStats::EEThreadLoadPercent(), 0.0);
  EXPECT_FLOAT_EQ(PerformanceStats::VsyncsPerSecond(), 50.0f);
}

TEST_F(PerformanceStatsTest, ResetStartsAWindowThatExcludesThePause)
{
  for (int i = 0; i < 10; i++)
    Field(16 * kMs);
  links.ticks += 5000 * kMs; // paused
  PerformanceStats::Reset();
  for (int i = 0; i < 25; i++)
    Field(20 * kMs);
  EXPECT_FLOAT_EQ(PerformanceStats::VsyncsPerSecond(), 50.0f);
  EXPECT_FLOAT_EQ(PerformanceStats::MaximumFrameTimeMs(), 20.0f);
}

} // namespace
