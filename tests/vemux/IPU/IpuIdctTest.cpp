// The inverse DCT and its stores at every vector level against the plain integer transform model's
// cases: the IEEE 1180 sets (bit-exact, and the standard's accuracy statistics against the
// double-precision reference), the DC-only identity and wide blocks that wrap in the row pass.
#include "CaseFile.h"
#include "IpuLevels.h"

#include "vemux/IPU/IpuState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Transform(const IpuLevel& level, const int16_t* input, int16_t* output)
{
  std::memcpy(ipuDecoder.dctBlock, input, 128);
  level.idct();
  std::memcpy(output, ipuDecoder.dctBlock, 128);
}

TEST(IpuIdct, Ieee1180SetsMatchTheModelAndMeetTheAccuracyLimits)
{
  CaseFile cases(std::string(IPU_IDCT_CASES_DIR) + "/idct-ieee1180.bin");
  ASSERT_FALSE(cases.Empty());
  ASSERT_EQ(cases.Tag(), "IDCT");
  ASSERT_EQ(cases.U32(), 1u);
  const uint32_t sets = cases.U32();
  for (uint32_t set = 0; set < sets; set++)
  {
    const int32_t low = cases.S32(), high = cases.S32(), sign = cases.S32();
    const uint32_t n = cases.U32();
    const std::vector<int16_t> input = cases.S16s(n * 64);
    const std::vector<int16_t> model = cases.S16s(n * 64);
    const std::vector<int16_t> reference = cases.S16s(n * 64);
    for (const IpuLevel& level : AvailableIpuLevels())
    {
      SCOPED_TRACE(std::string(level.name) + " set " + std::to_string(low) + "/" + std::to_string(high) + " sign " +
                   std::to_string(sign));
      double error_sum[64] = {}, square_sum[64] = {};
      int peak = 0;
      uint32_t mismatches = 0;
      int16_t out[64];
      for (uint32_t b = 0; b < n; b++)
      {
        Transform(level, &input[b * 64], out);
        for (int i = 0; i < 64; i++)
        {
          mismatches += out[i] != model[b * 64 + i];
          const int error = std::clamp<int>(out[i], -256, 255) - reference[b * 64 + i];
          peak = std::max(peak, std::abs(error));
          error_sum[i] += error;
          square_sum[i] += error * error;
        }
      }
      EXPECT_EQ(mismatches, 0u);
      EXPECT_LE(peak, 1);
      double total_error = 0, total_square = 0;
      for (int i = 0; i < 64; i++)
      {
        EXPECT_LE(square_sum[i] / n, 0.06) << "position " << i;
        EXPECT_LE(std::fabs(error_sum[i] / n), 0.015) << "position " << i;
        total_error += error_sum[i];
        total_square += square_sum[i];
      }
      EXPECT_LE(total_square / (64.0 * n), 0.02);
      EXPECT_LE(std::fabs(total_error / (64.0 * n)), 0.0015);
    }
  }
}

TEST(IpuIdct, DcOnlyBlocksGiveTheRoundedEighthEverywhere)
{
  CaseFile cases(std::string(IPU_IDCT_CASES_DIR) + "/idct-dc.bin");
  ASSERT_FALSE(cases.Empty());
  ASSERT_EQ(cases.Tag(), "IDDC");
  ASSERT_EQ(cases.U32(), 1u);
  const uint32_t count = cases.U32();
  const std::vector<int16_t> pairs = cases.S16s(count * 2);
  for (const IpuLevel& level : AvailableIpuLevels())
  {
    SCOPED_TRACE(level.name);
    for (uint32_t c = 0; c < count; c++)
    {
      int16_t input[64] = {pairs[2 * c]};
      int16_t out[64];
      Transform(level, input, out);
      for (int16_t sample : out)
        ASSERT_EQ(sample, pairs[2 * c + 1]) << "d " << pairs[2 * c];
    }
  }
}

TEST(IpuIdct, WideBlocksWrapInTheRowPassAsTheModelDoes)
{
  CaseFile cases(std::string(IPU_IDCT_CASES_DIR) + "/idct-wide.bin");
  ASSERT_FALSE(cases.Empty());
  ASSERT_EQ(cases.Tag(), "IDWD");
  ASSERT_EQ(cases.U32(), 1u);
  const uint32_t n = cases.U32();
  for (uint32_t b = 0; b < n; b++)
  {
    const std::vector<int16_t> input = cases.S16s(64);
    const std::vector<int16_t> model = cases.S16s(64);
    cases.S16s(2);
    for (const IpuLevel& level : AvailableIpuLevels())
    {
      int16_t out[64];
      Transform(level, input.data(), out);
      ASSERT_EQ(std::vector<int16_t>(out, out + 64), model) << level.name << " block " << b;
    }
  }
}

TEST(IpuIdct, StoresClampOrCopyRowsAndClearTheBlock)
{
  CaseFile cases(std::string(IPU_IDCT_CASES_DIR) + "/idct-wide.bin");
  ASSERT_FALSE(cases.Empty());
  cases.Tag();
  cases.U32();
  const uint32_t n = std::min(cases.U32(), 50u);
  for (uint32_t b = 0; b < n; b++)
  {
    const std::vector<int16_t> input = cases.S16s(64);
    const std::vector<int16_t> model = cases.S16s(64);
    cases.S16s(2);
    for (const IpuLevel& level : AvailableIpuLevels())
    {
      SCOPED_TRACE(std::string(level.name) + " block " + std::to_string(b));
      uint8_t bytes[8 * 16];
      std::memset(bytes, 0xEE, sizeof(bytes));
      std::memcpy(ipuDecoder.dctBlock, input.data(), 128);
      level.storeBytes(bytes + 4, 16);
      int16_t words[8 * 12];
      std::fill(std::begin(words), std::end(words), int16_t{0x5A5A});
      for (int16_t v : ipuDecoder.dctBlock)
        ASSERT_EQ(v, 0);
      std::memcpy(ipuDecoder.dctBlock, input.data(), 128);
      level.storeWords(words + 2, 12);
      for (int16_t v : ipuDecoder.dctBlock)
        ASSERT_EQ(v, 0);
      for (int row = 0; row < 8; row++)
      {
        for (int col = 0; col < 16; col++)
        {
          const bool inside = col >= 4 && col < 12;
          const int expected = inside ? std::clamp<int>(model[row * 8 + col - 4], 0, 255) : 0xEE;
          ASSERT_EQ(bytes[row * 16 + col], expected) << row << "," << col;
        }
        for (int col = 0; col < 12; col++)
        {
          const bool inside = col >= 2 && col < 10;
          const int16_t expected = inside ? model[row * 8 + col - 2] : int16_t{0x5A5A};
          ASSERT_EQ(words[row * 12 + col], expected) << row << "," << col;
        }
      }
    }
  }
}

} // namespace
