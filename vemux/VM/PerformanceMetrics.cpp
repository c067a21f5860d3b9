#include "vemux/VM/PerformanceMetrics.h"

#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerLinks.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <algorithm>
#include <vector>

namespace {

struct GSWorkerStats
{
  Threading::OSThreadHandle handle;
  uint64_t last_cycles = 0;
  double load = 0.0;
  double ms_per_frame = 0.0;
};

// A stopwatch on the links' clock.
struct Stopwatch
{
  uint64_t start = 0;

  void Restart(uint64_t now) { start = now; }
  double Seconds(uint64_t now, uint64_t ticks_per_second) const
  {
    return static_cast<double>(now - start) / static_cast<double>(ticks_per_second);
  }
};

// The window closes once half a second less 2^-26 s has passed.
constexpr double kWindowSeconds = 0.4999999850988388;

struct State
{
  // Published.
  PerformanceStats::FrameRateSource frame_rate_source = PerformanceStats::FrameRateSource::None;
  float vsyncs_per_second = 0.0f;
  float internal_frame_rate = 0.0f;
  float minimum_frame_time = 0.0f;
  float average_frame_time = 0.0f;
  float maximum_frame_time = 0.0f;
  double ee_load = 0.0;
  double ee_ms = 0.0;
  float gs_load = 0.0f;
  float gs_ms = 0.0f;
  float vu_load = 0.0f;
  float vu_ms = 0.0f;
  float capture_load = 0.0f;
  float capture_ms = 0.0f;
  float gpu_ms = 0.0f;
  float gpu_load = 0.0f;
  double average_vs = 0.0;
  double average_ps = 0.0;
  float history[PerformanceStats::kFrameTimeHistorySize] = {};
  uint32_t history_position = 0;

  // Window accumulators.
  uint32_t vsync_count = 0;
  uint32_t presented_count = 0;
  uint32_t blit_count = 0;
  uint32_t register_write_count = 0;
  float frame_time_min = 0.0f; // 0: no sample yet
  float frame_time_sum = 0.0f;
  float frame_time_max = 0.0f;
  float gpu_time_sum = 0.0f;
  uint64_t vs_sum = 0;
  uint64_t ps_sum = 0;

  Stopwatch window_timer;
  Stopwatch frame_timer;
  uint64_t reference_ticks = 0;
  Threading::OSThreadHandle ee_thread;
  uint64_t ee_last_cycles = 0;
  uint64_t gs_last_cycles = 0;
  uint64_t vu_last_cycles = 0;
  uint64_t capture_last_cycles = 0;
  std::vector<GSWorkerStats> workers;
};

State s;

uint64_t SampleVU1(VMManagerLinks& links)
{
  return VMManager::Internal::VU1ThreadInUse() ? links.VU1ThreadCycles() : 0;
}

uint64_t SampleCapture(VMManagerLinks& links)
{
  return links.IsCaptureActive() ? links.CaptureThreadCycles() : 0;
}

// Cycles since the last sample (an unsigned difference), which becomes the new baseline.
uint64_t TakeDelta(uint64_t* last, uint64_t now)
{
  const uint64_t delta = now - *last;
  *last = now;
  return delta;
}

void CloseWindow(VMManagerLinks& links, uint64_t now, double elapsed)
{
  const float seconds = static_cast<float>(elapsed);
  const uint32_t presented = s.presented_count;

  // An all-skipped window divides 0 by 0: the averages read as not a number.
  s.window_timer.Restart(now);
  s.minimum_frame_time = s.frame_time_min;
  s.average_frame_time = s.frame_time_sum / static_cast<float>(presented);
  s.maximum_frame_time = s.frame_time_max;
  s.vsyncs_per_second = static_cast<float>(s.vsync_count) / seconds;
  s.frame_time_min = s.frame_time_sum = s.frame_time_max = 0.0f;

  s.gpu_ms = s.gpu_time_sum / static_cast<float>(presented);
  // Milliseconds over seconds: x 100 / 1000 gives percent.
  s.gpu_load = s.gpu_time_sum / (10.0f * seconds);
  s.average_vs = static_cast<double>(s.vs_sum) / static_cast<double>(presented);
  s.average_ps = static_cast<double>(s.ps_sum) / static_cast<double>(presented);
  s.gpu_time_sum = 0.0f;
  s.vs_sum = s.ps_sum = 0;

  if (s.register_write_count != 0 && !g_emulator_config.Gamefixes.BlitInternalFPS)
  {
    s.internal_frame_rate = static_cast<float>(s.register_write_count) / seconds;
    s.frame_rate_source = PerformanceStats::FrameRateSource::PrivilegedRegisterWrites;
  }
  else if (s.blit_count != 0)
  {
    s.internal_frame_rate = static_cast<float>(s.blit_count) / seconds;
    s.frame_rate_source = PerformanceStats::FrameRateSource::FramebufferBlits;
  }
  else
  {
    s.internal_frame_rate = 0.0f;
    s.frame_rate_source = PerformanceStats::FrameRateSource::None;
  }
  s.register_write_count = s.blit_count = 0;

  const uint64_t ticks = now - s.reference_ticks;
  s.reference_ticks = now;
  const double hz = static_cast<double>(links.CpuClockHz());
  const double tps = static_cast<double>(links.TicksPerSecond());
  const double available_cycles = hz * static_cast<double>(ticks) / tps;
  // An unknown processor clock (0 on some virtual machines) or an empty window would divide by
  // zero: the loads and times then read 0.
  const bool measurable = hz > 0.0 && available_cycles > 0.0 && s.vsync_count != 0;
  const double load_factor = measurable ? 100.0 / available_cycles : 0.0;
  const double time_factor = measurable ? (1000.0 / hz) / static_cast<double>(s.vsync_count) : 0.0;

  const double ee = static_cast<double>(TakeDelta(&s.ee_last_cycles, links.ThreadCycles(s.ee_thread)));
  s.ee_load = load_factor * ee;
  s.ee_ms = ee * time_factor;
  const double gs = static_cast<double>(TakeDelta(&s.gs_last_cycles, links.GSThreadCycles()));
  s.gs_load = static_cast<float>(load_factor * gs);
  s.gs_ms = static_cast<float>(gs * time_factor);
  const double vu = static_cast<double>(TakeDelta(&s.vu_last_cycles, SampleVU1(links)));
  s.vu_load = static_cast<float>(load_factor * vu);
  s.vu_ms = static_cast<float>(vu * time_factor);
  const double capture = static_cast<double>(TakeDelta(&s.capture_last_cycles, SampleCapture(links)));
  s.capture_load = static_cast<float>(load_factor * capture);
  s.capture_ms = static_cast<float>(capture * time_factor);
  for (GSWorkerStats& worker : s.workers)
  {
    const double d = static_cast<double>(TakeDelta(&worker.last_cycles, links.ThreadCycles(worker.handle)));
    worker.load = load_factor * d;
    worker.ms_per_frame = d * time_factor;
  }

  s.vsync_count = 0;
  s.presented_count = 0;
  links.TallyPerformanceMetrics();
}

} // namespace

void PerformanceStats::Update(bool gs_register_written, bool fb_blitted, bool skipping_present)
{
  VMManagerLinks& links = VMManager::Internal::Links();
  const uint64_t now = links.CurrentTicks();
  const uint64_t tps = links.TicksPerSecond();
  if (!skipping_present)
  {
    const float t = static_cast<float>(s.frame_timer.Seconds(now, tps) * 1000.0);
    s.frame_timer.Restart(now);
    s.frame_time_min = s.frame_time_min == 0.0f ? t : std::min(t, s.frame_time_min);
    s.frame_time_sum += t;
    s.history[s.history_position] = t;
    s.history_position = (s.history_position + 1) % kFrameTimeHistorySize;
    s.frame_time_max = std::max(t, s.frame_time_max);
    s.presented_count++;
  }
  s.vsync_count++;
  s.register_write_count += gs_register_written ? 1 : 0;
  s.blit_count += fb_blitted ? 1 : 0;

  const double elapsed = s.window_timer.Seconds(now, tps);
  if (elapsed < kWindowSeconds)
    return;
  CloseWindow(links, now, elapsed);
}

void PerformanceStats::AccumulateGPUTime(float gpu_ms, uint64_t vs_invocations, uint64_t ps_invocations)
{
  s.gpu_time_sum += gpu_ms;
  s.vs_sum += vs_invocations;
  s.ps_sum += ps_invocations;
}

void PerformanceStats::Reset()
{
  VMManagerLinks& links = VMManager::Internal::Links();
  s.vsync_count = s.presented_count = s.blit_count = s.register_write_count = 0;
  s.frame_time_min = s.frame_time_sum = s.frame_time_max = 0.0f;
  s.gpu_time_sum = 0.0f;
  const uint64_t now = links.CurrentTicks();
  s.window_timer.Restart(now);
  s.frame_timer.Restart(now);
  s.ee_last_cycles = links.ThreadCycles(s.ee_thread);
  s.gs_last_cycles = links.GSThreadCycles();
  s.vu_last_cycles = SampleVU1(links);
  s.capture_last_cycles = SampleCapture(links);
  s.reference_ticks = links.CurrentTicks();
  for (GSWorkerStats& worker : s.workers)
    worker.last_cycles = links.ThreadCycles(worker.handle);
}

void PerformanceStats::Clear()
{
  Reset();
  s.frame_rate_source = FrameRateSource::None;
  s.vsyncs_per_second = s.internal_frame_rate = 0.0f;
  s.minimum_frame_time = s.average_frame_time = s.maximum_frame_time = 0.0f;
  s.ee_load = s.ee_ms = 0.0;
  s.gs_load = s.gs_ms = s.vu_load = s.vu_ms = s.capture_load = s.capture_ms = 0.0f;
  s.gpu_ms = s.gpu_load = 0.0f;
  std::fill(std::begin(s.history), std::end(s.history), 0.0f);
  s.history_position = 0;
}

void PerformanceStats::SetEEThread(Threading::OSThreadHandle handle)
{
  s.ee_last_cycles = VMManager::Internal::Links().ThreadCycles(handle);
  s.ee_thread = std::move(handle);
}

void PerformanceStats::ResetGSWorkerThreads(uint32_t count)
{
  s.workers.clear();
  s.workers.resize(count);
}

void PerformanceStats::SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle)
{
  if (index >= s.workers.size())
    return;
  GSWorkerStats& worker = s.workers[index];
  worker.last_cycles = VMManager::Internal::Links().ThreadCycles(handle);
  worker.handle = std::move(handle);
}

PerformanceStats::FrameRateSource PerformanceStats::InternalFrameRateSource() { return s.frame_rate_source; }
float PerformanceStats::VsyncsPerSecond() { return s.vsyncs_per_second; }
float PerformanceStats::InternalFrameRate() { return s.internal_frame_rate; }

float PerformanceStats::SpeedPercent()
{
  return s.vsyncs_per_second / VMManager::CurrentFrameRate() * 100.0f;
}

float PerformanceStats::AverageFrameTimeMs() { return s.average_frame_time; }
float PerformanceStats::MinimumFrameTimeMs() { return s.minimum_frame_time; }
float PerformanceStats::MaximumFrameTimeMs() { return s.maximum_frame_time; }
double PerformanceStats::EEThreadLoadPercent() { return s.ee_load; }
double PerformanceStats::EEThreadMsPerFrame() { return s.ee_ms; }
float PerformanceStats::GSThreadLoadPercent() { return s.gs_load; }
float PerformanceStats::GSThreadMsPerFrame() { return s.gs_ms; }
float PerformanceStats::VUThreadLoadPercent() { return s.vu_load; }
float PerformanceStats::VUThreadMsPerFrame() { return s.vu_ms; }
float PerformanceStats::CaptureThreadLoadPercent() { return s.capture_load; }
float PerformanceStats::CaptureThreadMsPerFrame() { return s.capture_ms; }
uint32_t PerformanceStats::GSWorkerCount() { return static_cast<uint32_t>(s.workers.size()); }
double PerformanceStats::GSWorkerLoadPercent(uint32_t index) { return s.workers[index].load; }
double PerformanceStats::GSWorkerMsPerFrame(uint32_t index) { return s.workers[index].ms_per_frame; }
float PerformanceStats::GPULoadPercent() { return s.gpu_load; }
float PerformanceStats::GPUMsPerFrame() { return s.gpu_ms; }
double PerformanceStats::AverageVertexShaderInvocations() { return s.average_vs; }
double PerformanceStats::AveragePixelShaderInvocations() { return s.average_ps; }
const float* PerformanceStats::FrameTimeHistory() { return s.history; }
uint32_t PerformanceStats::FrameTimeHistoryPosition() { return s.history_position; }
