// The XMM templates: which registers the multimedia and FPU generators get, when a dying source's
// register becomes the destination's, and the results after a flush against plain arithmetic on
// random values.
#include "RegCacheFixture.h"

#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"
#include "vemux/x86/EE/EeRecTemplates.h"

#include <random>

using namespace x86Emitter;
using namespace EeRecUse;

namespace {

constexpr uint32_t Mmi(int rs, int rt, int rd)
{
  return static_cast<uint32_t>(28 << 26 | rs << 21 | rt << 16 | rd << 11 | 8);
}
constexpr uint32_t FpuSingle(int ft, int fs, int fd, int funct)
{
  return static_cast<uint32_t>(17 << 26 | 16 << 21 | ft << 16 | fs << 11 | fd << 6 | funct);
}

u128 AddLanes(const u128& a, const u128& b)
{
  u128 sum;
  for (int i = 0; i < 4; i++)
    sum.u32[i] = a.u32[i] + b.u32[i];
  return sum;
}

// Where a guest register ended up: its XMM register, or -1.
int XmmOf(int kind, int index)
{
  for (int xmm = 0; xmm < 16; xmm++)
    if (XmmAllocTable[xmm].inUse && XmmAllocTable[xmm].kind == kind && XmmAllocTable[xmm].reg == index)
      return xmm;
  return -1;
}

struct MmiCase
{
  const char* what;
  uint32_t word;
  EeRecUsage usage;
  uint32_t readLater;
  // The source whose register rd takes over (its GPR), or -1 for a register of rd's own.
  int takenFrom;
};

struct FpuCase
{
  const char* what;
  uint32_t word;
  EeRecUsage usage;
  // Usage bytes of fs, ft, the accumulator (FPU) and of GPR fs.
  uint8_t fsUsage, ftUsage, accUsage, gprFsUsage;
  // Registers bound before the instruction: ft, the accumulator.
  bool ftBound, accBound;
  // Whose register the destination takes over: 'S', 'T', 'A' or 0 for none.
  char takenFrom;
};

EeRecUsage g_fpuUsage;

// The sum of the low lanes of fs, ft and, when read, the accumulator, into fd or the accumulator.
void LoadLane(RegOperand to, EeRecInfo info, EeRecInfo bit, int xmm, const uint32_t* home)
{
  if (info & bit)
  {
    EmitMovdFromXmm(to, Xmm(xmm));
  }
  else
  {
    MemOperand mem = MakeMemAtPointer(home);
    mem.access_size = 4;
    EmitMovRegMem(to, mem);
  }
}

void FpuAdd(EeRecInfo info)
{
  const int fs = (eeCpuRegs.code >> 11) & 31, ft = (eeCpuRegs.code >> 16) & 31;
  LoadLane(EAX, info, EeRecInfoBits::HasS, eeRecInfoS(info), &eeFpuRegs.fpr[fs]);
  LoadLane(ECX, info, EeRecInfoBits::HasT, eeRecInfoT(info), &eeFpuRegs.fpr[ft]);
  EmitAluRegReg(kAdd, EAX, ECX);
  if (g_fpuUsage & ReadAcc)
  {
    LoadLane(ECX, info, EeRecInfoBits::HasAcc, eeRecInfoAcc(info), &eeFpuRegs.acc);
    EmitAluRegReg(kAdd, EAX, ECX);
  }
  EXPECT_TRUE(info & EeRecInfoBits::Xmm);
  if (g_fpuUsage & WriteAcc)
  {
    EXPECT_TRUE(info & EeRecInfoBits::HasAcc);
    EXPECT_FALSE(info & EeRecInfoBits::HasD);
    EmitMovdToXmm(Xmm(eeRecInfoAcc(info)), EAX);
  }
  else
  {
    EXPECT_TRUE(info & EeRecInfoBits::HasD);
    EmitMovdToXmm(Xmm(eeRecInfoD(info)), EAX);
  }
}

} // namespace

using EeRecXmmTemplates = RegCacheTest;

TEST_F(EeRecXmmTemplates, MmiDestinationTakesADyingSourcesRegister)
{
  constexpr EeRecUsage kLanes = WriteD | ReadS | ReadT;
  const MmiCase cases[] = {
    {"rt dies", Mmi(4, 5, 6), kLanes, Bits({4}), 5},
    {"rt read later, rs dies", Mmi(4, 5, 6), kLanes, Bits({5}), 4},
    {"both read later", Mmi(4, 5, 6), kLanes, Bits({4, 5}), -1},
    {"both die: rt's goes first", Mmi(4, 5, 6), kLanes, 0, 5},
    {"rt is r0", Mmi(4, 0, 6), kLanes, Bits({4}), 0},
    {"rd = rs", Mmi(4, 5, 4), kLanes, 0, -1},
    {"rd read as well", Mmi(4, 5, 6), kLanes | ReadD, 0, -1},
  };
  std::mt19937_64 random(28);
  for (const MmiCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (int gpr = 1; gpr < 32; gpr++)
      eeCpuRegs.gpr[gpr] = u128::From64(random(), random());
    for (int gpr = 1; gpr < 32; gpr++)
      usage.gpr[gpr] = c.readLater & 1u << gpr ? EeUsage::Used | EeUsage::Xmm : 0;
    const int rs = (c.word >> 21) & 31, rt = (c.word >> 16) & 31, rd = (c.word >> 11) & 31;
    const u128 expected = AddLanes(eeCpuRegs.gpr[rs], eeCpuRegs.gpr[rt]);
    if (rd != rs && rd != rt)
    {
      eeRecConstValues[rd] = 1;
      eeRecConstMask |= 1u << rd; // the result replaces a known value
    }
    Run([&] {
      eeCpuRegs.code = c.word;
      const EeRecInfo info = recGenMmiXmm(c.usage);
      EXPECT_EQ(info & 0x1F, EeRecInfoBits::Xmm | EeRecInfoBits::HasS | EeRecInfoBits::HasT | EeRecInfoBits::HasD);
      if (c.takenFrom >= 0)
      {
        EXPECT_EQ(eeRecInfoD(info), c.takenFrom == rs ? eeRecInfoS(info) : eeRecInfoT(info));
        EXPECT_EQ(XmmOf(AllocGpr, c.takenFrom), c.takenFrom == rs && rs == rd ? eeRecInfoD(info) : -1);
      }
      else
      {
        EXPECT_EQ(eeRecInfoD(info) == eeRecInfoS(info), rd == rs);
        EXPECT_NE(eeRecInfoD(info), eeRecInfoT(info));
      }
      EXPECT_FALSE(eeRecConstMask & 1u << rd);
      EmitSimd3Reg(kPadd.d, Xmm(eeRecInfoD(info)), Xmm(eeRecInfoS(info)), Xmm(eeRecInfoT(info)));
      _endInstructionXMM();
      recFlushForCall(FlushFlags::Everything);
    });
    EXPECT_EQ(eeCpuRegs.gpr[rd], expected);
  }
}

TEST_F(EeRecXmmTemplates, MmiHiAndLo)
{
  const u128 s = eeCpuRegs.gpr[4], t = eeCpuRegs.gpr[5];
  Run([] {
    eeCpuRegs.code = Mmi(4, 5, 6);
    const EeRecInfo info = recGenMmiXmm(ReadS | ReadT | WriteLo | WriteHi);
    EXPECT_EQ(info & 0xFF, EeRecInfoBits::Xmm | EeRecInfoBits::HasS | EeRecInfoBits::HasT | EeRecInfoBits::HasLo |
                             EeRecInfoBits::HasHi);
    EmitSimdMove(kMovdqa, Xmm(eeRecInfoLo(info)), Xmm(eeRecInfoS(info)));
    EmitSimdMove(kMovdqa, Xmm(eeRecInfoHi(info)), Xmm(eeRecInfoT(info)));
    _endInstructionXMM();
    recFlushForCall(FlushFlags::Everything);
  });
  EXPECT_EQ(eeCpuRegs.lo, s);
  EXPECT_EQ(eeCpuRegs.hi, t);
}

TEST_F(EeRecXmmTemplates, FpuDestinationTakesADyingSourcesRegister)
{
  constexpr uint8_t kLater = EeUsage::Used, kDies = 0, kLast = EeUsage::Used | EeUsage::LastUse;
  constexpr EeRecUsage kAdd = WriteD | ReadS | ReadT, kAdda = WriteAcc | ReadS | ReadT,
                       kMadd = WriteD | ReadS | ReadT | ReadAcc;
  const FpuCase cases[] = {
    // ft's last use and not in a register: it is read from memory, fs gets one and fd takes it.
    {"ft's last use from memory", FpuSingle(2, 1, 3, 0), kAdd, kDies, kLast, 0, 0, false, false, 'S'},
    {"ft dies in its register", FpuSingle(2, 1, 3, 0), kAdd, kLater, kDies, 0, 0, false, false, 'T'},
    {"ft read later, fs dies", FpuSingle(2, 1, 3, 0), kAdd, kDies, kLater, 0, 0, false, false, 'S'},
    {"both read later", FpuSingle(2, 1, 3, 0), kAdd, kLater, kLater, 0, 0, false, false, 0},
    // The takeover is decided on the FPU usage bytes, whatever the GPR of the same number says.
    {"fs dies by its FPU byte though GPR fs is read later", FpuSingle(2, 1, 3, 0), kAdd, kDies, kLater, 0, kLater,
     false, false, 'S'},
    {"fs read later by its FPU byte though GPR fs dies", FpuSingle(2, 1, 3, 0), kAdd, kLater, kLater, 0, kDies,
     false, false, 0},
    {"the accumulator takes over ft", FpuSingle(2, 1, 0, 24), kAdda, kLater, kDies, 0, 0, true, false, 'T'},
    {"the accumulator read and written keeps its own", FpuSingle(2, 1, 0, 30), kAdda | ReadAcc, kDies, kDies, 0, 0,
     false, true, 'A'},
    {"fd takes over the dying accumulator", FpuSingle(2, 1, 3, 28), kMadd, kLater, kLater, kDies, 0, false, true, 'A'},
    {"fs = ft", FpuSingle(1, 1, 3, 0), kAdd, kDies, kDies, 0, 0, false, false, 'S'},
  };
  std::mt19937 random(17);
  for (const FpuCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (uint32_t& fpr : eeFpuRegs.fpr)
      fpr = static_cast<uint32_t>(random());
    eeFpuRegs.acc = static_cast<uint32_t>(random());
    const int ft = (c.word >> 16) & 31, fs = (c.word >> 11) & 31, fd = (c.word >> 6) & 31;
    usage.fpr[fs] = c.fsUsage;
    usage.fpr[ft] = fs == ft ? c.fsUsage : c.ftUsage;
    usage.fpr[32] = c.accUsage;
    usage.gpr[fs] = c.gprFsUsage;
    g_fpuUsage = c.usage;
    uint32_t expected = eeFpuRegs.fpr[fs] + eeFpuRegs.fpr[ft];
    if (c.usage & ReadAcc)
      expected += eeFpuRegs.acc;
    const uint32_t ftBefore = eeFpuRegs.fpr[ft], fsBefore = eeFpuRegs.fpr[fs];
    Run([&] {
      if (c.ftBound)
        _bindFPRtoXMMreg(ft, R);
      if (c.accBound)
        _bindFPACCtoXMMreg(R);
      _endInstructionXMM();
      const int sBefore = XmmOf(AllocFpr, fs), tBefore = XmmOf(AllocFpr, ft), accBefore = XmmOf(AllocFpAcc, 0);
      eeCpuRegs.code = c.word;
      recGenFpuXmm(FpuAdd, nullptr, c.usage);
      const int s = XmmOf(AllocFpr, fs), t = XmmOf(AllocFpr, ft);
      const int dest = c.usage & WriteAcc ? XmmOf(AllocFpAcc, 0) : XmmOf(AllocFpr, fd);
      ASSERT_GE(dest, 0);
      switch (c.takenFrom)
      {
        case 'T':
          EXPECT_EQ(t, -1);
          EXPECT_TRUE(dest == tBefore || tBefore < 0);
          break;
        case 'S':
          EXPECT_EQ(s, -1);
          EXPECT_TRUE(dest == sBefore || sBefore < 0);
          break;
        case 'A':
          EXPECT_TRUE(dest == accBefore || accBefore < 0);
          break;
        default:
          EXPECT_GE(s, 0);
          EXPECT_GE(t, 0);
          EXPECT_NE(dest, s);
          EXPECT_NE(dest, t);
          break;
      }
      _endInstructionXMM();
      recFlushForCall(FlushFlags::Everything);
    });
    if (c.usage & WriteAcc)
      EXPECT_EQ(eeFpuRegs.acc, expected);
    else
      EXPECT_EQ(eeFpuRegs.fpr[fd], expected);
    // A source whose register the destination took was written back first, unchanged.
    EXPECT_EQ(eeFpuRegs.fpr[ft], ft == fd ? eeFpuRegs.fpr[fd] : ftBefore);
    EXPECT_EQ(eeFpuRegs.fpr[fs], fs == fd ? eeFpuRegs.fpr[fd] : fsBefore);
  }
}
