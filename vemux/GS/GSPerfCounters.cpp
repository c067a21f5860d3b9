#include "vemux/GS/GSPerfCounters.h"

#include "common/FileSystem.h"

#include "vemux/GS/GSInfo.h"

#include <cinttypes>

GSPerfCounters g_gs_perf_counters;
GSReadbackStats g_gs_readback_stats;

void GSReadbackStats::AddTime(int64_t elapsed_ns)
{
  time_ns[reason] += static_cast<uint64_t>(elapsed_ns);
  count[reason]++;
}

void GSPerfCounters::Clear()
{
  for (int i = 0; i < kCount; i++)
    counters[i] = averages[i] = 0;
  total_frames = 0;
  window_frames = 0;
}

void GSPerfCounters::CountFrame(bool skipped)
{
  total_frames++;
  if (!skipped)
    window_frames++;
}

void GSPerfCounters::ComputeAverages()
{
  if (window_frames > 0)
  {
    for (int i = 0; i < kCount; i++)
      averages[i] = counters[i] / window_frames;
    window_frames = 0;
  }
  for (double& c : counters)
    c = 0;
}

GSPerfCounters GSPerfCounters::Difference(const GSPerfCounters& other) const
{
  GSPerfCounters d;
  for (int i = 0; i < kCount; i++)
    d.counters[i] = counters[i] - other.counters[i];
  return d;
}

void GSPerfCounters::WriteToFile(const double (&values)[kCount], const char* path, bool hardware)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "w", nullptr);
  if (!file)
    return;
  for (int i = 0; i < (hardware ? kCount : 8); i++)
  {
    // Through a signed integer, so that a negative difference (the live counters are zeroed at
    // every averaging) has a defined value.
    const uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(values[i]));
    std::fprintf(file.get(), "%s: %" PRIu64 "\n", GSInfo::PerfCounterName(i, hardware), value);
  }
}
