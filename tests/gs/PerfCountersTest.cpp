#include "GSScratchDirectory.h"

#include "vemux/GS/GSPerfCounters.h"

#include <gtest/gtest.h>

TEST(PerfCounters, FramesAndAverages)
{
  GSPerfCounters p;
  p.counters[GSPerfCounters::kPrim] = 30;
  p.counters[GSPerfCounters::kDraw] = 6;
  p.display_draws = 4;
  p.CountFrame(false);
  p.CountFrame(true);  // skipped: counts in total_frames only
  p.CountFrame(false);
  EXPECT_EQ(p.total_frames, 3u);
  EXPECT_EQ(p.window_frames, 2u);

  p.ComputeAverages();
  EXPECT_EQ(p.averages[GSPerfCounters::kPrim], 15);
  EXPECT_EQ(p.averages[GSPerfCounters::kDraw], 3);
  EXPECT_EQ(p.counters[GSPerfCounters::kPrim], 0);
  EXPECT_EQ(p.window_frames, 0u);

  // With no frame drawn the averages stay and the counters are still zeroed.
  p.counters[GSPerfCounters::kPrim] = 99;
  p.ComputeAverages();
  EXPECT_EQ(p.averages[GSPerfCounters::kPrim], 15);
  EXPECT_EQ(p.counters[GSPerfCounters::kPrim], 0);

  p.Clear();
  EXPECT_EQ(p.averages[GSPerfCounters::kPrim], 0);
  EXPECT_EQ(p.total_frames, 0u);
  EXPECT_EQ(p.display_draws, 4u) << "kept by Clear";
}

TEST(PerfCounters, DifferenceHoldsOnlyTheCounters)
{
  GSPerfCounters a, b;
  for (int i = 0; i < GSPerfCounters::kCount; i++)
  {
    a.counters[i] = 10 * i;
    b.counters[i] = i;
  }
  a.averages[0] = 5;
  a.total_frames = a.window_frames = a.display_draws = 7;
  const GSPerfCounters d = a.Difference(b);
  for (int i = 0; i < GSPerfCounters::kCount; i++)
    EXPECT_EQ(d.counters[i], 9 * i);
  EXPECT_EQ(d.averages[0], 0);
  EXPECT_EQ(d.total_frames + d.window_frames + d.display_draws, 0u);
}

TEST(PerfCounters, StatisticsFilesNameTheCountersOfTheRenderer)
{
  GSScratchDirectory dir;
  double values[GSPerfCounters::kCount] = {2.9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  GSPerfCounters::WriteToFile(values, dir.File("hw.txt").c_str(), true);
  EXPECT_EQ(GSScratchDirectory::Read(dir.File("hw.txt")),
            "Prim: 2\nDraw: 1\nDrawCalls: 2\nReadbacks: 3\nSwizzle: 4\nUnswizzle: 5\nTextureCopies: 6\n"
            "TextureUploads: 7\nBarriers: 8\nRenderPasses: 9\nCounter10: 10\nCounter11: 11\nCounter12: 12\n");
  GSPerfCounters::WriteToFile(values, dir.File("sw.txt").c_str(), false);
  EXPECT_EQ(GSScratchDirectory::Read(dir.File("sw.txt")),
            "Prim: 2\nDraw: 1\nDrawCalls: 2\nReadbacks: 3\nSwizzle: 4\nUnswizzle: 5\nFillrate: 6\nSyncPoint: 7\n");
  // A file that cannot be opened is skipped without a word.
  GSPerfCounters::WriteToFile(values, dir.File("missing/x.txt").c_str(), true);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing/x.txt")));
}
