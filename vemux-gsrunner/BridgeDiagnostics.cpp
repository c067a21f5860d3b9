#include "vemux-gsrunner/BridgeDiagnostics.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeFieldCapture.h"
#include "vemux-gsrunner/BridgeFieldCounters.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/VM/PerformanceMetrics.h"

namespace {

struct DiagnosticsState
{
  FieldCounters counters;
  std::string capture_dir;
  std::vector<CaptureRange> capture_ranges;
  uint64_t capture_files = 0;
  uint64_t capture_failures = 0;
  bool written = false;  // for the last create
  bool writer_registered = false;
};

DiagnosticsState* g_diagnostics = nullptr;

void ReleaseDiagnostics()
{
  delete g_diagnostics;
  g_diagnostics = nullptr;
}

DiagnosticsState& State()
{
  RegisterBridgeDiagnosticsRelease();
  return *g_diagnostics;
}

// Once per create, by destroy or by the exit writer, whichever comes first.
void WriteDiagnostics(DiagnosticsState& s)
{
  if (s.written)
    return;
  s.written = true;
  if (!s.capture_dir.empty() && !s.capture_ranges.empty())
    PrintBridgeLine("[gate4-gs] captures=%llu failures=%llu\n", static_cast<unsigned long long>(s.capture_files),
                    static_cast<unsigned long long>(s.capture_failures));
  s.counters.WriteFile();
}

void WriteAtExit()
{
  if (g_diagnostics)
    WriteDiagnostics(*g_diagnostics);
}

const double* PerfCounters()
{
  return g_gs_perf_counters.counters;
}

}  // namespace

void RegisterBridgeDiagnosticsRelease()
{
  static const bool registered = [] {
    g_diagnostics = new DiagnosticsState();
    // Exit handlers run in reverse order: the writer, registered later, runs before this.
    std::atexit(ReleaseDiagnostics);
    return true;
  }();
  (void)registered;
}

void SetUpBridgeDiagnostics()
{
  DiagnosticsState& s = State();
  s.counters.Disarm();
  s.written = false;
  s.capture_dir.clear();
  s.capture_ranges.clear();

  if (const char* path = BridgeEnvText("ZELT_GATE4_GS_COUNTERS"))
  {
    s.counters.Arm(path, PerfCounters());
    if (!s.writer_registered)
    {
      s.writer_registered = true;
      std::atexit(WriteAtExit);
    }
    PrintBridgeLine("[gate4-gs] counters -> %s\n", path);
  }

  const char* dir = BridgeEnvText("ZELT_GATE4_GS_CAPTURE_DIR");
  const char* fields = BridgeEnvText("ZELT_GATE4_GS_CAPTURE_FIELDS");
  if (dir && fields)
  {
    s.capture_dir = dir;
    if (ParseCaptureFields(fields, &s.capture_ranges))
      PrintBridgeLine("[gate4-gs] capture -> %s (%zu ranges)\n", dir, s.capture_ranges.size());
    else
      PrintBridgeLine("[gate4-gs] invalid ZELT_GATE4_GS_CAPTURE_FIELDS=%s; capture off\n", fields);
  }
}

void WritePendingBridgeDiagnostics()
{
  WriteDiagnostics(State());
}

bool BridgeFieldCountersOn()
{
  return g_diagnostics && g_diagnostics->counters.Enabled();
}

void CountBridgePacket(uint32_t bytes, uint64_t ns, bool result_changed)
{
  State().counters.AddPacket(bytes, ns, result_changed);
}

void CountBridgeReadback()
{
  State().counters.AddReadback();
}

void CountBridgeLocalRead(uint32_t bytes, uint64_t ns)
{
  State().counters.AddLocalRead(bytes, ns);
}

void BeginBridgeFieldRow()
{
  const float gpu_ms = g_active_gs_device ? g_active_gs_device->TakeAccumulatedGPUTime() : -1.0f;
  State().counters.BeginVsync(FieldClockNs(), PerfCounters(), gpu_ms);
}

void EndBridgeFieldRow(uint64_t field_index, uint32_t parity)
{
  const uint64_t now = FieldClockNs();
  const bool have_device = g_active_gs_device != nullptr;
  const float gpu_more = have_device ? g_active_gs_device->TakeAccumulatedGPUTime() : 0.0f;
  State().counters.EndVsync(now, field_index, parity, PerfCounters(), have_device, gpu_more,
                            PerformanceStats::GPUMsPerFrame());
}

void CaptureBridgeField(uint64_t field_index)
{
  DiagnosticsState& s = State();
  if (s.capture_ranges.empty() || !CaptureRangesHold(s.capture_ranges, field_index))
    return;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  if (!GSCaptureFrameToMemory(0, 0, false, true, &width, &height, &pixels) ||
      !WriteFieldCapture(s.capture_dir, field_index, width, height, pixels))
  {
    s.capture_failures++;
    return;
  }
  s.capture_files++;
}

uint64_t BridgeCaptureFiles()
{
  return State().capture_files;
}

uint64_t BridgeCaptureFailures()
{
  return State().capture_failures;
}
