// The float, flag and operand rules of the upper instructions, one table: operand conditioning,
// the MAC flag update with its result clamp per unit, the status rebuild, the dest field, VF0,
// broadcast reads, MAX and MINI by pattern, the products rounded before the sums, the
// add/subtract game fix, the conversions, ABS, CLIP, OPMULA/OPMSUB and the empty entries.
#include "VuMachineFixture.h"

#include "vemux/VU/VuTables.h"

#include <xmmintrin.h>

namespace {

constexpr uint32_t F(float value)
{
  return std::bit_cast<uint32_t>(value);
}

constexpr VuVector V(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
  return VuVector{{x, y, z, w}};
}
constexpr VuVector VF(float x, float y, float z, float w)
{
  return V(F(x), F(y), F(z), F(w));
}

// Dest lanes.
constexpr uint32_t kX = 8, kY = 4, kZ = 2, kXyzw = 15;

// A primary upper word: opcode (bits 0-5), fd, fs, ft and dest.
constexpr uint32_t Word(uint32_t opcode, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
{
  return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | opcode;
}
// An FD-group word: sub-table bc and sub-op.
constexpr uint32_t Fd(uint32_t bc, uint32_t sub_op, uint32_t dest, uint32_t fs, uint32_t ft)
{
  return (dest << 21) | (ft << 16) | (fs << 11) | (sub_op << 6) | 0x3C | bc;
}

namespace Op {
constexpr uint32_t ADDx = 0, MAXx = 16, MAXi = 29, MULi = 30, MINIi = 31, ADDi = 34;
constexpr uint32_t ADD = 40, MADD = 41, MUL = 42, MAX = 43, OPMSUB = 46, MINI = 47, Empty48 = 48, Empty59 = 59;
} // namespace Op

constexpr uint32_t kDefaultControl = 0xFFC0;   // toward zero, flush to zero, denormals as zero
constexpr uint32_t kNearestControl = 0x1F80;   // to nearest, denormals kept
constexpr uint32_t kNearestFtz = 0x9FC0;       // to nearest, flush to zero, denormals as zero
constexpr uint32_t kSentinel = 0xDEADBEEF;
constexpr uint32_t kInf = 0x7F800000, kNegInf = 0xFF800000, kMax = 0x7F7FFFFF;
constexpr int kAcc = -1;

struct Case
{
  const char* name;
  int unit;
  uint32_t word;
  uint32_t control = kDefaultControl;
  bool vu0_overflow = true;
  bool vu1_overflow = true;
  bool add_sub_fix = false;
  // VF2 is fs and VF3 ft unless the word says otherwise; VF1 starts as the sentinel.
  VuVector vf2{};
  VuVector vf3{};
  VuVector acc{};
  uint32_t i = 0, q = 0;
  uint32_t mac = 0, status = 0, clip = 0;
  // The register checked afterwards: ACC or VF n.
  int out = 1;
  VuVector expect{};
  uint32_t expect_mac = 0, expect_status = 0, expect_clip = 0;
};

const Case kCases[] = {
    // Flags of one component.
    {.name = "+0 in x sets Z only", .unit = 0, .word = Word(Op::ADD, kX, 1, 2, 3), .vf2 = VF(1, 0, 0, 0),
     .vf3 = VF(-1, 0, 0, 0), .expect = V(0, kSentinel, kSentinel, kSentinel), .expect_mac = 0x0008, .expect_status = 1},
    {.name = "-0 in y sets Z and S", .unit = 0, .word = Word(Op::ADD, kY, 1, 2, 3), .vf2 = V(0, 0x80000000, 0, 0),
     .vf3 = V(0, 0x80000000, 0, 0), .expect = V(kSentinel, 0x80000000, kSentinel, kSentinel), .expect_mac = 0x0044,
     .expect_status = 3},
    {.name = "VU0 without overflow clamp: +inf operand gives +inf with O", .unit = 0, .word = Word(Op::ADD, kX, 1, 2, 3),
     .vu0_overflow = false, .vf2 = V(kInf, 0, 0, 0), .vf3 = VF(1, 0, 0, 0),
     .expect = V(kInf, kSentinel, kSentinel, kSentinel), .expect_mac = 0x8000, .expect_status = 8},
    {.name = "VU1 with its clamp: +inf result stored as the largest value", .unit = 1,
     .word = Word(Op::ADD, kX, 1, 2, 3), .vu0_overflow = false, .vf2 = V(kInf, 0, 0, 0), .vf3 = VF(1, 0, 0, 0),
     .expect = V(kMax, kSentinel, kSentinel, kSentinel), .expect_mac = 0x8000, .expect_status = 8},
    {.name = "VU1: negative NaN in z is clamped with O and S", .unit = 1, .word = Word(Op::ADD, kZ, 1, 2, 3),
     .vu0_overflow = false, .vf2 = V(0, 0, 0xFFC00000, 0), .vf3 = VF(0, 0, 1, 0),
     .expect = V(kSentinel, kSentinel, 0xFF7FFFFF, kSentinel), .expect_mac = 0x2020, .expect_status = 0xA},
    {.name = "VU1, operand clamp on and result clamp off: inf operand read as the largest value", .unit = 1,
     .word = Word(Op::ADD, kX, 1, 2, 3), .vu1_overflow = false, .vf2 = V(kInf, 0, 0, 0), .vf3 = VF(0, 0, 0, 0),
     .expect = V(kMax, kSentinel, kSentinel, kSentinel)},
    {.name = "VU1, result clamp off: an overflowing product under round to nearest stays inf", .unit = 1,
     .word = Word(Op::MUL, kX, 1, 2, 3), .control = kNearestFtz, .vu1_overflow = false, .vf2 = V(kMax, 0, 0, 0),
     .vf3 = VF(2, 0, 0, 0), .expect = V(kInf, kSentinel, kSentinel, kSentinel), .expect_mac = 0x8000,
     .expect_status = 8},
    {.name = "negative denormal operand enters as -0", .unit = 0, .word = Word(Op::MUL, kX, 1, 2, 3),
     .vf2 = V(0x80000001, 0, 0, 0), .vf3 = VF(2, 0, 0, 0), .expect = V(0x80000000, kSentinel, kSentinel, kSentinel),
     .expect_mac = 0x0088, .expect_status = 3},
    {.name = "denormal result without flush: U and Z, signed zero stored", .unit = 0, .word = Word(Op::MUL, kX, 1, 2, 3),
     .control = kNearestControl, .vf2 = V(0x80800000, 0, 0, 0), .vf3 = VF(0.5f, 0, 0, 0),
     .expect = V(0x80000000, kSentinel, kSentinel, kSentinel), .expect_mac = 0x0888, .expect_status = 7},
    {.name = "default word: underflow arrives as zero, U clear", .unit = 0, .word = Word(Op::MUL, kX, 1, 2, 3),
     .vf2 = V(0x00800000, 0, 0, 0), .vf3 = VF(0.5f, 0, 0, 0), .expect = V(0, kSentinel, kSentinel, kSentinel),
     .expect_mac = 0x0008, .expect_status = 1},
    {.name = "default word: overflow arrives as the largest value, O clear", .unit = 0, .word = Word(Op::MUL, kX, 1, 2, 3),
     .vf2 = V(kMax, 0, 0, 0), .vf3 = VF(2, 0, 0, 0), .expect = V(kMax, kSentinel, kSentinel, kSentinel)},
    {.name = "writing only y clears the other groups", .unit = 0, .word = Word(Op::ADD, kY, 1, 2, 3),
     .vf2 = VF(0, 1, 0, 0), .vf3 = VF(0, 1, 0, 0), .mac = 0xFFFF, .status = 0xFFF,
     .expect = V(kSentinel, F(2), kSentinel, kSentinel)},
    // Dest field, VF0 and operand reads.
    {.name = "ADD with dest 0 stores nothing and clears every MAC bit", .unit = 1, .word = Word(Op::ADD, 0, 1, 2, 3),
     .vf2 = VF(1, 1, 1, 1), .vf3 = VF(0, 0, 0, 0), .mac = 0xFFFF, .status = 0x3F,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel)},
    {.name = "ADDx with fd = ft reads the broadcast lane before storing", .unit = 0,
     .word = Word(Op::ADDx, kXyzw, 3, 2, 3), .vf2 = VF(1, 2, 3, 4), .vf3 = VF(10, 20, 30, 40), .out = 3,
     .expect = VF(11, 12, 13, 14)},
    {.name = "MUL into VF0 stores nothing but flags a zero product", .unit = 0, .word = Word(Op::MUL, kY, 0, 2, 3),
     .vf2 = VF(0, 5, 0, 0), .vf3 = VF(0, 0, 0, 0), .out = 0, .expect = VF(0, 0, 0, 1), .expect_mac = 0x0004,
     .expect_status = 1},
    {.name = "MAX into VF0 changes nothing", .unit = 0, .word = Word(Op::MAX, kXyzw, 0, 2, 3), .vf2 = VF(5, 5, 5, 5),
     .vf3 = VF(6, 6, 6, 6), .mac = 0x1234, .status = 0x5, .out = 0, .expect = VF(0, 0, 0, 1), .expect_mac = 0x1234,
     .expect_status = 0x5},
    {.name = "MAX with dest 0 changes nothing", .unit = 0, .word = Word(Op::MAX, 0, 1, 2, 3), .vf2 = VF(5, 5, 5, 5),
     .vf3 = VF(6, 6, 6, 6), .mac = 0x1234, .status = 0x5, .expect = V(kSentinel, kSentinel, kSentinel, kSentinel),
     .expect_mac = 0x1234, .expect_status = 0x5},
    // MAX and MINI by pattern, flags untouched.
    {.name = "MAX orders -0 below +0 and two negatives by value", .unit = 0, .word = Word(Op::MAX, kXyzw, 1, 2, 3),
     .vf2 = V(0x80000000, F(-1), F(1), kNegInf), .vf3 = V(0, F(-2), F(-3), 0xFFC00000), .mac = 0x00F0, .status = 2,
     .expect = V(0, F(-1), F(1), kNegInf), .expect_mac = 0x00F0, .expect_status = 2},
    {.name = "MINI of the same", .unit = 1, .word = Word(Op::MINI, kXyzw, 1, 2, 3),
     .vf2 = V(0x80000000, F(-1), F(1), kNegInf), .vf3 = V(0, F(-2), F(-3), 0xFFC00000),
     .expect = V(0x80000000, F(-2), F(-3), 0xFFC00000)},
    {.name = "MAXi with a positive NaN in I takes the NaN", .unit = 0, .word = Word(Op::MAXi, kX, 1, 2, 0),
     .vf2 = VF(1, 0, 0, 0), .i = 0x7FC00000, .expect = V(0x7FC00000, kSentinel, kSentinel, kSentinel)},
    {.name = "MINIi with a positive NaN in I keeps 1.0", .unit = 0, .word = Word(Op::MINIi, kX, 1, 2, 0),
     .vf2 = VF(1, 0, 0, 0), .i = 0x7FC00000, .expect = V(F(1), kSentinel, kSentinel, kSentinel)},
    {.name = "MAXx broadcasts ft.x", .unit = 1, .word = Word(Op::MAXx, kXyzw, 1, 2, 3), .vf2 = VF(1, 5, -7, 3),
     .vf3 = VF(2, 100, 100, 100), .expect = VF(2, 5, 2, 3)},
    // Products are rounded before the sum.
    {.name = "MADD rounds the product first", .unit = 0, .word = Word(Op::MADD, kX, 1, 2, 3),
     .vf2 = V(0x3F800001, 0, 0, 0), .vf3 = V(0x3F800001, 0, 0, 0), .acc = V(0xBF800002, 0, 0, 0),
     .expect = V(0, kSentinel, kSentinel, kSentinel), .expect_mac = 0x0008, .expect_status = 1},
    {.name = "OPMSUB writes x, y, z whatever the dest field; w and its MAC bits stay", .unit = 0,
     .word = Word(Op::OPMSUB, 0, 1, 2, 3), .vf2 = VF(1, 2, 3, 0), .vf3 = VF(4, 5, 6, 0), .acc = VF(10, 10, 10, 10),
     .mac = 0x1000, .expect = V(F(-2), F(-2), F(5), kSentinel), .expect_mac = 0x10C0, .expect_status = 0xA},
    {.name = "OPMSUB with fd = fs", .unit = 1, .word = Word(Op::OPMSUB, kXyzw, 2, 2, 3), .vf2 = VF(1, 2, 3, 9),
     .vf3 = VF(4, 5, 6, 0), .acc = VF(10, 10, 10, 10), .out = 2, .expect = VF(-2, -2, 5, 9), .expect_mac = 0x00C0,
     .expect_status = 2},
    // The add/subtract game fix of ADDi.
    {.name = "ADDi without the fix", .unit = 0, .word = Word(Op::ADDi, kX, 1, 2, 0), .vf2 = VF(1, 0, 0, 0),
     .i = 0xB3000000, .expect = V(0x3F7FFFFF, kSentinel, kSentinel, kSentinel)},
    {.name = "ADDi with the fix: I 25 orders below reads as its zero", .unit = 0, .word = Word(Op::ADDi, kX, 1, 2, 0),
     .add_sub_fix = true, .vf2 = VF(1, 0, 0, 0), .i = 0xB3000000, .expect = V(F(1), kSentinel, kSentinel, kSentinel)},
    {.name = "ADDi with the fix: 24 orders below still adds", .unit = 0, .word = Word(Op::ADDi, kX, 1, 2, 0),
     .add_sub_fix = true, .vf2 = VF(1, 0, 0, 0), .i = 0xB3800000, .expect = V(0x3F7FFFFF, kSentinel, kSentinel, kSentinel)},
    {.name = "ADDi with the fix: fs 30 orders below reads as its zero", .unit = 1, .word = Word(Op::ADDi, kX, 1, 2, 0),
     .add_sub_fix = true, .vf2 = V(0x30800000, 0, 0, 0), .i = F(-1),
     .expect = V(F(-1), kSentinel, kSentinel, kSentinel), .expect_mac = 0x0080, .expect_status = 2},
    {.name = "MULi reads I", .unit = 1, .word = Word(Op::MULi, kXyzw, 1, 2, 0), .vf2 = VF(1, 2, 3, 4), .i = F(0.5f),
     .expect = VF(0.5f, 1, 1.5f, 2)},
    // The FD group.
    {.name = "ADDAx: an inf broadcast operand is read as the largest value", .unit = 0, .word = Fd(0, 0, kX, 2, 3),
     .vf2 = VF(0, 0, 0, 0), .vf3 = V(kInf, 0, 0, 0), .acc = VF(5, 5, 5, 5), .out = kAcc,
     .expect = V(kMax, F(5), F(5), F(5))},
    {.name = "ADDAx on VU0 without the operand clamp: inf with O", .unit = 0, .word = Fd(0, 0, kX, 2, 3),
     .vu0_overflow = false, .vf3 = V(kInf, 0, 0, 0), .out = kAcc, .expect = V(kInf, 0, 0, 0), .expect_mac = 0x8000,
     .expect_status = 8},
    {.name = "ADDAx on VU1 with its result clamp", .unit = 1, .word = Fd(0, 0, kX, 2, 3), .vu0_overflow = false,
     .vf3 = V(kInf, 0, 0, 0), .out = kAcc, .expect = V(kMax, 0, 0, 0), .expect_mac = 0x8000, .expect_status = 8},
    {.name = "ADDAx on VU1 without it", .unit = 1, .word = Fd(0, 0, kX, 2, 3), .vu0_overflow = false,
     .vu1_overflow = false, .vf3 = V(kInf, 0, 0, 0), .out = kAcc, .expect = V(kInf, 0, 0, 0), .expect_mac = 0x8000,
     .expect_status = 8},
    {.name = "MULAx of a negative denormal", .unit = 1, .word = Fd(0, 6, kX, 2, 3), .vf2 = V(0x80000010, 0, 0, 0),
     .vf3 = VF(2, 0, 0, 0), .acc = VF(5, 5, 5, 5), .out = kAcc, .expect = V(0x80000000, F(5), F(5), F(5)),
     .expect_mac = 0x0088, .expect_status = 3},
    {.name = "MADDA into x only clears the other MAC groups and I/D", .unit = 0, .word = Fd(1, 10, kX, 2, 3),
     .vf2 = VF(2, 9, 9, 9), .vf3 = VF(3, 9, 9, 9), .acc = VF(1, 7, 7, 7), .mac = 0xFFFF, .status = 0x30, .out = kAcc,
     .expect = VF(7, 7, 7, 7)},
    {.name = "MSUBAi", .unit = 0, .word = Fd(3, 9, kXyzw, 2, 0), .vf2 = VF(1, 2, 3, 4), .acc = VF(10, 10, 10, 10),
     .i = F(2), .out = kAcc, .expect = VF(8, 6, 4, 2)},
    {.name = "MULAq", .unit = 1, .word = Fd(0, 7, kXyzw, 2, 0), .vf2 = VF(1, 2, 3, 4), .q = F(-1), .out = kAcc,
     .expect = VF(-1, -2, -3, -4), .expect_mac = 0x00F0, .expect_status = 2},
    {.name = "OPMULA leaves ACC.w and its MAC bits", .unit = 0, .word = Fd(2, 11, 0, 2, 3), .vf2 = VF(1, 2, 3, 0),
     .vf3 = VF(4, 5, 6, 0), .acc = VF(0, 0, 0, 42), .mac = 0x1111, .out = kAcc, .expect = VF(12, 12, 5, 42),
     .expect_mac = 0x1111, .expect_status = 0xF},
    {.name = "FTOI0 saturates and truncates", .unit = 0, .word = Fd(0, 5, kXyzw, 2, 1),
     .vf2 = V(F(2147483648.0f), F(-2147483648.0f), 0x7FC00000, F(-1.5f)), .mac = 0x1234, .status = 0x9,
     .expect = V(0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF), .expect_mac = 0x1234, .expect_status = 0x9},
    {.name = "FTOI4 and FTOI12 scale up", .unit = 1, .word = Fd(1, 5, kX, 2, 1), .vf2 = VF(0.0625f, 0, 0, 0),
     .expect = V(1, kSentinel, kSentinel, kSentinel)},
    {.name = "FTOI12", .unit = 1, .word = Fd(2, 5, kY, 2, 1), .vf2 = VF(0, 1.5f, 0, 0),
     .expect = V(kSentinel, 6144, kSentinel, kSentinel)},
    {.name = "ITOF4 scales down", .unit = 0, .word = Fd(1, 4, kX, 2, 1), .vf2 = V(16, 0, 0, 0),
     .expect = V(F(1), kSentinel, kSentinel, kSentinel)},
    {.name = "ITOF0 rounds in the unit's mode", .unit = 0, .word = Fd(0, 4, kXyzw, 2, 1),
     .vf2 = V(16777219, 0xFFFFFFFF, 0x80000000, 0), .expect = V(0x4B800001, F(-1), F(-2147483648.0f), 0)},
    {.name = "ITOF0 under round to nearest", .unit = 1, .word = Fd(0, 4, kX, 2, 1), .control = kNearestControl,
     .vf2 = V(16777219, 0, 0, 0), .expect = V(0x4B800002, kSentinel, kSentinel, kSentinel)},
    {.name = "ITOF15 into VF0 writes nothing", .unit = 0, .word = Fd(3, 4, kXyzw, 2, 0), .vf2 = V(1, 1, 1, 1), .out = 0,
     .expect = VF(0, 0, 0, 1)},
    {.name = "ABS clears the sign only", .unit = 1, .word = Fd(1, 7, kXyzw, 2, 1),
     .vf2 = V(F(-1), 0xFFC00000, 0x80000000, F(2)), .mac = 0x4444, .status = 0x3,
     .expect = V(F(1), 0x7FC00000, 0, F(2)), .expect_mac = 0x4444, .expect_status = 0x3},
    {.name = "CLIP against w = 0: a positive normal is above, a denormal is not", .unit = 0, .word = Fd(3, 7, 0, 2, 3),
     .vf2 = V(F(1), 0x00000001, F(-1), 0), .vf3 = VF(0, 0, 0, 0), .clip = 0x3FFFF,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_clip = 0xFFFFE1},
    {.name = "CLIP against |w|, zeros are neither", .unit = 1, .word = Fd(3, 7, 0, 2, 3),
     .vf2 = V(F(2), 0x80000000, F(-3), 0), .vf3 = VF(0, 0, 0, -2.5f), .clip = 0,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_clip = 0x20},
    // Empty entries change nothing.
    {.name = "NOP", .unit = 0, .word = Fd(3, 11, kXyzw, 2, 1), .vf2 = VF(1, 1, 1, 1), .mac = 0xABCD, .status = 0x2A,
     .clip = 0x123456, .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_mac = 0xABCD,
     .expect_status = 0x2A, .expect_clip = 0x123456},
    {.name = "FD_11 sub-op 10", .unit = 1, .word = Fd(3, 10, kXyzw, 2, 1), .mac = 0xABCD,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_mac = 0xABCD},
    {.name = "FD_00 sub-op 31", .unit = 0, .word = Fd(0, 31, kXyzw, 2, 1), .mac = 0xABCD,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_mac = 0xABCD},
    {.name = "upper entry 48", .unit = 1, .word = Word(Op::Empty48, kXyzw, 1, 2, 3), .status = 7,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_status = 7},
    {.name = "upper entry 59", .unit = 0, .word = Word(Op::Empty59, kXyzw, 1, 2, 3), .status = 7,
     .expect = V(kSentinel, kSentinel, kSentinel, kSentinel), .expect_status = 7},
};

class VuUpperRulesTest : public VuMachineTest
{
};

TEST_F(VuUpperRulesTest, UpperInstructionsFollowTheFloatFlagAndOperandRules)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ResetUnits();
    auto& recompiler = g_emulator_config.Cpu.Recompiler;
    recompiler.vu0Overflow = c.vu0_overflow;
    recompiler.vu1Overflow = c.vu1_overflow;
    g_emulator_config.Gamefixes.VuAddSub = c.add_sub_fix;
    VuRegisters& regs = Regs(c.unit);
    regs.VF[1] = V(kSentinel, kSentinel, kSentinel, kSentinel);
    regs.VF[2] = c.vf2;
    regs.VF[3] = c.vf3;
    regs.ACC = c.acc;
    vuControl(regs, VuReg::I) = c.i;
    vuControl(regs, VuReg::Q) = c.q;
    regs.macFlag = c.mac;
    regs.statusFlag = c.status;
    regs.clipFlag = c.clip;
    regs.code = c.word;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(c.control);
    (c.unit == 0 ? vu0UpperTable : vu1UpperTable)[c.word & 63]();
    _mm_setcsr(saved);
    const VuVector& out = c.out == kAcc ? regs.ACC : regs.VF[c.out];
    for (int lane = 0; lane < 4; ++lane)
      EXPECT_EQ(out.lane[lane], c.expect.lane[lane]) << "lane " << lane;
    EXPECT_EQ(regs.macFlag, c.expect_mac);
    EXPECT_EQ(regs.statusFlag, c.expect_status);
    EXPECT_EQ(regs.clipFlag, c.expect_clip);
  }
}

TEST_F(VuUpperRulesTest, ClipFlagKeepsTheLastFourJudgements)
{
  VuRegisters& regs = Regs(0);
  regs.VF[3] = VF(0, 0, 0, 1);
  regs.code = Fd(3, 7, 0, 2, 3);
  const uint32_t judgements[5] = {0x01, 0x02, 0x04, 0x08, 0x10};
  const VuVector inputs[5] = {VF(2, 0, 0, 0), VF(-2, 0, 0, 0), VF(0, 2, 0, 0), VF(0, -2, 0, 0), VF(0, 0, 2, 0)};
  for (int i = 0; i < 5; ++i)
  {
    regs.VF[2] = inputs[i];
    vu0UpperTable[regs.code & 63]();
  }
  EXPECT_EQ(regs.clipFlag, (judgements[1] << 18) | (judgements[2] << 12) | (judgements[3] << 6) | judgements[4]);
}

} // namespace
