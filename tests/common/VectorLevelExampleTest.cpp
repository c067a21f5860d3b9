#include "VectorLevelExample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

uint64_t PlainSum(const std::vector<uint8_t>& bytes)
{
  uint64_t total = 0;
  for (uint8_t b : bytes)
    total += b;
  return total;
}

} // namespace

TEST(VectorLevels, EachLevelReportsItsOwnBuildAndAgreesOnResults)
{
  std::vector<uint8_t> bytes(1000 + 7);
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint64_t expected = PlainSum(bytes);

  EXPECT_EQ(isa_sse4::CompiledVectorLevel(), 0);
  EXPECT_EQ(isa_sse4::SumBytes(bytes.data(), bytes.size()), expected);
  // The wider levels run only where the processor has them.
  if (__builtin_cpu_supports("avx"))
  {
    EXPECT_EQ(isa_avx::CompiledVectorLevel(), 1);
    EXPECT_EQ(isa_avx::SumBytes(bytes.data(), bytes.size()), expected);
  }
  if (__builtin_cpu_supports("avx2"))
  {
    EXPECT_EQ(isa_avx2::CompiledVectorLevel(), 2);
    EXPECT_EQ(isa_avx2::SumBytes(bytes.data(), bytes.size()), expected);
  }
  // Sizes shorter than one vector take only the scalar tail.
  EXPECT_EQ(isa_sse4::SumBytes(bytes.data(), 3), PlainSum({bytes.begin(), bytes.begin() + 3}));
}
