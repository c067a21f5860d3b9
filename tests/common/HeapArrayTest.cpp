#include "common/Assertions.h"
#include "common/HeapArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string g_report;

AssertionChoice RecordReport(const char* text)
{
  g_report = text;
  return AssertionChoice::Ignore;
}

TEST(HeapArray, GrowsAndShrinksAlignedKeepingWhatFits)
{
  DynamicHeapArray<uint64_t, 4096> array;
  EXPECT_TRUE(array.empty());
  for (size_t count : {1u, 3000u, 100000u, 17u})
  {
    const size_t kept = array.size() < count ? array.size() : count;
    for (size_t i = 0; i < array.size(); i++)
      array[i] = i * 7 + 1;
    array.resize(count);
    ASSERT_EQ(array.size(), count);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % 4096, 0u);
    for (size_t i = 0; i < kept; i++)
      ASSERT_EQ(array[i], i * 7 + 1) << i;
  }
  array.resize(0);
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(array.data(), nullptr);
}

TEST(HeapArray, FailedResizeReportsAndLeavesTheArrayEmpty)
{
  DynamicHeapArray<uint8_t, 4096> array(64);
  const AssertionPolicy previous = SetAssertionPolicy(RecordReport);
  g_report.clear();
  array.resize(size_t{1} << 60);
  SetAssertionPolicy(previous);
  EXPECT_NE(g_report.find("Memory allocation failed."), std::string::npos) << g_report;
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(array.data(), nullptr);
}

} // namespace
