// The register cache's flushes: slots filled by hand, the flush emitted into a function and run
// against VU1's register file, then memory and the slots compared.
#include "MicroVuFixture.h"

#include "common/emitter/GeneratedFunction.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <array>
#include <functional>

using namespace x86Emitter;

namespace {

using Lanes = std::array<uint32_t, 4>;

class MicroVuFlushTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    for (int r = 1; r < 32; r++)
      for (int lane = 0; lane < 4; lane++)
        Regs(1).VF[r].lane[lane] = 0x1000u * r + lane;
    for (int r = 1; r < 16; r++)
      vuSetIntRegister(Regs(1), r, 0);
    vuControl(Regs(1), VuReg::I) = 0x11111111;
    Cache().reset();
    m_values = {};
  }

  static MvuRegisterCache& Cache() { return *mvuUnit1.regCache; }

  // Puts VF `vf` into XMM `slot` with `value`, written lanes `mask`.
  void HoldVf(int slot, int vf, int mask, bool pinned)
  {
    Cache().xmm[slot] = {vf, mask, 1, pinned, false};
    m_values[slot] = {0xA000u + static_cast<uint32_t>(slot), 0xB000, 0xC000, 0xD000};
    m_loads.push_back(slot);
  }

  void HoldVi(int slot, int vi, uint16_t value, bool pinned)
  {
    Cache().gpr[slot].viReg = vi;
    Cache().gpr[slot].dirty = true;
    Cache().gpr[slot].needed = pinned;
    m_vi[slot] = value;
    m_viLoads.push_back(slot);
  }

  // Emits the loads of the held values, then `flush`, and runs the function.
  void Run(const std::function<void()>& flush)
  {
    FunctionWriter writer;
    const void* function = writer.Write(
      [&] {
        for (const int slot : m_loads)
        {
          MemOperand source = MakeMemAtPointer(&m_values[slot]);
          source.access_size = 16;
          EmitSimdLoad(kMovapsMovups, RegOperand{16, slot}, source);
        }
        for (const int slot : m_viLoads)
          EmitMovRegImm(RegOperand{4, slot}, m_vi[slot], false);
        flush();
      },
      FrameShape{.save_base_pointer = true});
    reinterpret_cast<void(VEMUX_JIT_CALL*)()>(const_cast<void*>(function))();
  }

  static Lanes Vf(int r) { return std::to_array(Regs(1).VF[r].lane); }
  static Lanes Original(int r) { return {0x1000u * r, 0x1000u * r + 1, 0x1000u * r + 2, 0x1000u * r + 3}; }

  // Static storage, which the generated code reaches by absolute address wherever the heap lies.
  alignas(16) static inline std::array<Lanes, 16> m_values{};
  std::array<uint32_t, 16> m_vi{};
  std::vector<int> m_loads;
  std::vector<int> m_viLoads;
};

TEST_F(MicroVuFlushTest, FlushAllKeepsFullCopiesWithoutForget)
{
  HoldVf(1, 5, 15, false);
  HoldVf(2, 6, 8, true);
  HoldVi(2, 3, 0x1234, false);
  Run([] { mVUFlushAll(Cache(), false); });
  EXPECT_EQ(Vf(5), (Lanes{0xA001, 0xB000, 0xC000, 0xD000}));
  EXPECT_EQ(Vf(6), (Lanes{0xA002, 0x6001, 0x6002, 0x6003})) << "only lane x of a partial write";
  EXPECT_EQ(vuIntRegister(Regs(1), 3), 0x1234);
  EXPECT_EQ(Cache().xmm[1].vfReg, 5) << "a full write stays as a clean copy";
  EXPECT_EQ(Cache().xmm[1].writeMask, 0);
  EXPECT_EQ(Cache().xmm[2].vfReg, -1) << "a partial write is freed";
  EXPECT_EQ(Cache().gpr[2].viReg, 3);
  EXPECT_FALSE(Cache().gpr[2].dirty);
  EXPECT_EQ(mVUCountFreeXmm(Cache()), 14);
}

TEST_F(MicroVuFlushTest, FlushAllWithForgetEmptiesTheCache)
{
  HoldVf(1, 5, 15, true);
  HoldVi(8, 4, 0x00FE, true);
  Run([] { mVUFlushAll(Cache(), true); });
  EXPECT_EQ(Vf(5), (Lanes{0xA001, 0xB000, 0xC000, 0xD000}));
  EXPECT_EQ(vuIntRegister(Regs(1), 4), 0x00FE);
  EXPECT_EQ(mVUCountFreeXmm(Cache()), 15);
  for (const MvuGprSlot& slot : Cache().gpr)
    EXPECT_EQ(slot.viReg, -1);
  EXPECT_TRUE(Cache().gpr[8].usable) << "the usable flag survives";
}

TEST_F(MicroVuFlushTest, FlushCallerSavedKeepsPinnedMappings)
{
  HoldVf(3, 7, 15, true);
  HoldVf(4, 8, 15, false);
  HoldVf(6, 9, 15, false); // callee-saved: untouched
  HoldVi(2, 5, 0x0042, true);
  HoldVi(9, 6, 0x0043, false);
  Run([] { mVUFlushCallerSaved(Cache(), false); });
  EXPECT_EQ(Vf(7), (Lanes{0xA003, 0xB000, 0xC000, 0xD000}));
  EXPECT_EQ(Vf(8), (Lanes{0xA004, 0xB000, 0xC000, 0xD000}));
  EXPECT_EQ(Vf(9), Original(9));
  EXPECT_EQ(Cache().xmm[3].vfReg, 7);
  EXPECT_TRUE(Cache().xmm[3].needed);
  EXPECT_EQ(Cache().xmm[4].vfReg, -1);
  EXPECT_EQ(Cache().xmm[6].writeMask, 15);
  EXPECT_EQ(vuIntRegister(Regs(1), 5), 0x0042);
  EXPECT_EQ(vuIntRegister(Regs(1), 6), 0x0043);
  EXPECT_EQ(Cache().gpr[2].viReg, 5);
  EXPECT_EQ(Cache().gpr[9].viReg, -1);
}

TEST_F(MicroVuFlushTest, WriteBackAllChangesNothingAndRepeats)
{
  HoldVf(1, 5, 5, false);
  HoldVf(2, kMvuVfAcc, 15, false);
  HoldVf(3, kMvuVfI, 8, false);
  HoldVi(2, 3, 0x7777, false);
  // The I register held for the EE side as VI slot 21: never stored here.
  HoldVi(8, kMvuViI, 0x2222, false);
  const MvuRegisterCache before = Cache();
  size_t sizes[2] = {};
  Run([&] {
    for (size_t& size : sizes)
    {
      const uint8_t* const start = static_cast<const uint8_t*>(GetCodePointer());
      mVUWriteBackAll(Cache());
      size = static_cast<size_t>(static_cast<const uint8_t*>(GetCodePointer()) - start);
    }
  });
  EXPECT_GT(sizes[0], 0u);
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(std::memcmp(&before.xmm, &Cache().xmm, sizeof(before.xmm)), 0);
  EXPECT_EQ(std::memcmp(&before.gpr, &Cache().gpr, sizeof(before.gpr)), 0);
  EXPECT_EQ(Vf(5), (Lanes{0x5000, 0xB000, 0x5002, 0xD000}));
  EXPECT_EQ(std::to_array(Regs(1).ACC.lane), (Lanes{0xA002, 0xB000, 0xC000, 0xD000}));
  EXPECT_EQ(vuControl(Regs(1), VuReg::I), 0xA003u);
  EXPECT_EQ(vuIntRegister(Regs(1), 3), 0x7777);

  // Neither flush stores the VI slot above 15.
  vuControl(Regs(1), VuReg::I) = 0x11111111;
  m_loads.clear();
  Cache().xmm[3] = {-1, 0, 0, false, false};
  Run([] { mVUFlushAll(Cache(), true); });
  EXPECT_EQ(vuControl(Regs(1), VuReg::I), 0x11111111u);
}

} // namespace
