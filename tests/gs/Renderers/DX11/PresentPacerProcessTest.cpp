// The process's pacer, once per process, so each case runs in a child of its own: the options read
// from the environment with the configuration line they print, and the exit report with the trace
// file written when the child exits.
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include "common/ChildRun.h"
#include "common/OutputCapture.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/DX11/PresentTraceFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPacerVariables[] = {
    "ZELT_VEMUX_GS_PRESENT_PACING",      "ZELT_VEMUX_GS_PRESENT_THREAD",   "ZELT_VEMUX_GS_PRESENT_VBLANK_LOCK",
    "ZELT_VEMUX_GS_PRESENT_INTERVAL",    "ZELT_VEMUX_GS_VRR",              "ZELT_DISPLAY_LOCK",
    "ZELT_VEMUX_GS_PRESENT_MARGIN_US",   "ZELT_VEMUX_GS_PRESENT_CREEP_US", "ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE",
    "ZELT_VEMUX_GS_PRESENT_TRACE",
};

using Variables = std::vector<std::pair<const char*, std::string>>;

// In a child: only these pacer variables set.
void SetPacerVariables(const Variables& variables)
{
  for (const char* name : kPacerVariables)
    unsetenv(name);
  for (const auto& [name, value] : variables)
    setenv(name, value.c_str(), 1);
}

std::string ConfigurationLine(const char* pacing, int interval, int vrr, int thread, const char* margin_us,
                              int vblank_lock, const char* phase, const std::string& trace)
{
  char line[512];
  std::snprintf(line, sizeof(line),
                "[vemux-gs-bridge] present pacing=%s interval=%d vrr=%d thread=%d margin_us=%s vblank_lock=%d "
                "phase=%s timer=high-resolution trace=%s\n",
                pacing, interval, vrr, thread, margin_us, vblank_lock, phase, trace.c_str());
  return line;
}

// The line that reports a number variable's text refused.
std::string RefusedLine(const char* name, const char* text)
{
  return std::string("[vemux-gs-bridge] present pacing: ") + name + "=\"" + text +
         "\" is not a finite number; the default is kept\n";
}

} // namespace

TEST(PresentPacerConfiguration, TheEnvironmentIsReadOnceAndPrintedAsOneLine)
{
  const std::string defaults = ConfigurationLine("1", -1, -1, 1, "500", 1, "0.25", "off");
  struct Case
  {
    const char* what;
    Variables variables;
    std::string line;
    double creep = 0.000015;
    bool display_lock = false;
  };
  const Case cases[] = {
      {"nothing set", {}, defaults},
      {"switches off by a leading 0",
       {{"ZELT_VEMUX_GS_PRESENT_PACING", "0ff"},
        {"ZELT_VEMUX_GS_PRESENT_THREAD", "0"},
        {"ZELT_VEMUX_GS_PRESENT_VBLANK_LOCK", "00"}},
       ConfigurationLine("0", -1, -1, 0, "500", 0, "0.25", "off")},
      {"switches stay on for anything else",
       {{"ZELT_VEMUX_GS_PRESENT_PACING", "no"}, {"ZELT_VEMUX_GS_PRESENT_THREAD", "1"}},
       defaults},
      {"interval 0 is kept", {{"ZELT_VEMUX_GS_PRESENT_INTERVAL", "0"}},
       ConfigurationLine("1", 0, -1, 1, "500", 1, "0.25", "off")},
      {"interval 4", {{"ZELT_VEMUX_GS_PRESENT_INTERVAL", "4"}},
       ConfigurationLine("1", 4, -1, 1, "500", 1, "0.25", "off")},
      {"interval 7 stays automatic", {{"ZELT_VEMUX_GS_PRESENT_INTERVAL", "7"}}, defaults},
      {"interval 12 stays automatic", {{"ZELT_VEMUX_GS_PRESENT_INTERVAL", "12"}}, defaults},
      {"vrr 1", {{"ZELT_VEMUX_GS_VRR", "1"}}, ConfigurationLine("1", -1, 1, 1, "500", 1, "0.25", "off")},
      {"vrr 0", {{"ZELT_VEMUX_GS_VRR", "0"}}, ConfigurationLine("1", -1, 0, 1, "500", 1, "0.25", "off")},
      {"vrr 2 stays automatic", {{"ZELT_VEMUX_GS_VRR", "2"}}, defaults},
      {"vrr 10 stays automatic", {{"ZELT_VEMUX_GS_VRR", "10"}}, defaults},
      {"margin and creep in microseconds",
       {{"ZELT_VEMUX_GS_PRESENT_MARGIN_US", "1250"}, {"ZELT_VEMUX_GS_PRESENT_CREEP_US", "2.5e1"}},
       ConfigurationLine("1", -1, -1, 1, "1250", 1, "0.25", "off"),
       0.000025},
      {"phase 2 is clamped to 0.95", {{"ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "2"}},
       ConfigurationLine("1", -1, -1, 1, "500", 1, "0.95", "off")},
      {"phase -1 is clamped to 0", {{"ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "-1"}},
       ConfigurationLine("1", -1, -1, 1, "500", 1, "0.00", "off")},
      {"nan and infinities keep the defaults and are reported",
       {{"ZELT_VEMUX_GS_PRESENT_MARGIN_US", "nan"},
        {"ZELT_VEMUX_GS_PRESENT_CREEP_US", "1e999"},
        {"ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "NaN"}},
       RefusedLine("ZELT_VEMUX_GS_PRESENT_MARGIN_US", "nan") +
           RefusedLine("ZELT_VEMUX_GS_PRESENT_CREEP_US", "1e999") +
           RefusedLine("ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "NaN") + defaults},
      {"an infinity keeps the default phase and is reported",
       {{"ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "-inf"}},
       RefusedLine("ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", "-inf") + defaults},
      {"numbers with anything around them keep the defaults and are reported",
       {{"ZELT_VEMUX_GS_PRESENT_MARGIN_US", "100us"}, {"ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", " 0.5"},
        {"ZELT_VEMUX_GS_PRESENT_CREEP_US", "0.5x"}},
       RefusedLine("ZELT_VEMUX_GS_PRESENT_MARGIN_US", "100us") +
           RefusedLine("ZELT_VEMUX_GS_PRESENT_CREEP_US", "0.5x") +
           RefusedLine("ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", " 0.5") + defaults},
      {"the display lock is only exactly 1", {{"ZELT_DISPLAY_LOCK", "1"}}, defaults, 0.000015, true},
      {"a display lock of 10 is off", {{"ZELT_DISPLAY_LOCK", "10"}}, defaults},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string report = RunInChild([&] {
      SetPacerVariables(c.variables);
      GSPresentPacer& pacer = GSPresentPacer::Instance();
      const std::string first = CaptureOutput([&] { pacer.ConfigureOnce(); }).err;
      // A second call reads nothing and prints nothing.
      setenv("ZELT_VEMUX_GS_PRESENT_INTERVAL", "3", 1);
      const std::string second = CaptureOutput([&] { pacer.ConfigureOnce(); }).err;
      char options[128];
      std::snprintf(options, sizeof(options), "creep=%.9f display_lock=%d%s\n", pacer.Options().creep,
                    pacer.Options().display_lock, pacer.Options().interval == 3 ? " read again" : "");
      return first + second + options;
    });
    char options[128];
    std::snprintf(options, sizeof(options), "creep=%.9f display_lock=%d\n", c.creep, c.display_lock);
    EXPECT_EQ(report, c.line + options);
  }
}

TEST(PresentPacerConfiguration, ATracePathIsPrintedAndItsTraceAllocated)
{
  const std::string report = RunInChild([] {
    SetPacerVariables({{"ZELT_VEMUX_GS_PRESENT_TRACE", "/tmp/some trace.txt"}});
    GSPresentPacer& pacer = GSPresentPacer::Instance();
    std::string text = CaptureOutput([&] { pacer.ConfigureOnce(); }).err;
    text += pacer.TraceRecord(GSPresentPacer::kTraceRecords - 1) ? "traced\n" : "untraced\n";
    return text;
  });
  EXPECT_EQ(report, ConfigurationLine("1", -1, -1, 1, "500", 1, "0.25", "/tmp/some trace.txt") + "traced\n");
}

TEST(PresentPacerExitReport, TheProcessExitPrintsTheLineAndWritesTheTraceOfItsPresents)
{
  GSScratchDirectory scratch;
  const std::string trace = scratch.File("trace.txt");
  for (const uint64_t presents : {uint64_t{0}, uint64_t{3}, GSPresentPacer::kTraceRecords + 3})
  {
    SCOPED_TRACE(presents);
    const std::string err = StandardErrorOfExitingChild([&] {
      SetPacerVariables({{"ZELT_VEMUX_GS_PRESENT_TRACE", trace}});
      GSPresentPacer& pacer = GSPresentPacer::Instance();
      pacer.ConfigureOnce();
      for (uint64_t i = 0; i < presents; i++)
      {
        const uint64_t index = pacer.WaitForTarget(false, pacer.Now());
        pacer.RecordPresent(index, GSPresentFrameStatistics{});
      }
    });
    const std::string exit_line = "[vemux-gs-bridge] present pacing presents=" + std::to_string(presents) +
                                  " late=0 reanchors=0 gpu_wait_ms=0.000 slot_wait_ms=0.000 threaded=0 immediate=0 "
                                  "(vrr found 0 lost 0) hurried=0 join_wait_ms=0.000 vblank_locked=0 sync_interval=0 "
                                  "for 0 presents; display fixed=0 variable=0 last_refresh_hz=0.000\n";
    EXPECT_EQ(err, ConfigurationLine("1", -1, -1, 1, "500", 1, "0.25", trace) + exit_line);

    const std::vector<GSPresentTraceRecord> records = ReadPresentTrace(trace);
    EXPECT_EQ(records.size(), std::min(presents, GSPresentPacer::kTraceRecords));
    ExpectUnpacedPresentsInOrder(records);
  }
}
