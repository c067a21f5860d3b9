// The block-entry array holds its stub everywhere after a fill, compiled code where it was
// stored until the next fill, and the new stub everywhere after a fill with another one, up to
// its last entry past the last whole pattern; a released clear reads as zeros, partial pages at
// its ends included, and leaves the bytes beside it alone.
#include "vemux/x86/WrittenPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// More than two patterns of 2 MiB, and not a whole number of pages.
constexpr size_t kEntries = (5u << 20) / sizeof(BASEBLOCK) + 123;

size_t CountNot(BlockEntryArray& array, BASEBLOCK value)
{
  size_t count = 0;
  for (size_t i = 0; i < array.size(); i++)
    count += array.data()[i] != value;
  return count;
}

TEST(BlockEntryArray, FillsStoresAndRefills)
{
  BlockEntryArray array;
  array.Resize(kEntries);
  ASSERT_EQ(array.size(), kEntries);
  array.Fill(0x1111);
  EXPECT_EQ(CountNot(array, 0x1111), 0u);

  const size_t stored[] = {0, 1, 4095, 300000, kEntries - 1};
  for (const size_t i : stored)
    array.Store(&array.data()[i], 0x2222 + i);
  for (const size_t i : stored)
    EXPECT_EQ(array.data()[i], 0x2222 + i) << i;
  EXPECT_EQ(CountNot(array, 0x1111), std::size(stored));

  array.Fill(0x1111);
  EXPECT_EQ(CountNot(array, 0x1111), 0u);

  array.Store(&array.data()[77], 0x3333);
  array.Fill(0x4444);
  EXPECT_EQ(CountNot(array, 0x4444), 0u);
  array.Store(&array.data()[kEntries - 2], 0x5555);
  array.Fill(0x4444);
  EXPECT_EQ(CountNot(array, 0x4444), 0u);
}

TEST(ZeroReleasingPages, ZerosTheRangeAndNothingBeside)
{
  constexpr size_t kBytes = 1u << 20;
  std::vector<uint8_t> bytes(kBytes, 0xA5);
  // Starts and ends inside a page.
  const size_t start = 100, end = kBytes - 300;
  ZeroReleasingPages(bytes.data() + start, end - start);
  for (size_t i = 0; i < kBytes; i++)
    ASSERT_EQ(bytes[i], i >= start && i < end ? 0 : 0xA5) << i;
  // A short range.
  std::vector<uint8_t> small(64, 0x5A);
  ZeroReleasingPages(small.data() + 8, 16);
  for (size_t i = 0; i < small.size(); i++)
    ASSERT_EQ(small[i], i >= 8 && i < 24 ? 0 : 0x5A) << i;
}

} // namespace
