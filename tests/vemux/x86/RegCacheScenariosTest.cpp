// The register cache, one table of scenarios: hits, loads on read and none on write, write-back
// at each kind's width, eviction by age and next use, needed entries, the flush flags, r0, the
// rotation of the free-register search, the moves between the general and XMM copies of a
// GPR, and 32-bit results whose sign extension is pending. Where a scenario runs code, it runs it
// from the code area with the callee-saved registers watched.
#include "RegCacheFixture.h"

#include "common/Assertions.h"
#include "common/LogRecorder.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"

#include <cstring>
#include <string>

using namespace x86Emitter;

namespace {

alignas(16) u128 g_probe;

MemOperand Probe(int size)
{
  MemOperand mem = MakeMemAtPointer(&g_probe);
  mem.access_size = size;
  return mem;
}

constexpr int kRbx = 3, kRbp = 5, kRsi = 6, kRdi = 7, kR8 = 8, kR9 = 9, kR12 = 12;

// An XMM entry of a kind, as the allocator makes one.
int BindXmm(int kind, int index, int mode)
{
  switch (kind)
  {
    case AllocGpr:
      return _allocGPRtoXMMreg(index, mode);
    case AllocFpr:
      return _bindFPRtoXMMreg(index, mode);
    case AllocFpAcc:
      return _bindFPACCtoXMMreg(mode);
    default:
      return _bindVFtoXMMreg(index, mode);
  }
}

struct Scenario
{
  const char* what;
  std::function<void(RegCacheTest&)> run;
};

} // namespace

class RegCacheScenarios : public RegCacheTest
{
public:
  static const Scenario kScenarios[];
};

const Scenario RegCacheScenarios::kScenarios[] = {
  {"a second request for a register hits its entry and emits nothing",
   [](RegCacheTest&) {
     const int first = _obtainX86reg(AllocGpr, 5, R);
     int second = -1;
     EXPECT_TRUE(RegCacheTest::Emitted([&] { second = _obtainX86reg(AllocGpr, 5, R); }).empty());
     EXPECT_EQ(second, first);
     EXPECT_EQ(_checkX86reg(AllocGpr, 5, R), first);
     EXPECT_EQ(_checkX86reg(AllocGpr, 6, R), -1);
     const int xmm = _allocGPRtoXMMreg(7, R);
     EXPECT_TRUE(RegCacheTest::Emitted([&] { EXPECT_EQ(_allocGPRtoXMMreg(7, R), xmm); }).empty());
   }},

  {"a read loads the guest value of every kind",
   [](RegCacheTest&) {
     struct Load
     {
       bool xmm;
       int kind, index;
       u128 expected;
     };
     const Load loads[] = {
       {false, AllocGpr, 5, u128::From64(eeCpuRegs.gpr[5].Low())},
       {false, AllocGpr, 0, u128::From64(0)},
       {false, AllocGpr, 33, u128::From64(eeCpuRegs.lo.Low())},
       {false, AllocFpuControl, 31, u128::From64(eeFpuRegs.fcr[31])},
       {false, AllocVuInt, 4, u128::From64(0xBE04)}, // zero-extended from 16 bits
       {false, AllocIopGpr, 7, u128::From64(iopCpuRegs.gpr[7])},
       {false, AllocIopGpr, 0, u128::From64(0)},
       {true, AllocGpr, 5, eeCpuRegs.gpr[5]},
       {true, AllocGpr, 32, eeCpuRegs.hi},
       {true, AllocGpr, 0, u128::From64(0)},
       {true, AllocFpr, 3, u128::From64(eeFpuRegs.fpr[3])},
       {true, AllocFpAcc, 0, u128::From64(eeFpuRegs.acc)},
       {true, AllocVuFloat, 2, u128::From64(0x4000002140000020ull, 0x4000002340000022ull)},
       {true, AllocVuFloat, 32, u128::From64(0x4100000141000000ull, 0x4100000341000002ull)},
       {true, AllocVuFloat, 33, u128::From64(vuControl(vu0Regs, VuReg::I))},
     };
     for (const Load& load : loads)
     {
       SCOPED_TRACE(testing::Message() << (load.xmm ? "XMM" : "x86") << " kind " << load.kind << " index " << load.index);
       g_probe = u128::From64(~0ull, ~0ull);
       RegCacheTest::Run([&] {
         if (load.xmm)
         {
           const int xmm = BindXmm(load.kind, load.index, R);
           EmitSimdStore(kMovaps, Probe(16), Xmm(xmm));
           _dropXMMreg(xmm);
         }
         else
         {
           const int reg = _obtainX86reg(load.kind, load.index, R);
           EmitMovMemReg(Probe(8), Reg64(reg));
           _dropX86reg(reg);
         }
       });
       EXPECT_EQ(g_probe.High(), load.xmm ? load.expected.High() : ~0ull);
       EXPECT_EQ(g_probe.Low(), load.expected.Low());
     }
   }},

  {"a request that only writes loads nothing",
   [](RegCacheTest&) {
     EXPECT_TRUE(RegCacheTest::Emitted([] { _obtainX86reg(AllocGpr, 5, W); }).empty());
     EXPECT_TRUE(RegCacheTest::Emitted([] { _obtainX86reg(AllocEePcWriteback, 0, W); }).empty());
     EXPECT_TRUE(RegCacheTest::Emitted([] { _allocGPRtoXMMreg(6, W); }).empty());
     EXPECT_TRUE(RegCacheTest::Emitted([] { _bindFPRtoXMMreg(3, W); }).empty());
     EXPECT_TRUE(RegCacheTest::Emitted([] { _bindVFtoXMMreg(4, W); }).empty());
   }},

  {"a dirty entry is written back at its kind's width",
   [](RegCacheTest&) {
     struct Home
     {
       bool xmm;
       int kind, index;
       void* home;
       int width;
     };
     const Home homes[] = {
       {false, AllocGpr, 5, &eeCpuRegs.gpr[5], 8},
       {false, AllocGpr, 32, &eeCpuRegs.hi, 8},
       {false, AllocFpuControl, 30, &eeFpuRegs.fcr[30], 4},
       {false, AllocVuInt, 4, &vu0Regs.VI[4], 2},
       {false, AllocEePcWriteback, 0, &eeCpuRegs.jumpTargetScratch, 4},
       {false, AllocIopGpr, 7, &iopCpuRegs.gpr[7], 4},
       {false, AllocIopPcWriteback, 0, &iopCpuRegs.recBranchSlot, 4},
       {true, AllocGpr, 5, &eeCpuRegs.gpr[5], 16},
       {true, AllocGpr, 33, &eeCpuRegs.lo, 16},
       {true, AllocFpr, 3, &eeFpuRegs.fpr[3], 4},
       {true, AllocFpAcc, 0, &eeFpuRegs.acc, 4},
       {true, AllocVuFloat, 2, &vu0Regs.VF[2], 16},
       {true, AllocVuFloat, 32, &vu0Regs.ACC, 16},
       {true, AllocVuFloat, 33, &vuControl(vu0Regs, VuReg::I), 4},
       {true, AllocVuFloat, 0, &vu0Regs.VF[0], 0}, // VF0 never changes
     };
     for (const Home& h : homes)
     {
       SCOPED_TRACE(testing::Message() << (h.xmm ? "XMM" : "x86") << " kind " << h.kind << " index " << h.index);
       uint8_t* const bytes = static_cast<uint8_t*>(h.home);
       uint8_t saved[16];
       std::memcpy(saved, bytes, 16);
       std::memset(bytes, 0x5A, 16);
       RegCacheTest::Run([&] {
         if (h.xmm)
         {
           const int xmm = BindXmm(h.kind, h.index, W);
           EmitSimdRegReg(kPcmpeq.b, Xmm(xmm), Xmm(xmm));
           _releaseXMMreg(xmm);
         }
         else
         {
           const int reg = _obtainX86reg(h.kind, h.index, W);
           EmitMovRegImm64(Reg64(reg), -1, false);
           _releaseX86regById(reg);
         }
       });
       for (int i = 0; i < 16; i++)
         EXPECT_EQ(bytes[i], i < h.width ? 0xFF : 0x5A) << "byte " << i;
       std::memcpy(bytes, saved, 16);
       EXPECT_EQ(X86InUse() | XmmInUse(), 0u);
     }
   }},

  {"the oldest general entry goes first, but a temporary before any guest register",
   [](RegCacheTest&) {
     const int order[] = {kRbx, kRbp, kRsi, kRdi, 9, 10, 11, 12, 13, 14};
     for (int i = 0; i < 10; i++)
       EXPECT_EQ(_obtainX86reg(AllocGpr, i + 1, R), order[i]);
     _endInstructionX86();
     _obtainX86reg(AllocGpr, 1, R); // GPR 1 in RBX is young again
     _endInstructionX86();
     EXPECT_EQ(_obtainX86reg(AllocGpr, 20, R), kRbp); // GPR 2 was the oldest
     EXPECT_EQ(_checkX86reg(AllocGpr, 2, 0), -1);
     _endInstructionX86();
     _dropX86reg(kRdi);
     EXPECT_EQ(_obtainX86reg(AllocTemp, 0, 0), kRdi);
     _endInstructionX86();
     EXPECT_EQ(_getFreeX86reg(0), kRdi);
   }},

  {"a needed entry is never evicted",
   [](RegCacheTest&) {
     for (int i = 1; i <= 10; i++)
       _obtainX86reg(AllocGpr, i, R);
     _endInstructionX86();
     X86AllocTable[kRbx].needed = 1; // the oldest
     EXPECT_EQ(_getFreeX86reg(0), kRbp);
     for (int i = 1; i <= 16; i++)
       _allocGPRtoXMMreg(i, R);
     _endInstructionXMM();
     XmmAllocTable[0].needed = 1;
     EXPECT_EQ(_getFreeXMMreg(16), 1);
   }},

  {"an XMM entry read again later survives the first eviction pass",
   [](RegCacheTest& t) {
     for (int i = 1; i <= 16; i++)
       _allocGPRtoXMMreg(i, R);
     _endInstructionXMM();
     t.usage.gpr[1] = EeUsage::Used; // XMM0, the oldest, is read again later
     EXPECT_EQ(_getFreeXMMreg(16), 1);
     EXPECT_EQ(_allocGPRtoXMMreg(2, R), 1);
     _endInstructionXMM();
     for (int i = 0; i < 34; i++)
       t.usage.gpr[i] = EeUsage::Used;
     EXPECT_EQ(_getFreeXMMreg(16), 0); // all read later: the oldest after all
   }},

  {"each flush flag releases its set, and the caller-saved registers always go",
   [](RegCacheTest&) {
     struct Flush
     {
       uint32_t flags, x86Kept, xmmKept;
     };
     const Flush flushes[] = {
       {0, Bits({kRbx, kRsi, kRdi, kR12}), Bits({7, 8, 9})},
       {FlushFlags::ReleaseX86Temps, Bits({kRsi, kRdi, kR12}), Bits({7, 8, 9})},
       {FlushFlags::ReleaseX86, Bits({kRbx}), Bits({7, 8, 9})},
       {FlushFlags::ReleaseX86 | FlushFlags::ReleaseX86Temps, 0, Bits({7, 8, 9})},
       {FlushFlags::ReleaseVu0, Bits({kRbx, kRsi, kR12}), Bits({7, 9})},
       {FlushFlags::ReleaseVu0 | FlushFlags::ReleaseX86Temps, Bits({kRsi, kR12}), Bits({7, 9})},
       {FlushFlags::ReleaseXmm, Bits({kRbx, kRsi, kRdi, kR12}), 0},
       {FlushFlags::SyncX86 | FlushFlags::SyncXmm | FlushFlags::Constants, Bits({kRbx, kRsi, kRdi, kR12}), Bits({7, 8, 9})},
       {FlushFlags::Everything, 0, 0},
     };
     for (const Flush& f : flushes)
     {
       SCOPED_TRACE(testing::Message() << "flags " << std::hex << f.flags);
       _resetX86Table();
       _resetXMMTable();
       RegCacheTest::SetX86(kR9, AllocGpr, 9, R);
       RegCacheTest::SetX86(kRbx, AllocTemp, 0, 0);
       RegCacheTest::SetX86(kRsi, AllocGpr, 6, R);
       RegCacheTest::SetX86(kRdi, AllocVuInt, 7, R);
       RegCacheTest::SetX86(kR12, AllocIopGpr, 12, R);
       RegCacheTest::SetXmm(2, AllocGpr, 2, R);
       RegCacheTest::SetXmm(7, AllocGpr, 7, R);
       RegCacheTest::SetXmm(8, AllocVuFloat, 8, R);
       RegCacheTest::SetXmm(9, AllocFpr, 9, R);
       recPcFlushed = recCodeFlushed = true; // nothing to store: every entry is clean
       EXPECT_TRUE(RegCacheTest::Emitted([&] { recFlushForCall(f.flags); }).empty());
       EXPECT_EQ(RegCacheTest::X86InUse(), f.x86Kept);
       EXPECT_EQ(RegCacheTest::XmmInUse(), f.xmmKept);
     }
   }},

  {"the sync flags write dirty entries back and keep them clean",
   [](RegCacheTest&) {
     RegCacheTest::Run([] {
       const int reg = _obtainX86reg(AllocGpr, 6, W | AllocMode::CalleeSaved);
       EmitMovRegImm64(Reg64(reg), 0x0123456789ABCDEFll, false);
       const int xmm = _allocGPRtoXMMreg(7, W);
       EmitSimdRegReg(kPcmpeq.b, Xmm(xmm), Xmm(xmm));
       _takeTempXMMreg();
       _takeTempXMMreg();
       _takeTempXMMreg();
       _takeTempXMMreg();
       _takeTempXMMreg();
       const int kept = _allocGPRtoXMMreg(8, W); // XMM6, which a call keeps
       EXPECT_EQ(kept, 6);
       EmitSimdRegReg(kPxor, Xmm(kept), Xmm(kept));
       _endInstructionX86();
       _endInstructionXMM();
       recFlushForCall(FlushFlags::SyncX86 | FlushFlags::SyncXmm);
       EXPECT_EQ(X86AllocTable[reg].mode, R);
       EXPECT_EQ(XmmAllocTable[kept].mode, R);
       EXPECT_FALSE(XmmAllocTable[xmm].inUse); // XMM0 does not survive a call
       _dropX86reg(reg);
       _dropXMMreg(kept);
     });
     EXPECT_EQ(eeCpuRegs.gpr[6].Low(), 0x0123456789ABCDEFull);
     EXPECT_EQ(eeCpuRegs.gpr[7], u128::From64(~0ull, ~0ull));
     EXPECT_EQ(eeCpuRegs.gpr[8], u128::From64(0, 0));
   }},

  {"the PC and the instruction word are stored once per instruction",
   [](RegCacheTest&) {
     recCompilePc = 0x00123458;
     eeCpuRegs.code = 0x24420001;
     RegCacheTest::Run([] {
       recFlushForCall(FlushFlags::StorePc | FlushFlags::StoreCode);
       EXPECT_TRUE(RegCacheTest::Emitted([] { recFlushForCall(FlushFlags::StorePc | FlushFlags::StoreCode); }).empty());
     });
     eeCpuRegs.code = 0;
     EXPECT_EQ(eeCpuRegs.pc, 0x00123458u);
   }},

  {"pending constants are stored, zeros and all-ones through one load of RAX, by moves alone (the flags kept)",
   [](RegCacheTest&) {
     const int zeros[] = {3, 9, 17};
     for (int gpr : zeros)
       eeRecConstValues[gpr] = 0;
     eeRecConstValues[4] = 0x7FFF0000FFFF0000ull;
     eeRecConstMask = Bits({0, 3, 4, 9, 17});
     eeRecConstFlushed = 1;
     const std::vector<uint8_t> expected = RegCacheTest::Emitted([&] {
       EmitMovRegImm(EAX, 0, true);
       for (int gpr : zeros)
       {
         MemOperand mem = MakeMemAtPointer(&eeCpuRegs.gpr[gpr]);
         mem.access_size = 8;
         EmitMovMemReg(mem, RAX);
       }
       EmitStoreImm64(&eeCpuRegs.gpr[4], RAX, 0x7FFF0000FFFF0000ll);
     });
     EXPECT_EQ(RegCacheTest::Emitted([] { recFlushConstGPRs(true); }), expected);
     EXPECT_EQ(eeRecConstMask, 1u);
     EXPECT_EQ(eeRecConstFlushed, Bits({0, 3, 4, 9, 17}));

     eeRecConstValues[5] = eeRecConstValues[6] = ~0ull;
     eeRecConstValues[7] = 42;
     eeRecConstMask = Bits({0, 5, 6, 7});
     eeRecConstFlushed = 1;
     RegCacheTest::Run([] { recFlushForCall(FlushFlags::Constants); });
     EXPECT_EQ(eeCpuRegs.gpr[5].Low(), ~0ull);
     EXPECT_EQ(eeCpuRegs.gpr[6].Low(), ~0ull);
     EXPECT_EQ(eeCpuRegs.gpr[7].Low(), 42u);
     EXPECT_EQ(eeCpuRegs.gpr[7].High(), 0xA0A0A0A000000007ull); // the upper half stays
   }},

  {"r0 is never written back",
   [](RegCacheTest&) {
     LogRecorder log(4);
     eeRecConstFlushed = 0;
     EXPECT_TRUE(RegCacheTest::Emitted([] { recFlushConstGPR(0); }).empty());
     EXPECT_EQ(eeRecConstFlushed & 1, 1u);
     eeRecConstFlushed = 0;
     EXPECT_TRUE(RegCacheTest::Emitted([] { recFlushConstGPRs(true); }).empty());
     EXPECT_EQ(eeRecConstMask & 1, 1u); // r0 stays known
     RegCacheTest::SetX86(kRsi, AllocGpr, 0, W);
     RegCacheTest::SetXmm(3, AllocGpr, 0, W);
     EXPECT_TRUE(RegCacheTest::Emitted([] {
                   _releaseX86regById(kRsi);
                   _releaseXMMreg(3);
                 }).empty());
     EXPECT_NE(log.Text().find("Flushing r0!"), std::string::npos);
   }},

  {"the free search goes round the registers",
   [](RegCacheTest&) {
     const int order[] = {kRbx, kRbp, kRsi, kRdi, 9, 10, 11, 12, 13, 14};
     for (int reg : order)
       EXPECT_EQ(_obtainX86reg(AllocTemp, 0, 0), reg);
     _dropX86reg(12);
     _dropX86reg(kRsi);
     EXPECT_EQ(_getFreeX86reg(0), kRsi); // from the start again after R14
     X86AllocTable[kRsi].inUse = 1;
     _dropX86reg(kRbx);
     EXPECT_EQ(_getFreeX86reg(0), 12); // onward from RSI
   }},

  {"which general registers may be handed out",
   [](RegCacheTest&) {
     auto& recompiler = g_emulator_config.Cpu.Recompiler;
     auto allocatable = [] {
       uint32_t mask = 0;
       for (int reg = 0; reg < 16; reg++)
         mask |= _isX86regAllocatable(reg) ? 1u << reg : 0;
       return mask;
     };
     // R15 holds the EE's cycle count, less the next event's.
     const uint32_t always = Bits({kRsi, kRdi, 9, 10, 11, 12, 13, 14});
     EXPECT_EQ(allocatable(), always | Bits({kRbx, kRbp}));
     recompiler.EnableFastmem = true; // RBP holds the fast-memory base, R8 is free
     EXPECT_EQ(allocatable(), always | Bits({kRbx, kR8}));
     recompiler.EnableEE = false;
     EXPECT_EQ(allocatable(), always | Bits({kRbx, kRbp}));
     SetCodeBase(&eeCpuRegs);
     EXPECT_EQ(allocatable(), always | Bits({kRbp}));
     SetCodeBase(nullptr);
     recompiler.EnableEE = true;
     recompiler.EnableFastmem = false;
     // Callee-saved requests never get a register a call destroys.
     for (int i = 1; i <= 7; i++)
       EXPECT_FALSE(Bits({0, 1, 2, 8, 9, 10, 11}) & 1u << _obtainX86reg(AllocGpr, i, R | AllocMode::CalleeSaved));
   }},

  {"the VU recompiler's reserved registers are avoided in its context",
   [](RegCacheTest&) {
     struct Reserving : MicroVuLinks
     {
       bool IsReservedGpr(int reg) override { return reg == kRbx || reg == kRbp; }
       void ForgetGpr(int reg) override { forgotten.push_back(reg); }
       void ForgetXmm(int xmm) override { forgotten.push_back(100 + xmm); }
       std::vector<int> forgotten;
     } links;
     MicroVu::SetLinks(&links);
     const int vi = _obtainX86reg(AllocVuInt, 3, R | AllocMode::VuContext);
     EXPECT_EQ(vi, kRsi);
     const int vf = _bindVFtoXMMreg(5, R);
     _dropX86reg(vi);
     _releaseXMMreg(vf);
     EXPECT_EQ(links.forgotten, (std::vector<int>{kRsi, 100 + vf}));
   }},

  {"a GPR written through a general register loses its XMM copy and its constant",
   [](RegCacheTest&) {
     RegCacheTest::Run([] {
       const int xmm = _allocGPRtoXMMreg(5, W);
       EmitSimdRegReg(kPcmpeq.b, Xmm(xmm), Xmm(xmm));
       eeRecConstMask |= 1u << 5;
       const int reg = _obtainX86reg(AllocGpr, 5, W);
       EXPECT_FALSE(XmmAllocTable[xmm].inUse);
       EXPECT_FALSE(eeRecConstMask & 1u << 5);
       EmitMovRegImm64(Reg64(reg), 7, false);
       _releaseX86regById(reg);
     });
     EXPECT_EQ(eeCpuRegs.gpr[5], u128::From64(7, ~0ull));
   }},

  {"an XMM copy takes the newer lower half of a dirty general copy",
   [](RegCacheTest&) {
     const uint64_t high = eeCpuRegs.gpr[5].High();
     RegCacheTest::Run([] {
       const int reg = _obtainX86reg(AllocGpr, 5, W);
       EmitMovRegImm64(Reg64(reg), 0x1122334455667788ll, false);
       _endInstructionX86();
       const int xmm = _allocGPRtoXMMreg(5, R);
       EXPECT_FALSE(X86AllocTable[reg].inUse);
       EXPECT_TRUE(XmmAllocTable[xmm].mode & W);
       _releaseXMMreg(xmm);
     });
     EXPECT_EQ(eeCpuRegs.gpr[5], u128::From64(0x1122334455667788ull, high));
   }},

  {"a known constant loaded into a register is flushed through it",
   [](RegCacheTest&) {
     eeRecConstValues[5] = 0x123456789ull;
     eeRecConstValues[6] = 0xFFFFFFFF80000000ull;
     eeRecConstMask = Bits({0, 5, 6});
     eeRecConstFlushed = 1;
     const uint64_t high = eeCpuRegs.gpr[6].High();
     RegCacheTest::Run([] {
       const int reg = _obtainX86reg(AllocGpr, 5, R);
       EXPECT_EQ(X86AllocTable[reg].mode, R | W);
       EXPECT_EQ(eeRecConstFlushed, Bits({0, 5}));
       const int xmm = _allocGPRtoXMMreg(6, R);
       EXPECT_TRUE(XmmAllocTable[xmm].mode & W);
       recFlushEverything();
       _dropX86reg(reg);
       _dropXMMreg(xmm);
     });
     EXPECT_EQ(eeCpuRegs.gpr[5].Low(), 0x123456789ull);
     EXPECT_EQ(eeCpuRegs.gpr[6], u128::From64(0xFFFFFFFF80000000ull, high));
     EXPECT_EQ(eeRecConstMask, Bits({0, 5, 6})); // still known
   }},

  {"VF registers never take XMM15, and mode 0 always takes a new register",
   [](RegCacheTest&) {
     for (int vf = 1; vf <= 15; vf++)
       EXPECT_EQ(_bindVFtoXMMreg(vf, R), vf - 1);
     _endInstructionXMM();
     EXPECT_NE(_bindVFtoXMMreg(16, R), 15);
     _endInstructionXMM();
     const int first = _bindVFtoXMMreg(3, 0);
     EXPECT_NE(_bindVFtoXMMreg(3, 0), first);
   }},

  {"the GPR transfers take the newest copy",
   [](RegCacheTest& t) {
     eeRecConstValues[9] = 0xFFFFFFFF87654321ull;
     eeRecConstMask = Bits({0, 9});
     t.usage.gpr[11] = EeUsage::Used | EeUsage::Xmm; // read later by 128-bit operations
     RegCacheTest::Run([] {
       const int reg = _obtainX86reg(AllocGpr, 5, W);
       EmitMovRegImm64(Reg64(reg), 0x5555666677778888ll, false);
       const int xmm = _allocGPRtoXMMreg(6, W);
       EmitSimdRegReg(kPcmpeq.b, Xmm(xmm), Xmm(xmm));
       _endInstructionX86();
       _endInstructionXMM();
       recLoadGPRToHost64(RCX, 5, false);
       EmitMovMemReg(Probe(8), RCX);
       recStoreGPRLowToMem(&g_probe.u32[2], 6);
       recLoadGPRToHost(RDX, 9, false);
       MemOperand high = MakeMemAtPointer(&g_probe.u32[3]);
       high.access_size = 4;
       EmitMovMemReg(high, EDX);
       recLoadGPRToHost(RAX, 11, true); // makes an XMM copy
       EXPECT_GE(_checkXMMreg(AllocGpr, 11, 0), 0);
       recFlushForCall(FlushFlags::Everything);
     });
     EXPECT_EQ(g_probe, u128::From64(0x5555666677778888ull, 0x87654321FFFFFFFFull));
     EXPECT_EQ(eeCpuRegs.gpr[6], u128::From64(~0ull, ~0ull));
   }},

  {"a pending sign extension outlives low-word reads; a whole read, a sync or a release completes it",
   [](RegCacheTest&) {
     RegCacheTest::Run([] {
       // 32-bit results with bit 31 set; the 32-bit moves leave the upper halves zero.
       const int held = _obtainX86reg(AllocGpr, 5, W);
       const int synced = _obtainX86reg(AllocGpr, 6, W);
       const int released = _obtainX86reg(AllocGpr, 7, W);
       for (const int reg : {held, synced, released})
       {
         EmitMovRegImm(RegOperand{4, reg}, static_cast<int32_t>(0x80000000u + static_cast<uint32_t>(reg)), false);
         _setSext32PendingX86reg(reg);
       }
       _endInstructionX86();
       EXPECT_TRUE(RegCacheTest::Emitted([] { _checkX86reg(AllocGpr, 5, R | AllocMode::Low32); }).empty());
       recStoreGPRLowToMem(&g_probe.u32[2], 5);
       EXPECT_TRUE(_isSext32PendingX86reg(held));
       EXPECT_EQ(_checkX86reg(AllocGpr, 5, R), held);
       EXPECT_FALSE(_isSext32PendingX86reg(held));
       EmitMovMemReg(Probe(8), Reg64(held));
       _evictGPRfromX86(6, EvictAction::Sync);
       EXPECT_FALSE(_isSext32PendingX86reg(synced));
       _releaseX86regById(released);
       recFlushForCall(FlushFlags::Everything);
     });
     EXPECT_EQ(g_probe.u64[0], 0xFFFFFFFF80000000ull + kRbx);
     EXPECT_EQ(g_probe.u32[2], 0x80000000u + kRbx);
     EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0xFFFFFFFF80000000ull + kRbx);
     EXPECT_EQ(eeCpuRegs.gpr[6].u64[0], 0xFFFFFFFF80000000ull + kRbp);
     EXPECT_EQ(eeCpuRegs.gpr[7].u64[0], 0xFFFFFFFF80000000ull + kRsi);
   }},
};

TEST_F(RegCacheScenarios, Table)
{
  for (const Scenario& s : kScenarios)
  {
    SCOPED_TRACE(s.what);
    TearDown();
    SetUp();
    s.run(*this);
  }
}

namespace {

AssertionChoice IgnoreReport(const char*)
{
  return AssertionChoice::Ignore;
}

} // namespace

// An allocation that finds no register reports the failure and stops, even when the report is
// ignored: no code may name register -1.
TEST_F(RegCacheScenarios, AllocationFailureStops)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
    {
      SetAssertionPolicy(IgnoreReport);
      for (int i = 1; i <= 12; i++)
        _obtainX86reg(AllocGpr, i, R);
    },
    "x86 register allocation error");
  EXPECT_DEATH(
    {
      SetAssertionPolicy(IgnoreReport);
      for (int i = 1; i <= 17; i++)
        _allocGPRtoXMMreg(i, R);
    },
    "XMM Reg Allocation Error");
  EXPECT_DEATH(
    {
      SetAssertionPolicy(IgnoreReport);
      _getFreeXMMreg(0);
    },
    "XMM Reg Allocation Error");
}
