// Memory made to read one value: zeros after the allocation, the value in every word after a
// map (over one file or many mappings of it, up to the last page), written words until the next
// map, and the new value everywhere after it.
#include "common/RepeatedValueMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

size_t CountNot(const RepeatedValueMemory& memory, uint64_t value)
{
  size_t count = 0;
  for (size_t i = 0; i < memory.size() / sizeof(uint64_t); i++)
  {
    uint64_t word;
    std::memcpy(&word, memory.data() + i * sizeof(word), sizeof(word));
    count += word != value;
  }
  return count;
}

TEST(RepeatedValueMemory, ReadsTheValueItWasMadeToAndWrittenWordsUntilTheNextMap)
{
  // One page, less than one file, and many files with a part of one at the end.
  for (const size_t bytes : {size_t{8}, size_t{300000}, (size_t{9} << 20) + 5000})
  {
    SCOPED_TRACE(bytes);
    RepeatedValueMemory memory;
    ASSERT_TRUE(memory.Allocate(bytes));
    ASSERT_EQ(memory.size(), (bytes + 0xFFF) & ~size_t{0xFFF});
    EXPECT_EQ(CountNot(memory, 0), 0u);

    ASSERT_TRUE(memory.MapValue(0x8000000000000000ull));
    EXPECT_EQ(CountNot(memory, 0x8000000000000000ull), 0u);
    const uint64_t written = 0x1234;
    const size_t words = memory.size() / sizeof(uint64_t);
    for (const size_t i : {size_t{0}, words / 2, words - 1})
      std::memcpy(memory.data() + i * sizeof(written), &written, sizeof(written));
    EXPECT_EQ(CountNot(memory, 0x8000000000000000ull), 3u);

    ASSERT_TRUE(memory.MapValue(~uint64_t{0}));
    EXPECT_EQ(CountNot(memory, ~uint64_t{0}), 0u);
  }
}

} // namespace
