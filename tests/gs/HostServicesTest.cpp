#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/GSClock.h"
#include "vemux/GS/GSWrappedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

std::string s_last_report;

AssertionChoice RecordAndIgnore(const char* report_text)
{
  s_last_report = report_text;
  return AssertionChoice::Ignore;
}

} // namespace

TEST(WrappedMemory, EveryMirrorIsTheSameMemory)
{
  constexpr size_t size = 0x400000;
  auto* base = static_cast<uint8_t*>(GSAllocateWrappedMemory(size, 4));
  ASSERT_NE(base, nullptr);
  base[0x400010] = 0x7E;
  EXPECT_EQ(base[0x10], 0x7E);
  EXPECT_EQ(base[0xC00010], 0x7E);
  base[size - 1] = 0x11;
  EXPECT_EQ(base[4 * size - 1], 0x11);
  GSFreeWrappedMemory(base, size, 4);
}

// Only one wrapped mapping is expected at a time; a second one is reported and still works.
TEST(WrappedMemory, ASecondMappingIsReportedAndIndependent)
{
  constexpr size_t size = 0x10000;
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  auto* first = static_cast<uint8_t*>(GSAllocateWrappedMemory(size, 2));
  testing::internal::CaptureStderr();
  auto* second = static_cast<uint8_t*>(GSAllocateWrappedMemory(size, 2));
  testing::internal::GetCapturedStderr();
  SetAssertionPolicy(previous);
  EXPECT_NE(s_last_report.find("Has no file mapping"), std::string::npos);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first[5] = 1;
  second[5] = 2;
  EXPECT_EQ(first[size + 5], 1);
  EXPECT_EQ(second[size + 5], 2);
  GSFreeWrappedMemory(second, size, 2);
  GSFreeWrappedMemory(first, size, 2);
}

TEST(WrappedMemory, ASizeThatCannotBeMappedFails)
{
  Logger::SetConsoleSinkLevel(5);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(GSAllocateWrappedMemory(0x1001, 2), nullptr);
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  Logger::SetConsoleSinkLevel(0);
  EXPECT_NE(log.find("Failed to map repeat 1 of size 4097."), std::string::npos) << log;
}

TEST(MonotonicClock, CountsNanosecondsOfTheMonotonicClock)
{
  using namespace std::chrono;
  const int64_t before = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  const int64_t t0 = GSMonotonicNanoseconds();
  const int64_t t1 = GSMonotonicNanoseconds();
  const int64_t after = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  EXPECT_LE(before, t0);
  EXPECT_LE(t0, t1);
  EXPECT_LE(t1, after);
}
