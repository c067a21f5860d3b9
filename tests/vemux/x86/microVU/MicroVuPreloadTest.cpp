// Register preloading: analysis records filled by hand, the preload emitted into a function, then
// the registers the cache holds compared with the ones the walk should have loaded.
#include "MicroVuFixture.h"

#include "common/emitter/GeneratedFunction.h"
#include "vemux/x86/microVU/MicroVuCompile.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <functional>
#include <set>

namespace {

MvuVfUse Vf(uint8_t reg, bool all = true)
{
  return {reg, 1, static_cast<uint8_t>(all), static_cast<uint8_t>(all), static_cast<uint8_t>(all)};
}

class MicroVuPreloadTest : public MicroVuTest
{
protected:
  // An empty cache and empty records, the walk starting at the first pair.
  static void Fresh()
  {
    Cache().reset();
    for (MvuInstrInfo& info : Unit().compile.info)
      info = {};
    Unit().compile.curPc = 0;
  }

  static MicroVuUnit& Unit() { return mvuUnit1; }
  static MvuRegisterCache& Cache() { return *mvuUnit1.regCache; }
  static MvuInstrInfo& Info(int pair) { return mvuUnit1.compile.info[pair]; }

  static void Preload(uint32_t endCount)
  {
    FunctionWriter writer;
    writer.Write([&] { mVUPreloadRegisters(Unit(), endCount); });
  }

  static std::set<int> CachedVf()
  {
    std::set<int> regs;
    for (const MvuXmmSlot& slot : Cache().xmm)
      if (slot.vfReg >= 0)
        regs.insert(slot.vfReg);
    return regs;
  }
  static std::set<int> CachedVi()
  {
    std::set<int> regs;
    for (const MvuGprSlot& slot : Cache().gpr)
      if (slot.viReg >= 0)
        regs.insert(slot.viReg);
    return regs;
  }
};

TEST_F(MicroVuPreloadTest, WalkLoadsReadsAndPartialWritesWhileTheCacheHasRoom)
{
  struct Case
  {
    const char* what;
    std::function<void()> setUp;
    uint32_t endCount;
    std::set<int> vf;
    std::set<int> vi;
  };
  const Case cases[] = {
    {"reads and partial writes of the first pairs; full writes, VF0, VI0 and unused reads left",
     [] {
       Info(0).upper.vfRead[0] = Vf(1);
       Info(0).lower.vfRead[0] = Vf(2);
       Info(0).lower.viRead[0] = {3, 1};
       Info(0).upper.vfWrite = Vf(4);
       Info(0).lower.vfWrite = Vf(5, false);
       Info(1).upper.vfRead[1] = Vf(6);
       Info(1).lower.vfRead[1] = Vf(0);
       Info(1).lower.viRead[1] = {7, 1};
       Info(1).lower.viRead[0] = {8, 0};
       Info(1).upper.vfWrite = Vf(0, false);
       Info(2).upper.vfRead[0] = Vf(9);
     },
     4, {1, 2, 5, 6}, {3, 7}},
    {"stops at a pair that kicks",
     [] {
       Info(0).upper.vfRead[0] = Vf(1);
       Info(1).kickHere = true;
       Info(1).upper.vfRead[0] = Vf(2);
     },
     8, {1}, {}},
    {"stops after a branch pair",
     [] {
       Info(0).upper.vfRead[0] = Vf(1);
       Info(0).lower.viRead[0] = {2, 1};
       Info(0).lower.branchKind = 8;
       Info(1).upper.vfRead[0] = Vf(3);
     },
     8, {1}, {2}},
    {"at most endCount words",
     [] {
       Info(0).upper.vfRead[0] = Vf(1);
       Info(1).upper.vfRead[0] = Vf(3);
     },
     2, {1}, {}},
    {"a VF register only while four XMM slots are free",
     [] {
       for (int slot = 0; slot < 11; slot++)
         Cache().xmm[slot].needed = true;
       Info(0).upper.vfRead[0] = Vf(1);
       Info(0).lower.vfRead[0] = Vf(2);
       Info(0).lower.viRead[0] = {4, 1};
     },
     4, {1}, {4}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Fresh();
    c.setUp();
    Preload(c.endCount);
    EXPECT_EQ(CachedVf(), c.vf);
    EXPECT_EQ(CachedVi(), c.vi);
    EXPECT_EQ(Unit().compile.curPc, 0u) << "the walk leaves the compile position";
  }
}

} // namespace
