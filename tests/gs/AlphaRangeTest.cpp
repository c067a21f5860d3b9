#include "vemux/GS/GSAlphaRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Every width around the four-pixel steps, rows with padding whose bytes must not count.
TEST(AlphaRange, SmallestAndLargestAlphaOfEveryRow)
{
  std::mt19937 random(7);
  for (uint32_t width = 0; width <= 9; width++)
  {
    for (uint32_t height : {0u, 1u, 3u})
    {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const uint32_t pitch = width * 4 + 8;
      // The padding and the bytes after the block hold alpha values outside the block's range.
      std::vector<uint8_t> block(size_t{pitch} * height + 16, 0);
      for (size_t i = 3; i < block.size(); i += 4)
        block[i] = (i / 4) % 2 ? 0 : 255;
      uint8_t lo = 255, hi = 0;
      for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
        {
          const uint8_t a = static_cast<uint8_t>(40 + random() % 100);
          block[size_t{y} * pitch + x * 4 + 3] = a;
          block[size_t{y} * pitch + x * 4] = static_cast<uint8_t>(random());
          lo = std::min(lo, a);
          hi = std::max(hi, a);
        }
      uint8_t range[2] = {7, 7};
      GSScanRgba8AlphaRange(range, block.data(), width, height, pitch);
      EXPECT_EQ(range[0], width && height ? lo : 255);
      EXPECT_EQ(range[1], width && height ? hi : 0);
    }
  }
}
