// The exit report's statistics line and the trace file, from a pacer on simulated time.
#include "gs/Renderers/DX11/ScriptedPresentClock.h"

#include "common/OutputCapture.h"
#include "gs/GSScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(PresentPacerReport, WithNoPresentsTheAveragesAreTheTotalsDividedByOne)
{
  SimulatedPacer s(GSPresentPacerOptions{});
  EXPECT_EQ(CaptureOutput([&] { s.pacer->ReportAtExit(); }).err,
            "[vemux-gs-bridge] present pacing presents=0 late=0 reanchors=0 gpu_wait_ms=0.000 slot_wait_ms=0.000 "
            "threaded=0 immediate=0 (vrr found 0 lost 0) hurried=0 join_wait_ms=0.000 vblank_locked=0 "
            "sync_interval=0 for 0 presents; display fixed=0 variable=0 last_refresh_hz=0.000\n");
}

TEST(PresentPacerReport, TheExitLineAveragesPerPresentAndTheTraceListsEveryRecord)
{
  GSScratchDirectory scratch;
  GSPresentPacerOptions options;
  options.trace_path = scratch.File("trace.txt");
  SimulatedPacer s(options);
  // A 60 Hz display.
  FeedRefreshes(*s.pacer, 1, 1.0, 1.0 / 60.0, 33);

  // Two paced presents, each 10 ms after its request: the first anchors, the second comes late.
  s.clock->SetSeconds(10.0);
  const uint64_t first = s.pacer->WaitForTarget(true, 9.99);
  s.pacer->RecordPresent(first, GSPresentFrameStatistics{1, 2, 3, 9500000000});
  s.clock->SetSeconds(10.03);
  const uint64_t second = s.pacer->WaitForTarget(true, 10.02);
  s.pacer->RecordPresent(second, GSPresentFrameStatistics{});
  s.clock->SetSeconds(11.0);
  s.pacer->WaitForTarget(false, 10.5);

  EXPECT_EQ(CaptureOutput([&] { s.pacer->ReportAtExit(); }).err,
            "[vemux-gs-bridge] present pacing presents=3 late=1 reanchors=0 gpu_wait_ms=6.667 slot_wait_ms=0.333 "
            "threaded=0 immediate=0 (vrr found 0 lost 0) hurried=0 join_wait_ms=0.000 vblank_locked=0 "
            "sync_interval=0 for 0 presents; display fixed=1 variable=0 last_refresh_hz=60.000\n");
  EXPECT_EQ(GSScratchDirectory::Read(options.trace_path),
            "9.990000 10.000000 10.000500 10.000500 10.000500 1 2 3 9.500000\n"
            "10.020000 10.030000 10.030500 10.030500 10.030500 0 0 0 0.000000\n"
            "10.500000 10.500000 0.000000 11.000000 0.000000 0 0 0 0.000000\n");
}

TEST(PresentPacerReport, AnUnopenableTracePathWritesNothingAndTheReportStillEnds)
{
  GSScratchDirectory scratch;
  GSPresentPacerOptions options;
  options.trace_path = (scratch.Path() / "missing-folder" / "trace.txt").string();
  SimulatedPacer s(options);
  s.pacer->WaitForTarget(false, 1.0);
  const std::string err = CaptureOutput([&] { s.pacer->ReportAtExit(); }).err;
  EXPECT_EQ(err.rfind("[vemux-gs-bridge] present pacing presents=1 ", 0), 0u) << err;
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "missing-folder"));
}
