// The integer templates, one table each: which variant runs for known and unknown sources, host
// copies, dying sources and 64-bit constants; the code that runs then, followed by a flush, leaves
// the register file as plain arithmetic on the same random values says; a destination r0 emits
// nothing.
#include "RegCacheFixture.h"

#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/x86/EE/EeRecTemplates.h"

#include <random>
#include <string>

using namespace x86Emitter;
using namespace EeRecUse;

namespace {

std::string g_variant;

uint32_t Rs()
{
  return EeInterpreter::RsField();
}
uint32_t Rt()
{
  return EeInterpreter::RtField();
}
uint32_t Rd()
{
  return EeInterpreter::RdField();
}

MemOperand GprLow(int gpr, int size)
{
  MemOperand mem = MakeMemAtPointer(&eeCpuRegs.gpr[gpr]);
  mem.access_size = size;
  return mem;
}

// An operand of `size` bytes into `to`: from its host register when the word has one, else from
// the register file.
void LoadOperand(RegOperand to, EeRecInfo info, EeRecInfo bit, int reg, int gpr)
{
  if (info & bit)
    EmitMovRegReg(to, RegOperand{to.size, reg});
  else
    EmitMovRegMem(to, GprLow(gpr, to.size));
}

int64_t SignExtend32(uint64_t value)
{
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// ADDU: rd = rs + rt in 32 bits, sign-extended.
void AdduConst()
{
  g_variant = "const";
  eeRecConstValues[Rd()] = static_cast<uint64_t>(SignExtend32(eeRecConstValues[Rs()] + eeRecConstValues[Rt()]));
}
void AdduConstS(EeRecInfo info)
{
  g_variant = "const-s";
  EmitMovRegImm(EAX, static_cast<uint32_t>(eeRecConstValues[Rs()]), false);
  if (info & EeRecInfoBits::HasT)
    EmitAluRegReg(kAdd, EAX, RegOperand{4, eeRecInfoT(info)});
  else
    EmitAluRegMem(kAdd, EAX, GprLow(Rt(), 4));
  EmitMovsxdRegReg(RegOperand{8, eeRecInfoD(info)}, EAX);
}
void AdduConstT(EeRecInfo info)
{
  g_variant = "const-t";
  LoadOperand(EAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), Rs());
  EmitAluRegImm(kAdd, EAX, static_cast<int32_t>(eeRecConstValues[Rt()]));
  EmitMovsxdRegReg(RegOperand{8, eeRecInfoD(info)}, EAX);
}
void AdduGeneric(EeRecInfo info)
{
  g_variant = "generic";
  LoadOperand(EAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), Rs());
  LoadOperand(ECX, info, EeRecInfoBits::HasT, eeRecInfoT(info), Rt());
  EmitAluRegReg(kAdd, EAX, ECX);
  EmitMovsxdRegReg(RegOperand{8, eeRecInfoD(info)}, EAX);
}

// DADDU: rd = rs + rt in 64 bits.
void DadduConst()
{
  g_variant = "const";
  eeRecConstValues[Rd()] = eeRecConstValues[Rs()] + eeRecConstValues[Rt()];
}
void DadduConstS(EeRecInfo info)
{
  g_variant = "const-s";
  EmitMovRegImm64(RAX, static_cast<int64_t>(eeRecConstValues[Rs()]), false);
  LoadOperand(RCX, info, EeRecInfoBits::HasT, eeRecInfoT(info), Rt());
  EmitAluRegReg(kAdd, RAX, RCX);
  EmitMovRegReg(RegOperand{8, eeRecInfoD(info)}, RAX);
}
void DadduConstT(EeRecInfo info)
{
  g_variant = "const-t";
  LoadOperand(RAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), Rs());
  EmitMovRegImm64(RCX, static_cast<int64_t>(eeRecConstValues[Rt()]), false);
  EmitAluRegReg(kAdd, RAX, RCX);
  EmitMovRegReg(RegOperand{8, eeRecInfoD(info)}, RAX);
}
void DadduGeneric(EeRecInfo info)
{
  g_variant = "generic";
  LoadOperand(RAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), Rs());
  LoadOperand(RCX, info, EeRecInfoBits::HasT, eeRecInfoT(info), Rt());
  EmitAluRegReg(kAdd, RAX, RCX);
  EmitMovRegReg(RegOperand{8, eeRecInfoD(info)}, RAX);
}

// ADDIU: rt = rs + immediate in 32 bits, sign-extended.
int32_t Immediate()
{
  return static_cast<int16_t>(eeCpuRegs.code & 0xFFFF);
}
void AddiuConst()
{
  g_variant = "const";
  eeRecConstValues[Rt()] = static_cast<uint64_t>(SignExtend32(eeRecConstValues[Rs()] + Immediate()));
}
void AddiuGeneric(EeRecInfo info)
{
  g_variant = "generic";
  LoadOperand(EAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), Rs());
  EmitAluRegImm(kAdd, EAX, Immediate());
  EmitMovsxdRegReg(RegOperand{8, eeRecInfoT(info)}, EAX);
}

// SLL: rd = rt << sa in 32 bits, sign-extended.
uint32_t Sa()
{
  return EeInterpreter::SaField();
}
void SllConst()
{
  g_variant = "const";
  eeRecConstValues[Rd()] = static_cast<uint64_t>(SignExtend32(eeRecConstValues[Rt()] << Sa()));
}
void SllGeneric(EeRecInfo info)
{
  g_variant = "generic";
  LoadOperand(EAX, info, EeRecInfoBits::HasT, eeRecInfoT(info), Rt());
  EmitShiftRegImm(kShl, EAX, static_cast<uint8_t>(Sa()));
  EmitMovsxdRegReg(RegOperand{8, eeRecInfoD(info)}, EAX);
}

// MOVZ: rd = rs when rt is zero; rd is read as well.
void MovzGeneric(EeRecInfo info)
{
  g_variant = "generic";
  const RegOperand d{8, eeRecInfoD(info)};
  EmitMovRegReg(RAX, d);
  LoadOperand(RCX, info, EeRecInfoBits::HasT, eeRecInfoT(info), Rt());
  EmitTestRegReg(RCX, RCX);
  if (info & EeRecInfoBits::HasS)
    EmitCmovRegReg(kCondZ, RAX, RegOperand{8, eeRecInfoS(info)});
  else
    EmitCmovRegMem(kCondZ, RAX, GprLow(Rs(), 8));
  EmitMovRegReg(d, RAX);
}
void NoConstant()
{
  ADD_FAILURE() << "no constant variant here";
}
void NoConstantOperand(EeRecInfo)
{
  NoConstant();
}

constexpr uint32_t Special(int rs, int rt, int rd, int sa, int funct)
{
  return static_cast<uint32_t>(rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct);
}
constexpr uint32_t Immediate(int op, int rs, int rt, uint16_t imm)
{
  return static_cast<uint32_t>(op << 26 | rs << 21 | rt << 16 | imm);
}

// What a case sets up before the instruction: GPRs with known values (bit per GPR, their values
// taken from the random file), GPRs already in a general register, GPRs read again later.
struct Setup
{
  uint32_t known = 0;
  uint32_t inRegister = 0;
  uint32_t readLater = 0;
};

struct Case
{
  const char* what;
  uint32_t word;
  Setup setup;
  const char* variant; // "" when nothing may be emitted
  // The result the template leaves in the destination, from the sources' values.
  uint64_t (*model)(uint64_t s, uint64_t t, uint64_t d, uint32_t word);
  // The destination is to live in the register that held this GPR (renamed), or -1.
  int renamedFrom = -1;
};

uint64_t AdduModel(uint64_t s, uint64_t t, uint64_t, uint32_t)
{
  return static_cast<uint64_t>(SignExtend32(s + t));
}
uint64_t DadduModel(uint64_t s, uint64_t t, uint64_t, uint32_t)
{
  return s + t;
}
uint64_t AddiuModel(uint64_t s, uint64_t, uint64_t, uint32_t word)
{
  return static_cast<uint64_t>(SignExtend32(s + static_cast<uint64_t>(static_cast<int16_t>(word & 0xFFFF))));
}
uint64_t SllModel(uint64_t, uint64_t t, uint64_t, uint32_t word)
{
  return static_cast<uint64_t>(SignExtend32(t << ((word >> 6) & 31)));
}
uint64_t MovzModel(uint64_t s, uint64_t t, uint64_t d, uint32_t)
{
  return t == 0 ? s : d;
}

} // namespace

class EeRecTemplates : public RegCacheTest
{
public:
  // Runs each case with random values several times: the variant chosen, the registers renamed and
  // the register file after a flush.
  void Check(const Case& c, const std::function<void()>& compile, int sourceS, int sourceT, int dest)
  {
    std::mt19937_64 random(c.word);
    for (int round = 0; round < 4; round++)
    {
      TearDown();
      SetUp();
      uint64_t values[32] = {};
      for (int gpr = 1; gpr < 32; gpr++)
      {
        values[gpr] = random();
        if (round == 1)
          values[gpr] = static_cast<uint32_t>(values[gpr]) | 0x80000000u; // sums with the sign bit set
        if (round == 2 && gpr == 6)
          values[gpr] = 0;
        eeCpuRegs.gpr[gpr] = u128::From64(values[gpr], random());
      }
      // A 64-bit constant case keeps its values as they are written in the test.
      if (c.setup.known & 1u << 10)
        values[10] = 1ull << 32;
      for (int gpr = 1; gpr < 32; gpr++)
      {
        if (c.setup.known & 1u << gpr)
        {
          eeRecConstValues[gpr] = values[gpr];
          eeRecConstMask |= 1u << gpr;
          eeCpuRegs.gpr[gpr].u64[0] = ~values[gpr]; // stale until the constant is stored
        }
        if (c.setup.readLater & 1u << gpr)
          usage.gpr[gpr] = EeUsage::Used;
      }
      const u128 before = eeCpuRegs.gpr[dest];
      g_variant.clear();
      int renamedReg = -1;
      Run([&] {
        for (int gpr = 1; gpr < 32; gpr++)
          if (c.setup.inRegister & 1u << gpr)
            _obtainX86reg(AllocGpr, gpr, R);
        _endInstructionX86();
        if (c.renamedFrom >= 0)
          renamedReg = _checkX86reg(AllocGpr, c.renamedFrom, 0);
        eeCpuRegs.code = c.word;
        // Known sources and a destination r0 leave nothing to run.
        const std::string variant = c.variant;
        if (variant.empty() || variant == "const")
        {
          EXPECT_TRUE(Emitted(compile).empty());
        }
        else
        {
          compile();
        }
        if (c.renamedFrom >= 0)
        {
          EXPECT_EQ(_checkX86reg(AllocGpr, dest, 0), renamedReg);
          EXPECT_EQ(_checkX86reg(AllocGpr, c.renamedFrom, 0), -1);
        }
        _endInstructionX86();
        recFlushForCall(FlushFlags::Everything);
      });
      EXPECT_EQ(g_variant, c.variant);
      if (dest == 0)
      {
        EXPECT_EQ(eeCpuRegs.gpr[0], u128::From64(0, 0));
        continue;
      }
      const uint64_t expected = c.model(values[sourceS], values[sourceT], before.Low(), c.word);
      EXPECT_EQ(eeCpuRegs.gpr[dest], u128::From64(expected, before.High())) << "round " << round;
    }
  }
};

TEST_F(EeRecTemplates, RdRsRt)
{
  const uint32_t addu = Special(5, 6, 7, 0, 0x21), daddu = Special(10, 6, 7, 0, 0x2D);
  constexpr EeRecUsage kAddu = WriteD | ReadS | ReadT;
  const Case cases[] = {
    {"both known: computed at compile time", addu, {Bits({5, 6})}, "const", AdduModel},
    {"rs known", addu, {Bits({5})}, "const-s", AdduModel},
    {"rt known", addu, {Bits({6})}, "const-t", AdduModel},
    {"none known", addu, {}, "generic", AdduModel},
    {"rs known but already in a register", addu, {Bits({5}), Bits({5})}, "generic", AdduModel},
    {"rs read later: it gets a register", addu, {0, 0, Bits({5})}, "generic", AdduModel},
    {"rs dies in its register, which becomes rd's", addu, {0, Bits({5})}, "generic", AdduModel, 5},
    {"rs read later is not renamed", addu, {0, Bits({5}), Bits({5})}, "generic", AdduModel},
    {"rd = rs", Special(5, 6, 5, 0, 0x21), {}, "generic", AdduModel},
    {"rd = rt", Special(5, 6, 6, 0, 0x21), {0, Bits({5})}, "generic", AdduModel},
    {"rd r0", Special(5, 6, 0, 0, 0x21), {0, Bits({5})}, "", AdduModel},
    {"rd r0 with known sources", Special(5, 6, 0, 0, 0x21), {Bits({5, 6})}, "", AdduModel},
    {"r0 as a source is known", Special(0, 6, 7, 0, 0x21), {}, "const-s", AdduModel},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const int rs = (c.word >> 21) & 31, rt = (c.word >> 16) & 31, rd = (c.word >> 11) & 31;
    Check(c, [] { recGenRdRsRt(AdduConst, AdduConstS, AdduConstT, AdduGeneric, kAddu); }, rs, rt, rd);
  }

  // A generator that reads rd as well keeps rd's own register, even when rs dies in its own.
  const Case movz = {"MOVZ with rs dying in its register", Special(5, 6, 7, 0, 0x0A), {0, Bits({5})}, "generic", MovzModel};
  Check(movz, [] { recGenRdRsRt(NoConstant, NoConstantOperand, NoConstantOperand, MovzGeneric, kAddu | ReadD); }, 5, 6, 7);

  // A 64-bit rs that no immediate holds gets a register when it pays; otherwise const-s takes it.
  const Case wide[] = {
    {"a wide constant read later", daddu, {Bits({10}), 0, Bits({10})}, "generic", DadduModel},
    {"a wide constant used once", daddu, {Bits({10})}, "const-s", DadduModel},
    {"a wide constant that is rd too", Special(10, 6, 10, 0, 0x2D), {Bits({10})}, "generic", DadduModel},
  };
  for (const Case& c : wide)
  {
    SCOPED_TRACE(c.what);
    const int rd = (c.word >> 11) & 31;
    Check(c, [] { recGenRdRsRt(DadduConst, DadduConstS, DadduConstT, DadduGeneric, kAddu | Op64); }, 10, 6, rd);
  }
  // Without Op64 the same constant is an immediate's business even when read later.
  const Case narrow = {"a wide constant, 32-bit operation", daddu, {Bits({10}), 0, Bits({10})}, "const-s", DadduModel};
  Check(narrow, [] { recGenRdRsRt(DadduConst, DadduConstS, DadduConstT, DadduGeneric, kAddu); }, 10, 6, 7);
}

TEST_F(EeRecTemplates, RtRsImm)
{
  const Case cases[] = {
    {"rs known", Immediate(9, 5, 7, 0x8001), {Bits({5})}, "const", AddiuModel},
    {"rs unknown", Immediate(9, 5, 7, 0x7FFF), {}, "generic", AddiuModel},
    {"rs dies in its register, which becomes rt's", Immediate(9, 5, 7, 3), {0, Bits({5})}, "generic", AddiuModel, 5},
    {"rs read later is not renamed", Immediate(9, 5, 7, 3), {0, Bits({5}), Bits({5})}, "generic", AddiuModel},
    {"rt = rs", Immediate(9, 5, 5, 0xFFFF), {}, "generic", AddiuModel},
    {"rt r0", Immediate(9, 5, 0, 5), {}, "", AddiuModel},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Check(c, [] { recGenRtRsImm(AddiuConst, AddiuGeneric, WriteT | ReadS); }, 5, 0, (c.word >> 16) & 31);
  }
}

TEST_F(EeRecTemplates, RdRtSa)
{
  const Case cases[] = {
    {"rt known", Special(0, 6, 7, 31, 0), {Bits({6})}, "const", SllModel},
    {"rt unknown", Special(0, 6, 7, 4, 0), {}, "generic", SllModel},
    {"rt dies in its register, which becomes rd's", Special(0, 6, 7, 1, 0), {0, Bits({6})}, "generic", SllModel, 6},
    {"rd = rt", Special(0, 6, 6, 0, 0), {}, "generic", SllModel},
    {"rd r0", Special(0, 6, 0, 4, 0), {0, Bits({6})}, "", SllModel},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Check(c, [] { recGenRdRtSa(SllConst, SllGeneric, WriteD | ReadT); }, 0, 6, (c.word >> 11) & 31);
  }
}
