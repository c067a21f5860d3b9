// Lane-mask moves, clamps, minimum and maximum, and the clamping arithmetic, run on sentinel
// buffers and against a lane model.
#include "MicroVuFixture.h"

#include "common/emitter/GeneratedFunction.h"
#include "common/emitter/simd/SimdMaskMoves.h"
#include "vemux/x86/microVU/MicroVuClamp.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <array>
#include <functional>

using namespace x86Emitter;

namespace {

using Lanes = std::array<uint32_t, 4>;

constexpr uint32_t kSentinel = 0xA5A5A5A5;
constexpr RegOperand kEmpty{16, -1};

MemOperand At(RegOperand base, int32_t displacement, int32_t size = 16)
{
  MemOperand mem = MakeMemOperand(base, NoRegister, 0, displacement);
  mem.access_size = size;
  return mem;
}

// Lane index (x = 0) of each mask bit (x = 8).
bool HasLane(int mask, int lane)
{
  return (mask >> (3 - lane)) & 1;
}

bool Single(int mask)
{
  return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

// A function of (inputs, output): XMM1 = inputs[0..3], XMM2 = inputs[4..7], the body, output =
// XMM1.
class MovesTest : public MicroVuTest
{
protected:
  Lanes Run2(const std::function<void()>& body, const Lanes& a, const Lanes& b)
  {
    alignas(16) uint32_t in[8];
    std::copy(a.begin(), a.end(), in);
    std::copy(b.begin(), b.end(), in + 4);
    alignas(16) Lanes out{};
    FunctionWriter writer;
    const BinaryFunction function = writer.WriteBinary([&] {
      EmitSimdLoad(kMovapsMovups, XMM1, At(RCX, 0));
      EmitSimdLoad(kMovapsMovups, XMM2, At(RCX, 16));
      body();
      EmitSimdStore(kMovapsMovups, At(RDX, 0), XMM1);
    });
    function(reinterpret_cast<uint64_t>(in), reinterpret_cast<uint64_t>(out.data()));
    return out;
  }
};

using MicroVuMovesTest = MovesTest;

TEST_F(MicroVuMovesTest, StoreByMaskWritesOnlyTheMaskedLanes)
{
  const Lanes source{0x11111111, 0x22222222, 0x33333333, 0x44444444};
  for (int mask = 0; mask < 16; mask++)
  {
    for (bool lane_x : {false, true})
    {
      for (int offset : {0, 4, 16})
      {
        std::array<uint32_t, 12> buffer;
        buffer.fill(kSentinel);
        FunctionWriter writer;
        const BinaryFunction function = writer.WriteBinary([&] {
          EmitSimdLoad(kMovapsMovups, XMM1, At(RCX, 0));
          mVUStoreByMask(XMM1, At(RDX, offset), mask, lane_x);
        });
        alignas(16) Lanes in = source;
        function(reinterpret_cast<uint64_t>(in.data()), reinterpret_cast<uint64_t>(buffer.data()));
        for (int word = 0; word < 12; word++)
        {
          const int lane = word - offset / 4;
          uint32_t expected = kSentinel;
          if (lane >= 0 && lane < 4 && (mask == 0 || HasLane(mask, lane)))
            expected = lane_x && Single(mask) ? source[0] : source[lane];
          EXPECT_EQ(buffer[word], expected) << "mask " << mask << " laneX " << lane_x << " offset " << offset
                                            << " word " << word;
        }
      }
    }
  }
}

TEST_F(MicroVuMovesTest, LoadByMaskBringsASingleLaneIntoElementZero)
{
  alignas(16) const uint32_t memory[8] = {0, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0, 0, 0};
  for (int mask = 0; mask < 16; mask++)
  {
    alignas(16) Lanes out{};
    FunctionWriter writer;
    const BinaryFunction function = writer.WriteBinary([&] {
      EmitSimdRegReg(kPcmpeq.d, XMM1, XMM1);
      mVULoadByMask(XMM1, At(RCX, 4), mask);
      EmitSimdStore(kMovapsMovups, At(RDX, 0), XMM1);
    });
    function(reinterpret_cast<uint64_t>(memory), reinterpret_cast<uint64_t>(out.data()));
    Lanes expected{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    if (Single(mask))
    {
      const int lane = mask == 8 ? 0 : mask == 4 ? 1 : mask == 2 ? 2 : 3;
      expected = {expected[lane], 0, 0, 0};
    }
    EXPECT_EQ(out, expected) << "mask " << mask;
  }
}

TEST_F(MicroVuMovesTest, BlendByMaskTakesTheMaskedLanes)
{
  const Lanes dest{1, 2, 3, 4};
  const Lanes src{0x10, 0x20, 0x30, 0x40};
  for (int mask = 0; mask < 16; mask++)
  {
    for (bool lane_x : {false, true})
    {
      const Lanes out = Run2([&] { mVUBlendByMask(XMM1, XMM2, mask, lane_x); }, dest, src);
      Lanes expected = dest;
      for (int lane = 0; lane < 4; lane++)
      {
        if (HasLane(mask, lane))
          expected[lane] = lane_x && Single(mask) ? src[0] : src[lane];
      }
      EXPECT_EQ(out, expected) << "mask " << mask << " laneX " << lane_x;
    }
  }
  // Nothing for the same register or mask 0; one move for mask 15.
  auto size_of = [](auto emit) { return EmittedBytes(emit).size(); };
  EXPECT_EQ(size_of([] { mVUBlendByMask(XMM3, XMM3, 6, false); }), 0u);
  EXPECT_EQ(size_of([] { mVUBlendByMask(XMM3, XMM4, 0, false); }), 0u);
  EXPECT_EQ(size_of([] { mVUBlendByMask(XMM3, XMM4, 15, false); }), 3u);
}

// The lanes of the clamp table.
constexpr uint32_t kPlusMax = 0x7F7FFFFF, kMinusMax = 0xFF7FFFFF, kPlusInf = 0x7F800000, kMinusInf = 0xFF800000;
constexpr uint32_t kQuietNan = 0x7FC00000, kMinusQuietNan = 0xFFC00000, kSignalNan = 0x7F800001,
                   kMinusSignalNan = 0xFF800001;
constexpr uint32_t kOne = 0x3F800000;

// MIN/MAX against the bounds: NaN becomes +FLT_MAX, infinities the bound of their sign.
uint32_t ClampResultLane(uint32_t v)
{
  const bool nan = (v & 0x7F800000) == 0x7F800000 && (v & 0x7FFFFF);
  if (nan)
    return kPlusMax;
  if (v == kPlusInf)
    return kPlusMax;
  if (v == kMinusInf)
    return kMinusMax;
  return v;
}

// The sign-keeping form.
uint32_t ClampSignLane(uint32_t v)
{
  if (!(v & 0x80000000))
    return v > kPlusMax ? kPlusMax : v;
  return v > kMinusMax ? kMinusMax : v;
}

TEST_F(MicroVuMovesTest, ClampsFollowTheSwitches)
{
  const std::vector<uint32_t> values = {0, 0x80000000, 1, 0x80000001, 0x007FFFFF, kPlusMax, kMinusMax, kPlusInf,
                                        kMinusInf, kQuietNan, kMinusQuietNan, kSignalNan, kMinusSignalNan, kOne};
  for (int switches = 0; switches < 8; switches++)
  {
    const bool overflow = switches & 1, extra = switches & 2, sign = switches & 4;
    auto& rec = g_emulator_config.Cpu.Recompiler;
    rec.vu1Overflow = overflow;
    rec.vu1ExtraOverflow = extra;
    rec.vu1SignOverflow = sign;
    for (bool operand : {false, true})
    {
      for (bool force : {false, true})
      {
        for (int mask : {15, 8, 0})
        {
          for (size_t i = 0; i < values.size(); i += 4)
          {
            Lanes in{};
            for (int lane = 0; lane < 4; lane++)
              in[lane] = values[(i + lane) % values.size()];
            const Lanes out = Run2(
              [&] {
                if (operand)
                  mVUClampOperand(mvuUnit1, XMM1, mask, force);
                else
                  mVUClampResult(mvuUnit1, XMM1, mask, force);
              },
              in, {});
            const bool clamps = extra ? force : overflow;
            const bool keeps_sign = operand && !(extra && !force) && sign;
            for (int lane = 0; lane < 4; lane++)
            {
              uint32_t expected = in[lane];
              if (lane == 0 || !Single(mask))
                expected = keeps_sign ? ClampSignLane(in[lane]) : clamps ? ClampResultLane(in[lane]) : in[lane];
              EXPECT_EQ(out[lane], expected) << "switches " << switches << " operand " << operand << " force "
                                             << force << " mask " << mask << " input " << std::hex << in[lane];
            }
          }
        }
      }
    }
  }
}

TEST_F(MicroVuMovesTest, RegistersFromVf0OrCachingIAreNotClamped)
{
  g_emulator_config.Cpu.Recompiler.vu0Overflow = true;
  MvuRegisterCache& cache = *mvuUnit0.regCache;
  const Lanes inf{kPlusInf, kPlusInf, kPlusInf, kPlusInf};
  struct Case
  {
    const char* what;
    int vfReg;
    bool fromVf0;
    bool ibit;
    bool clamped;
  };
  const Case cases[] = {
    {"a plain register", 5, false, false, true},
    {"loaded from VF0", 0, true, false, false},
    {"caching I", kMvuVfI, false, false, false},
    {"caching I with the I-bit fix", kMvuVfI, false, true, true},
  };
  for (const Case& c : cases)
  {
    cache.reset();
    cache.xmm[1].vfReg = c.vfReg;
    cache.xmm[1].fromVf0 = c.fromVf0;
    g_emulator_config.Gamefixes.Ibit = c.ibit;
    const Lanes out = Run2([] { mVUClampResult(mvuUnit0, XMM1, 15, false); }, inf, {});
    EXPECT_EQ(out[0], c.clamped ? kPlusMax : kPlusInf) << c.what;
  }
  cache.reset();
  EXPECT_TRUE(mVUCanClamp(cache, XMM15));
}

uint32_t OrderKey(uint32_t v)
{
  return v & 0x80000000 ? ~(v & 0x7FFFFFFF) : v;
}

TEST_F(MicroVuMovesTest, MinimumAndMaximumOrderRawPatterns)
{
  const std::vector<uint32_t> values = {0, 0x80000000, 1, 0x80000001, kOne, 0xBF800000, kPlusMax, kMinusMax,
                                        kPlusInf, kMinusInf, kQuietNan, kMinusQuietNan, kSignalNan, 0x40000000};
  MvuRegisterCache& cache = *mvuUnit0.regCache;
  for (bool is_min : {false, true})
  {
    for (bool own_scratch : {false, true})
    {
      for (size_t i = 0; i < values.size(); i++)
      {
        for (size_t j = 0; j < values.size(); j += 3)
        {
          const Lanes a{values[i], values[(i + 1) % values.size()], values[(i + 5) % values.size()], values[j]};
          const Lanes b{values[j], values[(j + 2) % values.size()], values[i], values[(j + 7) % values.size()]};
          cache.reset();
          cache.xmm[1].needed = cache.xmm[2].needed = true;
          const Lanes packed = Run2(
            [&] {
              mVUMinMaxPacked(mvuUnit0, XMM1, XMM2, own_scratch ? XMM3 : kEmpty, own_scratch ? XMM4 : kEmpty, is_min);
            },
            a, b);
          cache.reset();
          cache.xmm[1].needed = cache.xmm[2].needed = true;
          const Lanes scalar =
            Run2([&] { mVUMinMaxScalar(mvuUnit0, XMM1, XMM2, own_scratch ? XMM3 : kEmpty, is_min); }, a, b);
          for (int lane = 0; lane < 4; lane++)
          {
            const bool a_bigger = static_cast<int32_t>(OrderKey(a[lane])) > static_cast<int32_t>(OrderKey(b[lane]));
            const uint32_t expected = a_bigger != is_min ? a[lane] : b[lane];
            EXPECT_EQ(packed[lane], expected) << std::hex << a[lane] << " " << b[lane] << " min " << is_min;
            if (lane == 0)
            {
              EXPECT_EQ(scalar[0], expected) << std::hex << a[0] << " " << b[0] << " min " << is_min;
            }
          }
          // Scratch registers taken from the cache are given back.
          EXPECT_FALSE(cache.xmm[0].needed);
        }
      }
    }
  }
  // The examples: max(-0, +0) = +0, min = -0; max of a NaN pattern with a clear sign and 1.0 is
  // the pattern.
  cache.reset();
  EXPECT_EQ(Run2([] { mVUMinMaxScalar(mvuUnit0, XMM1, XMM2, XMM3, false); }, {0x80000000}, {0})[0], 0u);
  EXPECT_EQ(Run2([] { mVUMinMaxScalar(mvuUnit0, XMM1, XMM2, XMM3, true); }, {0x80000000}, {0})[0], 0x80000000u);
  EXPECT_EQ(Run2([] { mVUMinMaxPacked(mvuUnit0, XMM1, XMM2, XMM3, XMM4, false); }, {kQuietNan}, {kOne})[0], kQuietNan);
}

TEST_F(MicroVuMovesTest, GuardedAdditionDropsTheFarSmallerOperand)
{
  g_emulator_config.Gamefixes.VuAddSub = true;
  struct Case
  {
    uint32_t dest, src, expected;
  };
  auto with_exponent = [](uint32_t exponent, uint32_t sign = 0) { return sign | exponent << 23 | 0x12345; };
  const uint32_t dest90 = with_exponent(0x90);
  const uint32_t src77 = with_exponent(0x77, 0x80000000);
  const uint32_t src78 = with_exponent(0x78);
  const Case cases[] = {
    // Difference -25: src becomes a zero of its sign.
    {dest90, src77, dest90},
    // Difference +25: dest becomes a zero of its sign, the sum is src.
    {src77, dest90, dest90},
  };
  for (const Case& c : cases)
  {
    const Lanes out = Run2([] { mvuArithOpTable[5](mvuUnit1, XMM1, XMM2, kEmpty, kEmpty); }, {c.dest}, {c.src});
    EXPECT_EQ(out[0], c.expected) << std::hex << c.dest << " + " << c.src;
  }
  // Difference -24: both stay, the plain sum.
  float sum = std::bit_cast<float>(dest90) + std::bit_cast<float>(src78);
  EXPECT_EQ(Run2([] { mvuArithOpTable[5](mvuUnit1, XMM1, XMM2, kEmpty, kEmpty); }, {dest90}, {src78})[0],
            std::bit_cast<uint32_t>(sum));
}

TEST_F(MicroVuMovesTest, ArithmeticClampsOperandsAndResultBySwitch)
{
  auto& rec = g_emulator_config.Cpu.Recompiler;
  struct Case
  {
    const char* what;
    bool extra, sign;
    int op;
    uint32_t dest, src, expected;
  };
  const Case cases[] = {
    {"extra: NaN operand clamps, the overflowing sum clamps", true, false, 6, kQuietNan, kPlusMax, kPlusMax},
    {"extra and sign: -inf keeps its sign, the sum is not clamped", true, true, 6, kMinusInf, kMinusMax, kMinusInf},
    {"no extra: nothing is clamped", false, false, 8, kPlusInf, kOne, kPlusInf},
    {"extra: scalar multiply clamps lane x", true, false, 2, kPlusInf, 0x40000000, kPlusMax},
    {"extra: subtract", true, false, 7, kMinusInf, kPlusMax, kMinusMax},
  };
  for (const Case& c : cases)
  {
    rec.vu1ExtraOverflow = c.extra;
    rec.vu1SignOverflow = c.sign;
    rec.vu1Overflow = true;
    const int op = c.op;
    const Lanes out =
      Run2([op] { mvuArithOpTable[op](mvuUnit1, XMM1, XMM2, kEmpty, kEmpty); }, {c.dest, c.dest, c.dest, c.dest},
           {c.src, c.src, c.src, c.src});
    EXPECT_EQ(out[0], c.expected) << c.what;
  }
  // Division has the table's shape.
  rec.vu1ExtraOverflow = false;
  EXPECT_EQ(Run2([] { mVUOpDivScalar(mvuUnit1, XMM1, XMM2, kEmpty, kEmpty); }, {kOne}, {0x40000000})[0], 0x3F000000u);
}

} // namespace
