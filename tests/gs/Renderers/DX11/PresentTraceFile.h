#pragma once

#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The records of a present trace file, line by line; a line of another form fails the test.
inline std::vector<GSPresentTraceRecord> ReadPresentTrace(const std::string& path)
{
  std::vector<GSPresentTraceRecord> records;
  std::ifstream file(path);
  EXPECT_TRUE(file.is_open()) << path;
  for (std::string line; std::getline(file, line);)
  {
    GSPresentTraceRecord r = {};
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %u %u %u %lf", &r.request_time, &r.pacing_start, &r.target,
                    &r.wait_end, &r.present_end, &r.present_count, &r.present_refresh_count, &r.sync_refresh_count,
                    &r.sync_time) != 9)
    {
      ADD_FAILURE() << "not a trace line: " << line;
      break;
    }
    records.push_back(r);
  }
  return records;
}

// Presents numbered without pacing and without frame statistics, one after another: each starts
// when it is requested, has no target, ends after its wait and before the next request.
inline void ExpectUnpacedPresentsInOrder(const std::vector<GSPresentTraceRecord>& records)
{
  double previous_end = 0;
  for (size_t i = 0; i < records.size(); i++)
  {
    const GSPresentTraceRecord& r = records[i];
    ASSERT_EQ(r.pacing_start, r.request_time) << i;
    ASSERT_EQ(r.target, 0.0) << i;
    ASSERT_GE(r.request_time, previous_end) << i;
    ASSERT_GE(r.wait_end, r.request_time) << i;
    ASSERT_GE(r.present_end, r.wait_end) << i;
    ASSERT_EQ(r.present_count + r.present_refresh_count + r.sync_refresh_count, 0u) << i;
    ASSERT_EQ(r.sync_time, 0.0) << i;
    previous_end = r.present_end;
  }
}
