// The register cache: scripted and seeded sequences of acquisitions, writes and reads are emitted
// into one function, run against VU1's register file, and the written-back registers compared with
// a model of the lanes each step wrote.
#include "MicroVuFixture.h"

#include "common/emitter/GeneratedFunction.h"
#include "vemux/x86/AllocKind.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <array>
#include <random>

using namespace x86Emitter;

namespace {

using Lanes = std::array<uint32_t, 4>;

constexpr uint32_t kOneBits = 0x3F800000;

struct Step
{
  enum Kind
  {
    WriteVf,
    ReadVf,
    WriteVi,
    ReadVi,
  } kind;
  int load = -1;
  int write = -1;
  int mask = 15;
  bool clone = false;
  bool backup = false;
};

// What the register file must hold after the steps.
struct Model
{
  std::array<Lanes, 33> vf{}; // VF0-VF31, ACC
  uint32_t i = 0;
  std::array<uint16_t, 16> vi{};
  uint32_t backup = 0;

  Lanes Read(int reg) const
  {
    if (reg == 0)
      return {0, 0, 0, kOneBits};
    if (reg == kMvuVfI)
      return {i, i, i, i};
    return vf[reg];
  }
};

// Values the generated code reads or writes by absolute address, kept in static storage, which the
// code reaches wherever the heap lies.
class LanePool
{
public:
  explicit LanePool(std::array<Lanes, 256>& storage) : m_storage(storage) {}
  void push_back(const Lanes& value) { m_storage.at(m_size++) = value; }
  void emplace_back() { push_back({}); }
  Lanes& back() { return m_storage[m_size - 1]; }
  const Lanes* begin() const { return m_storage.data(); }
  const Lanes* end() const { return m_storage.data() + m_size; }

private:
  std::array<Lanes, 256>& m_storage;
  size_t m_size = 0;
};

class MicroVuRegCacheTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    std::mt19937 random(11);
    for (int r = 1; r < 32; r++)
      for (int lane = 0; lane < 4; lane++)
        m_model.vf[r][lane] = Regs(1).VF[r].lane[lane] = random();
    for (int lane = 0; lane < 4; lane++)
      m_model.vf[32][lane] = Regs(1).ACC.lane[lane] = random();
    m_model.i = vuControl(Regs(1), VuReg::I) = random();
    for (int r = 1; r < 16; r++)
      vuSetIntRegister(Regs(1), r, m_model.vi[r] = static_cast<uint16_t>(random()));
    mvuUnit1.viBackupValue = 0;
    m_value = 0x1000;
  }

  MvuRegisterCache& Cache() { return *mvuUnit1.regCache; }

  // Emits the steps into one function, runs it, and compares the register file and every read with
  // the model.
  void RunSteps(const std::vector<Step>& steps, const char* what)
  {
    LanePool constants(s_constants);
    LanePool reads(s_reads);
    std::vector<Lanes> expected_reads;
    std::vector<bool> vi_read;
    FunctionWriter writer;
    const void* function = writer.Write(
      [&] {
        Cache().reset();
        for (const Step& step : steps)
          Emit(step, constants, reads, expected_reads, vi_read);
        FlushCache();
      },
      FrameShape{.save_base_pointer = true});
    reinterpret_cast<void(VEMUX_JIT_CALL*)()>(const_cast<void*>(function))();

    for (int r = 1; r < 32; r++)
      EXPECT_EQ(Lanes(std::to_array(Regs(1).VF[r].lane)), m_model.vf[r]) << what << ": VF" << r;
    EXPECT_EQ(Lanes(std::to_array(Regs(1).ACC.lane)), m_model.vf[32]) << what << ": ACC";
    EXPECT_EQ(vuControl(Regs(1), VuReg::I), m_model.i) << what << ": I";
    for (int r = 1; r < 16; r++)
      EXPECT_EQ(vuIntRegister(Regs(1), r), m_model.vi[r]) << what << ": VI" << r;
    EXPECT_EQ(Lanes(std::to_array(Regs(1).VF[0].lane)), (Lanes{0, 0, 0, kOneBits})) << what << ": VF0";
    EXPECT_EQ(mvuUnit1.viBackupValue, m_model.backup) << what << ": VI backup";
    size_t k = 0;
    for (const Lanes& read : reads)
    {
      if (vi_read[k])
        EXPECT_EQ(read[0] & 0xFFFF, expected_reads[k][0]) << what << ": read " << k;
      else
        EXPECT_EQ(read, expected_reads[k]) << what << ": read " << k;
      k++;
    }
  }

  void Emit(const Step& step, LanePool& constants, LanePool& reads, std::vector<Lanes>& expected,
            std::vector<bool>& vi_read)
  {
    auto mem = [](const void* address) {
      MemOperand m = MakeMemAtPointer(address);
      m.access_size = 16;
      return m;
    };
    switch (step.kind)
    {
      case Step::WriteVf:
      {
        RegOperand source{16, -1};
        if (step.clone && step.load >= 0)
          source = Cache().acquireXmm(step.load, -1, 0, false);
        const RegOperand reg = Cache().acquireXmm(step.load, step.write, step.mask, step.clone);
        Lanes value;
        for (uint32_t& lane : value)
          lane = m_value++;
        Lanes placed = value;
        const int single = step.mask == 8 ? 0 : step.mask == 4 ? 1 : step.mask == 2 ? 2 : step.mask == 1 ? 3 : -1;
        // A single lane sits in element 0 alone; the other elements hold what no lane may receive.
        if (single >= 0)
          placed = {value[single], 0xDEAD0001, 0xDEAD0002, 0xDEAD0003};
        constants.push_back(placed);
        EmitSimdLoad(kMovapsMovups, reg, mem(&constants.back()));
        Cache().clearNeeded(reg);
        if (!IsEmpty(source))
          Cache().clearNeeded(source);
        if (step.write > 0)
        {
          for (int lane = 0; lane < 4; lane++)
            if ((step.mask >> (3 - lane)) & 1)
              m_model.vf[step.write][lane] = value[lane];
        }
        break;
      }
      case Step::ReadVf:
      {
        const RegOperand reg = Cache().acquireXmm(step.load, -1, 0, false);
        reads.emplace_back();
        EmitSimdStore(kMovapsMovups, mem(&reads.back()), reg);
        expected.push_back(m_model.Read(step.load));
        vi_read.push_back(false);
        Cache().clearNeeded(reg);
        break;
      }
      case Step::WriteVi:
      {
        const RegOperand reg = Cache().acquireGpr(step.load, step.write, step.backup, true);
        if (step.backup && step.write > 0)
          m_model.backup = m_model.vi[step.write];
        if (step.write > 0)
        {
          const uint16_t value = static_cast<uint16_t>(m_value++);
          EmitMovRegImm(reg, value, false);
          m_model.vi[step.write] = value;
        }
        Cache().releaseGpr(reg);
        break;
      }
      case Step::ReadVi:
      {
        const RegOperand reg = Cache().acquireGpr(step.load, -1, false, true);
        reads.emplace_back();
        MemOperand out = MakeMemAtPointer(&reads.back());
        out.access_size = 4;
        EmitMovMemReg(out, reg);
        expected.push_back({step.load == 0 ? 0u : m_model.vi[step.load], 0, 0, 0});
        vi_read.push_back(true);
        Cache().releaseGpr(reg);
        break;
      }
    }
  }

  // The block end's flush: every XMM slot written back, every dirty VI stored.
  void FlushCache()
  {
    for (int i = 0; i < 15; i++)
      Cache().writeBackReg(RegOperand{16, i}, true);
    for (int i = 0; i < 16; i++)
    {
      const MvuGprSlot& slot = Cache().gpr[i];
      if (!slot.dirty || slot.viReg <= 0 || slot.viReg > 15)
        continue;
      MemOperand home = MakeMemAtPointer(&Regs(1).VI[slot.viReg]);
      home.access_size = 2;
      EmitMovMemReg(home, RegOperand{2, i});
    }
  }

  Model m_model;
  uint32_t m_value = 0;
  alignas(16) static inline std::array<Lanes, 256> s_constants{};
  alignas(16) static inline std::array<Lanes, 256> s_reads{};
};

TEST_F(MicroVuRegCacheTest, ScriptedSequences)
{
  struct Script
  {
    const char* what;
    std::vector<Step> steps;
  };
  const Script scripts[] = {
    {"VF0 without w is zeroed, with w loaded",
     {{Step::WriteVf, 0, 5, 14}, {Step::WriteVf, 0, 6, 1}, {Step::ReadVf, 5}, {Step::ReadVf, 0}}},
    {"single lanes in lane-x form",
     {{Step::WriteVf, 3, 3, 4}, {Step::WriteVf, 32, 32, 1}, {Step::WriteVf, 7, 8, 2}, {Step::ReadVf, 3},
      {Step::ReadVf, 32}}},
    {"I is broadcast", {{Step::ReadVf, kMvuVfI}, {Step::WriteVf, kMvuVfI, 9, 6}, {Step::WriteVf, kMvuVfI, 10, 8}}},
    {"partial writes merge into the full copy",
     {{Step::ReadVf, 4}, {Step::WriteVf, 4, 4, 15}, {Step::WriteVf, 4, 4, 5, true}, {Step::WriteVf, 4, 4, 8, true},
      {Step::ReadVf, 4}}},
    {"clone keeps the source", {{Step::ReadVf, 2}, {Step::WriteVf, 2, 3, 15, true}, {Step::ReadVf, 2}}},
    {"written VF0 is dropped", {{Step::WriteVf, 1, 0, 15}, {Step::ReadVf, 0}}},
    {"VI writes, reads and backups",
     {{Step::WriteVi, -1, 3, 15, false, true}, {Step::ReadVi, 3}, {Step::WriteVi, 3, 4, 15, false, true},
      {Step::WriteVi, 4, 4, 15, false, true}, {Step::WriteVi, 5, 0}, {Step::ReadVi, 0}, {Step::ReadVi, 4}}},
  };
  for (const Script& script : scripts)
  {
    SetUp();
    RunSteps(script.steps, script.what);
    TearDown();
  }
}

TEST_F(MicroVuRegCacheTest, EvictionTakesTheOldestUnpinnedSlot)
{
  FunctionWriter writer;
  MvuRegisterCache& cache = Cache();
  cache.reset();
  // Fifteen reads fill every slot in order; the sixteenth replaces the oldest, slot 0.
  for (int vf = 1; vf <= 15; vf++)
    cache.clearNeeded(cache.acquireXmm(vf, -1, 0, false));
  EXPECT_EQ(cache.xmm[0].vfReg, 1);
  EXPECT_EQ(cache.acquireXmm(16, -1, 0, false).id, 0);
  cache.clearNeeded(RegOperand{16, 0});
  // Equal ages: the higher-numbered slot.
  cache.xmm[3].age = cache.xmm[9].age = -5;
  EXPECT_EQ(cache.oldestFreeXmm(0), 9);
  cache.xmm[9].needed = true;
  EXPECT_EQ(cache.oldestFreeXmm(0), 3);
  // General registers: the fixed temporaries, ESP and the status registers are never handed out.
  cache.reset();
  for (int i = 0; i < 16; i++)
  {
    const RegOperand reg = cache.acquireGpr(-1, -1, false, false);
    EXPECT_NE(reg.id, 0);
    EXPECT_NE(reg.id, 1);
    EXPECT_NE(reg.id, 4);
    EXPECT_LT(reg.id, 12);
    cache.releaseGpr(reg);
  }
  // A VI overwritten while pinned keeps its pin and forgets the VI register.
  cache.reset();
  const RegOperand pinned = cache.acquireGpr(6, -1, false, true);
  bool backup = false;
  cache.dropViMapping(6, backup);
  EXPECT_TRUE(cache.gpr[pinned.id].needed);
  EXPECT_EQ(cache.gpr[pinned.id].viReg, -1);
  cache.reset();
}

// Random sequences over a few registers, so that copies are reused, merged and evicted.
TEST_F(MicroVuRegCacheTest, SeededSequencesEqualTheModel)
{
  for (uint32_t seed = 1; seed <= 40; seed++)
  {
    SetUp();
    std::mt19937 random(seed);
    std::vector<Step> steps;
    const int vf_regs[] = {0, 1, 2, 3, 4, 5, 32};
    for (int n = 0; n < 60; n++)
    {
      Step step{};
      const int pick = static_cast<int>(random() % 10);
      if (pick < 5)
      {
        step.kind = Step::WriteVf;
        step.load = random() % 5 == 0 ? -1 : vf_regs[random() % 7];
        step.write = vf_regs[random() % 7];
        step.mask = static_cast<int>(random() % 15 + 1);
        step.clone = random() % 2;
      }
      else if (pick < 7)
      {
        step.kind = Step::ReadVf;
        step.load = random() % 8 == 0 ? kMvuVfI : vf_regs[random() % 7];
        if (random() % 6 == 0)
          step.load = static_cast<int>(6 + random() % 26);
      }
      else if (pick < 9)
      {
        step.kind = Step::WriteVi;
        step.load = static_cast<int>(random() % 6) - 1;
        step.write = static_cast<int>(random() % 5);
        step.backup = random() % 2;
      }
      else
      {
        step.kind = Step::ReadVi;
        step.load = static_cast<int>(random() % 5);
      }
      steps.push_back(step);
    }
    RunSteps(steps, ("seed " + std::to_string(seed)).c_str());
    TearDown();
    if (HasFailure())
      break;
  }
}

using MicroVuRegCacheDeathTest = MicroVuRegCacheTest;

TEST_F(MicroVuRegCacheDeathTest, PinningEverySlotStopsCodeGeneration)
{
  EXPECT_DEATH(
    {
      FunctionWriter writer;
      Cache().reset();
      for (int i = 0; i < 16; i++)
        Cache().acquireScratchXmm();
    },
    "every XMM register is pinned");
  EXPECT_DEATH(
    {
      FunctionWriter writer;
      Cache().reset();
      for (int i = 0; i < 16; i++)
        Cache().acquireGpr(-1, -1, false, false);
    },
    "every general register is pinned");
}

// In COP2 mode the cache adopts the VF and VI registers the EE allocator holds, shows the EE
// allocator its pins and guest registers, and forgets a register the allocator takes back.
TEST(MicroVuRegCacheCop2Mode, SharesTheEeAllocatorsRegisters)
{
  _resetXMMTable();
  _resetX86Table();
  XmmAllocTable[3] = {1, 5, AllocVuFloat, AllocMode::Read | AllocMode::Write, 1, 0};
  XmmAllocTable[4] = {1, 9, AllocGpr, AllocMode::Read, 0, 0};
  X86AllocTable[6] = {1, 3, AllocMode::Read, 1, AllocVuInt, 0};
  MvuRegisterCache cache(0);
  cache.reset(true);
  EXPECT_EQ(cache.xmm[3].vfReg, 5);
  EXPECT_EQ(cache.xmm[3].writeMask, 15);
  EXPECT_EQ(cache.xmm[4].vfReg, -1);
  EXPECT_EQ(cache.gpr[6].viReg, 3);
  EXPECT_FALSE(cache.gpr[6].dirty);
  EXPECT_FALSE(XmmAllocTable[3].needed);
  EXPECT_FALSE(X86AllocTable[6].needed);

  // A pinned scratch slot and a dirty VI are mirrored; the EE's GPR entry stays as it was.
  cache.xmm[7] = {-1, 0, 1, true, false};
  cache.gpr[6].dirty = true;
  cache.mirrorSlots();
  EXPECT_TRUE(XmmAllocTable[7].inUse);
  EXPECT_EQ(XmmAllocTable[7].kind, AllocVuFloat);
  EXPECT_TRUE(XmmAllocTable[7].needed);
  EXPECT_EQ(X86AllocTable[6].mode, AllocMode::Read | AllocMode::Write);
  EXPECT_EQ(XmmAllocTable[4].kind, AllocGpr);
  EXPECT_EQ(XmmAllocTable[4].reg, 9);

  // A slot freed by the cache drops its entry at the next mirror.
  cache.freeXmm(7);
  cache.mirrorSlots();
  EXPECT_FALSE(XmmAllocTable[7].inUse);

  // The allocator takes registers back.
  cache.forgetXmm(3);
  EXPECT_EQ(cache.xmm[3].vfReg, -1);
  EXPECT_FALSE(XmmAllocTable[3].inUse);
  cache.forgetGpr(6);
  EXPECT_EQ(cache.gpr[6].viReg, -1);
  EXPECT_FALSE(X86AllocTable[6].inUse);

  // Outside COP2 mode the cache forgets nothing for the allocator.
  cache.reset(false);
  XmmAllocTable[2] = {1, 8, AllocVuFloat, AllocMode::Read, 0, 0};
  cache.xmm[2] = {8, 0, 1, false, false};
  cache.forgetXmm(2);
  EXPECT_EQ(cache.xmm[2].vfReg, 8);
  EXPECT_TRUE(XmmAllocTable[2].inUse);
  _resetXMMTable();
  _resetX86Table();
}

} // namespace
