#pragma once

#include <cstdint>

// Thirteen GS event counters, counted while a field is produced, with per-frame averages taken
// every so often. GS owner thread only.
struct GSPerfCounters
{
  static constexpr int kCount = 13;
  // Counter indices; with the software renderer 6 counts the fill and 7 the sync points.
  enum Index
  {
    kPrim = 0,
    kDraw = 1,
    kDrawCalls = 2,
    kReadbacks = 3,
    kSwizzle = 4,
    kUnswizzle = 5,
    kTextureCopies = 6,
    kTextureUploads = 7,
    kBarriers = 8,
    kRenderPasses = 9,
    kTextureCopiesROV = 10,
    kDrawCallsROV = 11,
    kBarriersROV = 12,
  };

  // Zeroes everything but display_draws.
  void Clear();
  // Counts a frame; a skipped one counts only in total_frames.
  void CountFrame(bool skipped);
  // Averages the counters over the frames drawn since the last averaging (kept as they were when
  // none was drawn), then zeroes the counters.
  void ComputeAverages();
  // The counters of this minus those of other; everything else zero.
  GSPerfCounters Difference(const GSPerfCounters& other) const;
  // Writes one line "name: value" per counter (13 with a hardware renderer, 8 with the software
  // one), values truncated to integers. A file that cannot be opened is skipped silently.
  static void WriteToFile(const double (&values)[kCount], const char* path, bool hardware);

  double counters[kCount] = {};
  double averages[kCount] = {};
  uint32_t total_frames = 0;
  uint32_t window_frames = 0;
  // Draws into a displayed frame buffer since the last vsync.
  uint32_t display_draws = 0;
};

// The live counters.
extern GSPerfCounters g_gs_perf_counters;

// Read-backs of GPU data into local memory: the texels read back in all and, per read-back
// reason (`reason` names the current one, 0 unless a caller sets another around its read-backs),
// the time they took and their number.
struct GSReadbackStats
{
  uint64_t pixels = 0;
  uint8_t reason = 0;
  uint64_t time_ns[256] = {};
  uint64_t count[256] = {};

  // Books one read-back of the current reason that took `elapsed_ns`.
  void AddTime(int64_t elapsed_ns);
};

extern GSReadbackStats g_gs_readback_stats;
