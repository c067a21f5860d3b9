#include "GSTestLevels.h"

#include "vemux/GS/GSHash.h"
#include "vemux/GS/GSVectorLevel.h"

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <vector>

// Every build hashes like the hash library itself, in one call and streamed; the level in use
// has its entry points installed.
TEST(TextureHash, EveryBuildGivesTheLibrarysHash)
{
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));

  struct Build
  {
    int build;
    GSHash64Fn hash;
    GSHashResetFn reset;
    GSHashUpdateFn update;
    GSHashDigestFn digest;
  };
  const Build builds[] = {
    {0, isa_sse4::GSHash::Hash64, isa_sse4::GSHash::Reset, isa_sse4::GSHash::Update, isa_sse4::GSHash::Digest},
    {1, isa_avx::GSHash::Hash64, isa_avx::GSHash::Reset, isa_avx::GSHash::Update, isa_avx::GSHash::Digest},
    {2, isa_avx2::GSHash::Hash64, isa_avx2::GSHash::Reset, isa_avx2::GSHash::Update, isa_avx2::GSHash::Digest},
  };
  for (const Build& b : builds)
  {
    if (!ProcessorRunsBuild(b.build))
      continue;
    SCOPED_TRACE(b.build);
    EXPECT_EQ(b.hash(nullptr, 0), 0x2D06800538D394C2u);
    for (size_t size : {size_t{3}, size_t{17}, size_t{240}, size_t{241}, data.size()})
      EXPECT_EQ(b.hash(data.data(), size), XXH3_64bits(data.data(), size)) << size;

    GSHashState state;
    ASSERT_TRUE(b.reset(&state));
    ASSERT_TRUE(b.update(&state, data.data(), 1000));
    ASSERT_TRUE(b.update(&state, data.data() + 1000, data.size() - 1000));
    EXPECT_EQ(b.digest(&state), XXH3_64bits(data.data(), data.size()));
  }

  const Build& in_use = builds[GSVectorIsaBuild(g_vector_isa_level)];
  EXPECT_EQ(g_gs_xxh3_64bits, in_use.hash);
  EXPECT_EQ(g_gs_xxh3_64bits_reset, in_use.reset);
  EXPECT_EQ(g_gs_xxh3_64bits_update, in_use.update);
  EXPECT_EQ(g_gs_xxh3_64bits_digest, in_use.digest);
}
