// Generated general-register code run on random inputs against the same operation computed here:
// group-1 arithmetic, shifts and rotates, multiply and divide, extensions, bit scans, CMOVcc and
// SETcc, at every operand size.
#include "common/emitter/GeneratedFunction.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/GroupKinds.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

using namespace x86Emitter;

namespace {

uint64_t Mask(int32_t size)
{
  return size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
}

int64_t SignExtend(uint64_t value, int32_t size)
{
  const int bits = 8 * size;
  return bits == 64 ? static_cast<int64_t>(value) : static_cast<int64_t>(value << (64 - bits)) >> (64 - bits);
}

// What a write of `result` at `size` leaves in a register that held `old`: 32-bit writes clear the
// upper half, 8- and 16-bit writes keep the rest.
uint64_t Written(uint64_t old, uint64_t result, int32_t size)
{
  if (size >= 4)
    return result & Mask(size);
  return (old & ~Mask(size)) | (result & Mask(size));
}

// Inputs with every kind of relation: random, equal, and near the signed and unsigned limits.
std::vector<std::pair<uint64_t, uint64_t>> Inputs()
{
  std::mt19937_64 random(75);
  std::vector<std::pair<uint64_t, uint64_t>> inputs;
  for (int i = 0; i < 48; i++)
  {
    const uint64_t a = random();
    inputs.push_back({a, random()});
    inputs.push_back({a, a});
    inputs.push_back({a >> (i % 64), random() >> (i % 60)});
  }
  for (uint64_t edge : {uint64_t{0}, uint64_t{1}, uint64_t{0x7F}, uint64_t{0x80}, uint64_t{0x7FFF}, uint64_t{0x8000},
                        uint64_t{0x7FFFFFFF}, uint64_t{0x80000000}, ~uint64_t{0}, uint64_t{1} << 63})
  {
    inputs.push_back({edge, 1});
    inputs.push_back({1, edge});
  }
  return inputs;
}

struct Flags
{
  bool cf, zf, sf, of, pf;
};

// The flags of CMP a, b at a size.
Flags CompareFlags(uint64_t a, uint64_t b, int32_t size)
{
  const uint64_t ua = a & Mask(size), ub = b & Mask(size);
  const uint64_t difference = (ua - ub) & Mask(size);
  const int64_t sa = SignExtend(a, size), sb = SignExtend(b, size);
  const bool of = (sa < 0) != (sb < 0) && (SignExtend(difference, size) < 0) != (sa < 0);
  return {ua < ub, difference == 0, SignExtend(difference, size) < 0, of,
          std::popcount(static_cast<unsigned>(difference & 0xFF)) % 2 == 0};
}

bool ConditionHolds(ConditionCode cc, const Flags& f)
{
  bool holds = false;
  switch (cc >> 1)
  {
  case 0: holds = f.of; break;
  case 1: holds = f.cf; break;
  case 2: holds = f.zf; break;
  case 3: holds = f.cf || f.zf; break;
  case 4: holds = f.sf; break;
  case 5: holds = f.pf; break;
  case 6: holds = f.sf != f.of; break;
  default: holds = f.zf || f.sf != f.of; break;
  }
  return (cc & 1) ? !holds : holds;
}

uint64_t AluResult(int kind, uint64_t a, uint64_t b, bool carry)
{
  switch (kind)
  {
  case 0: return a + b;
  case 1: return a | b;
  case 2: return a + b + carry;
  case 3: return a - b - carry;
  case 4: return a & b;
  case 5: return a - b;
  case 6: return a ^ b;
  default: return a; // CMP writes nothing
  }
}

uint64_t ShiftResult(int kind, uint64_t a, uint8_t raw_count, int32_t size)
{
  const int bits = 8 * size;
  const unsigned count = raw_count & (size == 8 ? 63 : 31);
  const uint64_t value = a & Mask(size);
  const auto rotate_left = [&](unsigned c) {
    c %= bits;
    return c == 0 ? value : ((value << c) | (value >> (bits - c))) & Mask(size);
  };
  // RCL and RCR rotate through a carry flag that is 0 here, one bit at a time.
  const auto rotate_through = [&](unsigned c, bool left) {
    uint64_t v = value;
    bool carry = false;
    for (unsigned i = 0; i < c % (bits + 1); i++)
    {
      const bool out = left ? (v >> (bits - 1)) & 1 : v & 1;
      v = left ? ((v << 1) | carry) & Mask(size) : (v >> 1) | (uint64_t{carry} << (bits - 1));
      carry = out;
    }
    return v;
  };
  switch (kind)
  {
  case 0: return rotate_left(count);
  case 1: return rotate_left(bits - count % bits);
  case 2: return rotate_through(count, true);
  case 3: return rotate_through(count, false);
  case 4: return count >= static_cast<unsigned>(bits) ? 0 : value << count;
  case 5: return count >= static_cast<unsigned>(bits) ? 0 : value >> count;
  default: return static_cast<uint64_t>(SignExtend(value, size) >> std::min(count, static_cast<unsigned>(bits - 1)));
  }
}

} // namespace

TEST(GeneratedArithmetic, GroupOneMatchesAtEverySize)
{
  for (int32_t size : kSizes)
  {
    for (int k = 0; k < 8; k++)
    {
      SCOPED_TRACE(testing::Message() << "kind " << k << ", size " << size);
      const RegOperand rax = ViewAs(RAX, size);
      FunctionWriter writer;
      // CMP sets the carry that ADC and SBB take; MOV leaves the flags alone.
      const BinaryFunction reg = writer.WriteBinary([&] {
        EmitAluRegReg(kCmp, RCX, RDX);
        EmitMovRegReg(RAX, RCX);
        EmitAluRegReg(*kAluKinds[k], rax, ViewAs(RDX, size));
      });
      const BinaryFunction imm = writer.WriteBinary([&] {
        EmitAluRegReg(kCmp, RCX, RDX);
        EmitMovRegReg(RAX, RCX);
        EmitAluRegImm(*kAluKinds[k], rax, size == 1 ? -3 : size == 2 ? 0x1234 : -123456);
      });
      static uint64_t operand;
      const BinaryFunction mem = writer.WriteBinary([&] {
        EmitMovMemReg(MakeMemAtPointer(&operand), RDX);
        EmitAluRegReg(kCmp, RCX, RDX);
        EmitMovRegReg(RAX, RCX);
        MemOperand at = MakeMemAtPointer(&operand);
        at.access_size = size;
        EmitAluRegMem(*kAluKinds[k], rax, at);
      });
      for (const auto& [a, b] : Inputs())
      {
        const bool carry = a < b;
        const uint64_t imm_value = static_cast<uint64_t>(size == 1 ? -3 : size == 2 ? 0x1234 : -123456);
        const uint64_t want = k == 7 ? a : Written(a, AluResult(k, a, b, carry), size);
        const uint64_t want_imm = k == 7 ? a : Written(a, AluResult(k, a, imm_value, carry), size);
        ASSERT_EQ(reg(a, b), want) << a << ", " << b;
        ASSERT_EQ(imm(a, b), want_imm) << a << ", " << b;
        ASSERT_EQ(mem(a, b), want) << a << ", " << b;
      }
    }
  }
}

TEST(GeneratedArithmetic, ShiftsAndRotatesMatchAtEverySize)
{
  for (int32_t size : kSizes)
  {
    for (int k = 0; k < 7; k++)
    {
      SCOPED_TRACE(testing::Message() << "kind " << k << ", size " << size);
      const RegOperand rax = ViewAs(RAX, size);
      FunctionWriter writer;
      // XOR clears the carry that RCL and RCR rotate through.
      const BinaryFunction by_cl = writer.WriteBinary([&] {
        EmitAluRegReg(kXor, R8D, R8D);
        EmitMovRegReg(RAX, RCX);
        EmitMovRegReg(RCX, RDX);
        EmitShiftRegCl(*kShiftKinds[k], rax);
      });
      std::vector<BinaryFunction> by_imm;
      for (uint8_t count = 0; count < 64; count++)
      {
        by_imm.push_back(writer.WriteBinary([&] {
          EmitAluRegReg(kXor, R8D, R8D);
          EmitMovRegReg(RAX, RCX);
          EmitShiftRegImm(*kShiftKinds[k], rax, count);
        }));
      }
      // A 32-bit shift whose masked count is 0 need not write its register: only the low half is
      // compared then.
      const auto compared = [&](uint64_t value, uint8_t count) {
        return size == 4 && (count & 31) == 0 ? value & 0xFFFFFFFF : value;
      };
      for (const auto& [a, b] : Inputs())
      {
        const uint8_t count = static_cast<uint8_t>(b);
        ASSERT_EQ(compared(by_cl(a, count), count), compared(Written(a, ShiftResult(k, a, count, size), size), count))
          << a << " by " << int{count};
        const uint8_t imm = count & 63;
        ASSERT_EQ(compared(by_imm[imm](a, 0), imm), compared(Written(a, ShiftResult(k, a, imm, size), size), imm)) << a;
      }
    }
  }
}

TEST(GeneratedArithmetic, MultiplyAndDivideMatch)
{
  for (int32_t size : {4, 8})
  {
    SCOPED_TRACE(size);
    const RegOperand r8 = ViewAs(R8, size);
    FunctionWriter writer;
    const auto high_and_low = [&](const UnaryGroup& kind) {
      return writer.WriteBinary([&] {
        EmitMovRegReg(R8, RDX);
        EmitMovRegReg(RAX, RCX);
        EmitUnaryGroupReg(kind, r8);
        // Low half in the low 32 bits and high half above, or the whole low half at 8 bytes.
        if (size == 4)
        {
          EmitShiftRegImm(kShl, RDX, 32);
          EmitAluRegReg(kOr, RAX, RDX);
        }
      });
    };
    const BinaryFunction mul = high_and_low(kMul);
    const BinaryFunction imul = high_and_low(kImul);
    const auto divide = [&](const UnaryGroup& kind, bool remainder) {
      return writer.WriteBinary([&] {
        EmitMovRegReg(R8, RDX);
        EmitMovRegReg(RAX, RCX);
        if (kind.kind == kIdiv.kind)
        {
          if (size == 4)
            EmitCdq();
          else
          {
            EmitMovRegReg(RDX, RAX);
            EmitShiftRegImm(kSar, RDX, 63);
          }
        }
        else
          EmitMovRegImm(EDX, 0, false);
        EmitUnaryGroupReg(kind, r8);
        if (remainder)
          EmitMovRegReg(RAX, RDX);
      });
    };
    const BinaryFunction div = divide(kDiv, false), mod = divide(kDiv, true);
    const BinaryFunction idiv = divide(kIdiv, false), imod = divide(kIdiv, true);
    for (auto [a, b] : Inputs())
    {
      if (size == 4)
      {
        const uint64_t ua = a & 0xFFFFFFFF, ub = b & 0xFFFFFFFF;
        const int64_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        ASSERT_EQ(mul(a, b), ua * ub);
        ASSERT_EQ(imul(a, b), static_cast<uint64_t>(sa * sb));
        if (ub == 0 || (sa == INT32_MIN && sb == -1))
          continue;
        ASSERT_EQ(div(a, b), ua / ub);
        ASSERT_EQ(mod(a, b), ua % ub);
        ASSERT_EQ(idiv(a, b), static_cast<uint32_t>(sa / sb));
        ASSERT_EQ(imod(a, b), static_cast<uint32_t>(sa % sb));
      }
      else
      {
        ASSERT_EQ(mul(a, b), a * b);
        ASSERT_EQ(imul(a, b), a * b);
        if (b == 0 || (a == uint64_t{1} << 63 && b == ~uint64_t{0}))
          continue;
        ASSERT_EQ(div(a, b), a / b);
        ASSERT_EQ(mod(a, b), a % b);
        ASSERT_EQ(idiv(a, b), static_cast<uint64_t>(static_cast<int64_t>(a) / static_cast<int64_t>(b)));
        ASSERT_EQ(imod(a, b), static_cast<uint64_t>(static_cast<int64_t>(a) % static_cast<int64_t>(b)));
      }
    }
  }
}

TEST(GeneratedArithmetic, UnaryExtensionsAndBitScansMatch)
{
  FunctionWriter writer;
  struct Unary
  {
    const char* what;
    std::function<void()> body; // the input in RCX, the result in RAX
    std::function<uint64_t(uint64_t)> model;
    bool needs_a_set_bit = false;
  };
  const std::vector<Unary> cases = {
    {"NOT EAX",
     [] {
       EmitMovRegReg(RAX, RCX);
       EmitUnaryGroupReg(kNot, EAX);
     },
     [](uint64_t a) { return ~a & 0xFFFFFFFF; }},
    {"NEG RAX",
     [] {
       EmitMovRegReg(RAX, RCX);
       EmitUnaryGroupReg(kNeg, RAX);
     },
     [](uint64_t a) { return 0 - a; }},
    {"NEG AX",
     [] {
       EmitMovRegReg(RAX, RCX);
       EmitUnaryGroupReg(kNeg, AX);
     },
     [](uint64_t a) { return Written(a, 0 - a, 2); }},
    {"INC AL",
     [] {
       EmitMovRegReg(RAX, RCX);
       EmitIncDecReg(kInc, AL);
     },
     [](uint64_t a) { return Written(a, a + 1, 1); }},
    {"DEC R9D",
     [] {
       EmitMovRegReg(R9, RCX);
       EmitIncDecReg(kDec, R9D);
       EmitMovRegReg(RAX, R9);
     },
     [](uint64_t a) { return (a - 1) & 0xFFFFFFFF; }},
    {"MOVZX RAX, CL", [] { EmitMovExtend8(kZeroExtend, RAX, CL); }, [](uint64_t a) { return a & 0xFF; }},
    {"MOVSX EAX, SIL",
     [] {
       EmitMovRegReg(RSI, RCX);
       EmitMovExtend8(kSignExtend, EAX, SIL);
     },
     [](uint64_t a) { return static_cast<uint64_t>(SignExtend(a, 1)) & 0xFFFFFFFF; }},
    {"MOVSX AX, R11B",
     [] {
       EmitMovRegReg(R11, RCX);
       EmitMovRegReg(RAX, RCX);
       EmitMovExtend8(kSignExtend, AX, R11B);
     },
     [](uint64_t a) { return Written(a, static_cast<uint64_t>(SignExtend(a, 1)), 2); }},
    {"MOVSX RAX, CX", [] { EmitMovExtend16(kSignExtend, RAX, CX); },
     [](uint64_t a) { return static_cast<uint64_t>(SignExtend(a, 2)); }},
    {"MOVZX EAX, CX", [] { EmitMovExtend16(kZeroExtend, EAX, CX); }, [](uint64_t a) { return a & 0xFFFF; }},
    {"MOVSXD RAX, ECX", [] { EmitMovsxdRegReg(RAX, ECX); },
     [](uint64_t a) { return static_cast<uint64_t>(SignExtend(a, 4)); }},
    {"CDQE",
     [] {
       EmitMovRegReg(RAX, RCX);
       EmitCdqe();
     },
     [](uint64_t a) { return static_cast<uint64_t>(SignExtend(a, 4)); }},
    {"BSF RAX, RCX", [] { EmitBitScanRegReg(kBsf, RAX, RCX); },
     [](uint64_t a) { return uint64_t(std::countr_zero(a)); }, true},
    {"BSR EAX, ECX", [] { EmitBitScanRegReg(kBsr, EAX, ECX); },
     [](uint64_t a) { return uint64_t(31 - std::countl_zero(uint32_t(a))); }, true},
    {"LEA RAX, [RCX + RCX*4 - 100]", [] { EmitLea(RAX, MakeMemOperand(RCX, RCX, 4, -100), false); },
     [](uint64_t a) { return a * 5 - 100; }},
    {"LEA RCX, [RDX + RCX]",
     [] {
       EmitMovRegReg(RDX, RCX);
       EmitShiftRegImm(kShl, RDX, 3);
       EmitLea(RCX, MakeMemOperand(RDX, RCX, 1, 0), false);
       EmitMovRegReg(RAX, RCX);
     },
     [](uint64_t a) { return a * 9; }},
    {"LEA EAX, [RCX*8]", [] { EmitLea(EAX, MakeMemOperand(NoRegister, RCX, 8, 0), false); },
     [](uint64_t a) { return (a * 8) & 0xFFFFFFFF; }},
  };
  for (const Unary& c : cases)
  {
    SCOPED_TRACE(c.what);
    const BinaryFunction function = writer.WriteBinary(c.body);
    for (const auto& input : Inputs())
    {
      // A bit scan of 0 leaves its destination undefined.
      const uint64_t a = c.needs_a_set_bit ? input.first | 0x100 : input.first;
      ASSERT_EQ(function(a, 0), c.model(a)) << a;
    }
  }
}

TEST(GeneratedArithmetic, ConditionsSetAndMoveAsTheFlagsSay)
{
  for (int32_t size : kSizes)
  {
    FunctionWriter writer;
    for (ConditionCode cc = 0; cc < 16; cc++)
    {
      SCOPED_TRACE(testing::Message() << "condition " << cc << ", size " << size);
      const BinaryFunction setcc = writer.WriteBinary([&] {
        EmitMovRegImm(EAX, 0, false);
        EmitAluRegReg(kCmp, ViewAs(RCX, size), ViewAs(RDX, size));
        EmitSetcc(cc, AL);
      });
      const BinaryFunction cmov = writer.WriteBinary([&] {
        EmitMovRegReg(RAX, RCX);
        EmitAluRegReg(kCmp, ViewAs(RCX, size), ViewAs(RDX, size));
        if (size > 1)
          EmitCmovRegReg(cc, ViewAs(RAX, size), ViewAs(RDX, size));
      });
      const BinaryFunction test = writer.WriteBinary([&] {
        EmitMovRegImm(EAX, 0, false);
        EmitTestRegReg(ViewAs(RCX, size), ViewAs(RDX, size));
        EmitSetcc(cc, AL);
      });
      for (const auto& [a, b] : Inputs())
      {
        const bool holds = ConditionHolds(cc, CompareFlags(a, b, size));
        ASSERT_EQ(setcc(a, b), uint64_t{holds}) << a << ", " << b;
        // CMOV writes its 32-bit destination (clearing the upper half) even when it does not move.
        if (size > 1)
        {
          ASSERT_EQ(cmov(a, b), Written(a, holds ? b : a, size)) << a << ", " << b;
        }
        const uint64_t anded = a & b & Mask(size);
        const Flags test_flags{false, anded == 0, SignExtend(anded, size) < 0, false,
                               std::popcount(static_cast<unsigned>(anded & 0xFF)) % 2 == 0};
        ASSERT_EQ(test(a, b), uint64_t{ConditionHolds(cc, test_flags)}) << a << ", " << b;
      }
    }
  }
}
