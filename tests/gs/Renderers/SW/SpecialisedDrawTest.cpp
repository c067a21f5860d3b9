// The specialised setup-primitive and draw-scanline functions against the plain model of the
// pixel rules, and the tables that lead to them.
#include "SWDrawCase.h"
#include "SWSpanReference.h"
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(SpecialisedTables) = SWLevelTest;
using SW_SUITE(SpecialisedSetup) = SWLevelTest;

SWSetupPrimFn SetupFunctionOf(uint64_t selector)
{
  SWSetupPrimFn setup = nullptr;
  SWDrawScanlineFn draw = nullptr, edge = nullptr;
  LookupDrawFunctions(selector, setup, draw, edge);
  return setup;
}

std::vector<uint64_t> BuiltDrawKeys()
{
  std::vector<uint64_t> keys;
  std::copy_if(std::begin(kSWDrawKeys), std::end(kSWDrawKeys), std::back_inserter(keys), SWDrawKeyBuilt);
  return keys;
}

// The built keys the plain model draws: those without a texture.
std::vector<uint64_t> UntexturedKeys()
{
  std::vector<uint64_t> keys = BuiltDrawKeys();
  std::erase_if(keys, [](uint64_t key) { return SWKey{key}.tfx() != 4; });
  return keys;
}

TEST_F(SW_SUITE(SpecialisedTables), HoldTheKeysInAscendingOrderAndFindEach)
{
  const SWFunctionTables tables = StaticFunctionTables();
  EXPECT_TRUE(CheckTableOrder(tables));
  const std::vector<uint64_t> built = BuiltDrawKeys();
  ASSERT_EQ(tables.draw_keys, built.size());
  for (size_t i = 0; i < built.size(); i++)
  {
    EXPECT_EQ(tables.draw[i].key, built[i]);
    EXPECT_EQ(DrawFunctionOf(built[i]), tables.draw[i].fn);
    EXPECT_NE(tables.draw[i].fn, GenericDrawScanline);
  }
  EXPECT_EQ(tables.draw[tables.draw_keys].key, kSWTableEndKey);
  ASSERT_EQ(tables.setup_keys, kSWSetupKeyCount);
  for (size_t i = 0; i < kSWSetupKeyCount; i++)
  {
    EXPECT_EQ(tables.setup[i].key, kSWSetupKeys[i]);
    EXPECT_NE(tables.setup[i].fn, GenericSetupPrim);
  }
  EXPECT_EQ(tables.setup[tables.setup_keys].key, kSWTableEndKey);
  // The setup keys are exactly the draw keys masked, so every specialised draw has its setup.
  std::vector<uint64_t> masked;
  for (const uint64_t key : kSWDrawKeys)
    masked.push_back(key & kSWSetupKeyMask);
  std::sort(masked.begin(), masked.end());
  masked.erase(std::unique(masked.begin(), masked.end()), masked.end());
  EXPECT_TRUE(std::equal(masked.begin(), masked.end(), std::begin(kSWSetupKeys), std::end(kSWSetupKeys)));
  for (const uint64_t key : kSWDrawKeys)
    EXPECT_NE(SetupFunctionOf(key), GenericSetupPrim) << std::hex << key;
}

TEST_F(SW_SUITE(SpecialisedTables), SelectorsThatDifferOnlyWhereTheCodeDoesNotShareAFunction)
{
  // Rows 0, 1 and 6 differ only in the primitive class; rows 9 and 92 only in zequal.
  EXPECT_EQ(DrawFunctionOf(kSWDrawKeys[0]), DrawFunctionOf(kSWDrawKeys[1]));
  EXPECT_EQ(DrawFunctionOf(kSWDrawKeys[0]), DrawFunctionOf(kSWDrawKeys[6]));
  EXPECT_EQ(DrawFunctionOf(kSWDrawKeys[9]), DrawFunctionOf(kSWDrawKeys[92]));
  EXPECT_NE(DrawFunctionOf(kSWDrawKeys[0]), DrawFunctionOf(kSWDrawKeys[8]));
  // Setup keys that need the same work share one function.
  EXPECT_EQ(SetupFunctionOf(kSWSetupKeys[0]), SetupFunctionOf(kSWSetupKeys[20]));
  EXPECT_EQ(SetupFunctionOf(kSWSetupKeys[7]), SetupFunctionOf(kSWSetupKeys[15]));
  EXPECT_NE(SetupFunctionOf(kSWSetupKeys[0]), SetupFunctionOf(kSWSetupKeys[1]));
}

TEST_F(SW_SUITE(SpecialisedTables), ASelectorOneBitFromAKeyIsNotFound)
{
  const SWFunctionTables tables = StaticFunctionTables();
  for (const uint64_t key : BuiltDrawKeys())
  {
    for (int bit = 0; bit < 64; bit++)
    {
      const uint64_t selector = key ^ (1ull << bit);
      if (std::binary_search(std::begin(kSWDrawKeys), std::end(kSWDrawKeys), selector))
        continue;
      EXPECT_EQ(FindFunctionKey(tables.draw, tables.draw_keys, selector), tables.draw_keys)
        << std::hex << key << " bit " << std::dec << bit;
    }
  }
  EXPECT_EQ(FindFunctionKey(tables.draw, tables.draw_keys, kSWTableEndKey), tables.draw_keys);
  EXPECT_EQ(DrawFunctionOf(kSWTableEndKey), GenericDrawScanline);
}

// Random vertices and gradients, some out of every range.
void RandomPrimitive(std::mt19937& rng, GSVertexSW (&vertex)[3], GSVertexSW& dscan)
{
  auto any = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const float odd[] = {NAN, INFINITY, -INFINITY, 3e9f, -3e9f, 1.5f, -1.5f, 0.0f};
  for (GSVertexSW& v : vertex)
  {
    for (float& x : v.c)
      x = any(-1000.0f, 33000.0f);
    for (float& x : v.t)
      x = any(-1e6f, 1e6f);
  }
  for (float& x : dscan.c)
    x = rng() % 8 == 0 ? odd[rng() % 8] : any(-5000.0f, 5000.0f);
  for (float& x : dscan.t)
    x = rng() % 8 == 0 ? odd[rng() % 8] : any(-70000.0f, 70000.0f);
  const double odd_z[] = {NAN, 1e300, -1e40, 0.1, 3.0};
  dscan.SetDepth(rng() % 4 == 0 ? odd_z[rng() % 5] : static_cast<double>(any(-1e6f, 1e6f)));
}

TEST_F(SW_SUITE(SpecialisedSetup), EveryKeyPreparesWhatTheRulesSayAndNothingElse)
{
  std::mt19937 rng(28);
  const uint16_t index[3] = {0, 1, 2};
  for (const uint64_t key : kSWSetupKeys)
  {
    SCOPED_TRACE(testing::Message() << std::hex << key);
    const SWSetupPrimFn fn = SetupFunctionOf(key);
    for (int n = 0; n < 20; n++)
    {
      GSVertexSW vertex[3]{}, dscan{};
      RandomPrimitive(rng, vertex, dscan);
      auto expected = std::make_unique<SWScanlineLocals>();
      auto got = std::make_unique<SWScanlineLocals>();
      std::memset(expected.get(), 0xA5, sizeof(SWScanlineLocals));
      std::memset(got.get(), 0xA5, sizeof(SWScanlineLocals));
      ReferenceSetupPrim(key, vertex, index, dscan, *expected);
      fn(vertex, index, dscan, *got);
      ASSERT_EQ(std::memcmp(expected.get(), got.get(), sizeof(SWScanlineLocals)), 0) << "primitive " << n;
    }
  }
}

TEST_F(SW_SUITE(SpecialisedSetup), EveryKeyPreparesWhatThePortableFunctionPrepares)
{
  std::mt19937 rng(2828);
  const uint16_t index[3] = {0, 1, 2};
  for (const uint64_t key : kSWSetupKeys)
  {
    SCOPED_TRACE(testing::Message() << std::hex << key);
    const SWSetupPrimFn fn = SetupFunctionOf(key);
    SWDrawConstants constants{};
    constants.sel.key = key;
    for (int n = 0; n < 20; n++)
    {
      GSVertexSW vertex[3]{}, dscan{};
      RandomPrimitive(rng, vertex, dscan);
      auto generic = std::make_unique<SWScanlineLocals>();
      auto got = std::make_unique<SWScanlineLocals>();
      std::memset(generic.get(), 0xA5, sizeof(SWScanlineLocals));
      std::memset(got.get(), 0xA5, sizeof(SWScanlineLocals));
      generic->global = got->global = &constants;
      GenericSetupPrim(vertex, index, dscan, *generic);
      fn(vertex, index, dscan, *got);
      ASSERT_EQ(std::memcmp(generic.get(), got.get(), sizeof(SWScanlineLocals)), 0) << "primitive " << n;
    }
  }
}

TEST_F(SW_SUITE(SpecialisedSetup), LaneOffsetsAndFlatColoursHoldTheRuleValues)
{
  const uint16_t index[3] = {0, 1, 2};
  GSVertexSW vertex[3]{}, dscan{};
  const float red_half_alpha[4] = {255 * 128.0f, 0.0f, 0.0f, 128 * 128.0f};
  std::memcpy(vertex[2].c, red_half_alpha, sizeof(red_half_alpha));
  std::memcpy(vertex[1].c, red_half_alpha, sizeof(red_half_alpha));
  auto local = std::make_unique<SWScanlineLocals>();

  // Triangle, modulate with integer coordinates: u 1.5 texels per pixel.
  for (const float du : {1.5f, -1.5f})
  {
    dscan.t[0] = du;
    SetupFunctionOf(0x0001000100018000)(vertex, index, dscan, *local);
    for (int i = 0; i < kSWStep; i++)
    {
      int32_t u;
      std::memcpy(&u, &local->lanes[0].s[i], 4);
      EXPECT_EQ(u, static_cast<int32_t>(du * static_cast<float>(i)));
    }
    int32_t step;
    std::memcpy(&step, &local->step.stq[0], 4);
    EXPECT_EQ(step, static_cast<int32_t>(du * static_cast<float>(kSWStep)));
    // Unshifted under a texture: 128 times the channel.
    EXPECT_EQ(local->flat_rb[0], 32640u);
    EXPECT_EQ(local->flat_ga[kSWStep - 1], 16384u << 16);
  }
  int32_t u7;
  std::memcpy(&u7, &local->lanes[kSWStep - 1].s[0], 4);
  EXPECT_EQ(u7, static_cast<int32_t>(1.5f * static_cast<float>(kSWStep - 1)));

  // Untextured: the channel itself. A sprite takes its second vertex, whatever the first holds.
  vertex[0].c[0] = 7 * 128.0f;
  SetupFunctionOf(0x0001800100004000)(vertex, index, dscan, *local);
  EXPECT_EQ(local->flat_rb[0], 255u);
  EXPECT_EQ(local->flat_ga[0], 128u << 16);
}

class SW_SUITE(SpecialisedDrawFixture) : public SWDrawFixture
{
protected:
  SWDrawCase Make(uint64_t selector, int shape) { return MakeDrawCase(*memory_, selector, shape, rng_); }

  void ExpectSameAsReference(const SWDrawCase& c, SWDrawScanlineFn fn, const char* what)
  {
    ExpectSame(ReferenceCapture(*memory_, c), c, fn, what);
  }

  void ExpectSameAsPortable(const SWDrawCase& c, SWDrawScanlineFn fn, const char* what)
  {
    ExpectSame(DrawAndCapture(*memory_, c, GenericDrawScanline), c, fn, what);
  }

  void ExpectSame(const SWDrawChanges& expected, const SWDrawCase& c, SWDrawScanlineFn fn, const char* what)
  {
    const SWDrawChanges got = DrawAndCapture(*memory_, c, fn);
    uint32_t first_difference = 0xFFFFFFFF;
    for (const auto& [at, bytes] : expected)
    {
      const auto it = got.find(at);
      if (it == got.end() || it->second != bytes)
        first_difference = std::min(first_difference, at);
    }
    for (const auto& [at, bytes] : got)
    {
      if (!expected.contains(at))
        first_difference = std::min(first_difference, at);
    }
    EXPECT_EQ(first_difference, 0xFFFFFFFF)
      << what << ": selector " << std::hex << c.constants.sel.key << std::dec << " left " << c.left << " pixels "
      << c.pixels << " top " << c.top;
  }

  std::mt19937 rng_{1028};
};

TEST_F(SW_SUITE(SpecialisedDrawFixture), EveryKeyDrawsWhatTheRulesSay)
{
  memory_->Randomise(rng_);
  for (const uint64_t key : UntexturedKeys())
  {
    const SWDrawScanlineFn fn = DrawFunctionOf(key);
    for (int n = 0; n < 24; n++)
    {
      const SWDrawCase c = Make(key, n % 6);
      ExpectSameAsReference(c, fn, "key");
    }
  }
}

TEST_F(SW_SUITE(SpecialisedDrawFixture), EveryKeyDrawsWhatThePortableFunctionDraws)
{
  memory_->Randomise(rng_);
  for (const uint64_t key : UntexturedKeys())
  {
    const SWDrawScanlineFn fn = DrawFunctionOf(key);
    for (int n = 0; n < 24; n++)
    {
      const SWDrawCase c = Make(key, n % 6);
      ExpectSameAsPortable(c, fn, "key");
    }
    const bool rfb = (key >> 34) & 1;
    for (const uint64_t atst : {0, 3, 4, 5, 7})
    {
      for (uint64_t afail = 0; afail < (rfb ? 4u : 3u); afail++)
      {
        const uint64_t selector = (key & ~(0x1Full << 6)) | atst << 6 | afail << 9 | 1ull << 33;
        ExpectSameAsPortable(Make(selector, static_cast<int>(rng_() % 6)), fn, "alpha test");
      }
    }
  }
}

TEST_F(SW_SUITE(SpecialisedDrawFixture), TheAlphaTestIsChosenAtRunTimeFromTheSelector)
{
  // One function serves every alpha test and fail action of its key; the renderer never hands
  // over LESS or GREATER, and RGB_ONLY always comes with a frame read.
  memory_->Randomise(rng_);
  for (const uint64_t key : UntexturedKeys())
  {
    const SWDrawScanlineFn fn = DrawFunctionOf(key);
    const bool rfb = (key >> 34) & 1;
    for (const uint64_t atst : {0, 3, 4, 5, 7})
    {
      for (uint64_t afail = 0; afail < (rfb ? 4u : 3u); afail++)
      {
        const uint64_t selector = (key & ~(0x1Full << 6)) | atst << 6 | afail << 9 | 1ull << 33;
        const SWDrawCase c = Make(selector, static_cast<int>(rng_() % 6));
        ExpectSameAsReference(c, fn, "alpha test");
      }
    }
  }
}

TEST_F(SW_SUITE(SpecialisedDrawFixture), ADrawAtTheLastColumnOfMemoryWrapsToItsStart)
{
  // Offsets that put the frame step 16 bytes and the depth step 32 bytes before the end: the lanes
  // past the end land on the first bytes of memory.
  static int32_t rows[2048][2];
  static int32_t columns[512][2];
  rows[5][0] = 0x1FFFF8;
  rows[5][1] = 0x1FFFF0;
  for (const uint64_t key : {kSWDrawKeys[0], kSWDrawKeys[2], kSWDrawKeys[89]})
  {
    memory_->Randomise(rng_);
    SWDrawCase c = Make(key, 3);
    c.constants.fzbr = rows;
    c.constants.fzbc = columns;
    c.top = 5;
    c.left = 0;
    c.pixels = kSWStep;
    // A depth that passes against any stored one.
    c.scan.SetDepth(16777215.0);
    ExpectSameAsReference(c, DrawFunctionOf(key), "last column");
    const SWDrawChanges got = DrawAndCapture(*memory_, c, DrawFunctionOf(key));
    EXPECT_TRUE(got.contains(0)) << "the wrapped lanes reached the start";
  }
}

} // namespace
} // namespace VEMUX_ISA
