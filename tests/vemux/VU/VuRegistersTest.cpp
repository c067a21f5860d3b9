// The register files: their reset, the 16-bit VI writes, VU0's window onto VU1's registers, the
// memory attachment, and the "vuMicroRegs" section: its layout, a round trip in the middle of a
// stalled program, and the refusal of a section whose rings, program counter, branch targets or
// XGKICK address are out of range. The section comes from a file, so this runs under the
// sanitizers as well.
#include "VuMachineFixture.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/State/SaveState.h"

#include <functional>

namespace {

constexpr uint32_t kSectionTag = 32;
// Bytes of each unit's part of the section; VU1 adds its P staging slot and XGKICK state.
constexpr int32_t kVu0Bytes = 1570;
constexpr int32_t kVu1Bytes = kVu0Bytes + 16 + 32;
// Offsets inside VU0's part.
constexpr int32_t kVu0TpcOffset = 16 + 512 + 16 * VuReg::Tpc;
constexpr int32_t kVu0FmacReadPos = 1370;
// Inside VU1's part.
constexpr int32_t kVu1BranchTarget = 16 + 512 + 512 + 16 + 16 + 8 + 4 + 4 + 4 + 4;
constexpr int32_t kVu1XgkickAddress = kVu1BranchTarget + 4 + 4 + 1 + 4 + 8 + 48 + 12 + 8;
constexpr int32_t kVu1IaluCount = kVu1Bytes - 4;

class VuRegistersTest : public VuMachineTest
{
protected:
  static std::vector<uint8_t> SaveSection()
  {
    std::vector<uint8_t> data;
    memSavingState saving(data);
    EXPECT_TRUE(vuFreezeMicroRegs(saving));
    return data;
  }
  static bool LoadSection(std::vector<uint8_t> data)
  {
    memLoadingState loading(data);
    return vuFreezeMicroRegs(loading);
  }
};

TEST_F(VuRegistersTest, ResetClearsTheRegistersButKeepsThePipelineRings)
{
  for (VuRegisters& regs : vuRegisterFiles)
  {
    regs.VF[7].lane[1] = 5;
    regs.VI[20].lane[3] = 5;
    regs.ACC.lane[0] = 5;
    regs.fmacCount = 3;
    regs.fmacReadPos = 2;
  }
  vuResetRegisterFiles();
  for (const VuRegisters& regs : vuRegisterFiles)
  {
    EXPECT_EQ(regs.VF[0].lane[0], 0u);
    EXPECT_EQ(regs.VF[0].lane[3], Bits(1.0f));
    EXPECT_EQ(regs.VF[7].lane[1], 0u);
    for (const VuVector& slot : regs.VI)
      EXPECT_EQ(slot.lane[0] | slot.lane[1] | slot.lane[2] | slot.lane[3], 0u);
    EXPECT_EQ(regs.ACC.lane[0], 0u);
    EXPECT_EQ(regs.fmacCount, 3u);
    EXPECT_EQ(regs.fmacReadPos, 2u);
  }
}

TEST_F(VuRegistersTest, IntegerWritesKeepTheRestOfTheSlotIntoTheSaveState)
{
  vu1Regs.VI[5] = VuVector{{0xAAAABBBB, 0xCCCCCCCC, 0, 0}};
  vuSetIntRegister(vu1Regs, 5, 0x1234);
  EXPECT_EQ(vu1Regs.VI[5].lane[0], 0xAAAA1234u);
  EXPECT_EQ(vuIntRegister(vu1Regs, 5), 0x1234);
  const std::vector<uint8_t> data = SaveSection();
  uint32_t saved[2];
  std::memcpy(saved, data.data() + kSectionTag + kVu0Bytes + 16 + 512 + 5 * 16, sizeof(saved));
  EXPECT_EQ(saved[0], 0xAAAA1234u);
  EXPECT_EQ(saved[1], 0xCCCCCCCCu);
}

TEST_F(VuRegistersTest, Vu0DataAddressesReachVu1RegistersThroughItsWindow)
{
  vu1Regs.VF[2] = VuVector{{1, 2, 3, 4}};
  EXPECT_EQ(vuDataQuadword(vu0Regs, 0x4000 + 0x20), reinterpret_cast<uint8_t*>(&vu1Regs.VF[2]));
  // Past VF31 the window shows the VI slots.
  EXPECT_EQ(vuDataQuadword(vu0Regs, 0x4000 + 0x200 + 0x30), reinterpret_cast<uint8_t*>(&vu1Regs.VI[3]));
  EXPECT_EQ(vuDataQuadword(vu0Regs, 0x1010), vu0Regs.dataMem + 0x10);
  EXPECT_EQ(vuDataQuadword(vu1Regs, 0x4020), vu1Regs.dataMem + 0x20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vu0Regs.dataMem) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vu1Regs.microMem) % 64, 0u);
}

TEST_F(VuRegistersTest, AttachingMemoryFailsWithoutTheMachinesBlock)
{
  eeReleaseMachineMemory();
  Error error;
  EXPECT_FALSE(vuAttachMemory(&error));
  EXPECT_EQ(error.description, "The VU memory block is not reserved.");
  ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
  EXPECT_TRUE(vuAttachMemory(&error));
}

TEST_F(VuRegistersTest, SectionHoldsBothUnitsInItsLayout)
{
  vu1Regs.pendingP.lane[0] = 0x11223344;
  vu1Regs.xgkickAddress = 0x3FF0;
  const std::vector<uint8_t> data = SaveSection();
  ASSERT_EQ(data.size(), static_cast<size_t>(kSectionTag + kVu0Bytes + kVu1Bytes));
  EXPECT_EQ(std::memcmp(data.data(), "vuMicroRegs", 12), 0);
  uint32_t value;
  std::memcpy(&value, data.data() + kSectionTag + kVu0Bytes + 16 + 512 + 512 + 16, 4);
  EXPECT_EQ(value, 0x11223344u);
  std::memcpy(&value, data.data() + kSectionTag + kVu0Bytes + kVu1XgkickAddress, 4);
  EXPECT_EQ(value, 0x3FF0u);
}

TEST_F(VuRegistersTest, XgkickInFlightComesBackFromTheSection)
{
  vu1Regs.xgkickEnabled = 1;
  vu1Regs.xgkickAddress = 0x120;
  vu1Regs.xgkickBytesToEnd = 0x4000 - 0x120;
  vu1Regs.xgkickSizeRemaining = 0x40;
  vu1Regs.xgkickLastCycle = 1234;
  const std::vector<uint8_t> data = SaveSection();
  vu1Regs.xgkickEnabled = 0;
  vu1Regs.xgkickAddress = 0;
  vu1Regs.xgkickSizeRemaining = 0;
  ASSERT_TRUE(LoadSection(data));
  EXPECT_EQ(vu1Regs.xgkickEnabled, 1u);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x120u);
  EXPECT_EQ(vu1Regs.xgkickSizeRemaining, 0x40u);
  EXPECT_EQ(vu1Regs.xgkickLastCycle, 1234u);
  // The memories stay where the machine put them.
  EXPECT_EQ(vu1Regs.dataMem, vuMemory(kVu1DataOffset));
}

TEST_F(VuRegistersTest, RoundTripInAStalledProgramEndsTheSame)
{
  for (int unit = 0; unit < 2; ++unit)
  {
    SCOPED_TRACE(unit);
    ResetUnits();
    SetVf(unit, 1, 6.0f, 1.0f, 2.0f, 3.0f);
    SetVf(unit, 2, 3.0f, 1.0f, 1.0f, 1.0f);
    SetVf(unit, 3, 0.5f, 0.5f, 0.5f, 0.5f);
    Load(unit, {
                   {Upper::kAddVf1Vf2Vf3, Lower::Div(1, 2)},
                   {Upper::kAddVf4Vf1Vf1, Lower::kNop},
                   {Upper::kMulqXVf7Vf1, Lower::kWaitQ},
                   {Upper::kAddVf5Vf1Vf2 | UpperBits::E, Lower::Sq(15, 4, 0, 3)},
                   {Upper::kNop, Lower::kNop},
               });
    // Two cycles in, the second pair has waited for VF1 and the divide is still running.
    Run(unit, 2);
    ASSERT_NE(Regs(unit).fmacCount, 0u);
    ASSERT_EQ(Regs(unit).fdiv.enable, 1u);
    const std::vector<uint8_t> middle = SaveSection();
    Run(unit);
    const VuRegisters first = Regs(unit);
    ASSERT_TRUE(LoadSection(middle));
    Run(unit);
    const VuRegisters& second = Regs(unit);
    EXPECT_EQ(std::memcmp(first.VF, second.VF, sizeof(first.VF)), 0);
    EXPECT_EQ(std::memcmp(first.VI, second.VI, sizeof(first.VI)), 0);
    EXPECT_EQ(first.cycle, second.cycle);
    EXPECT_EQ(first.fmacReadPos, second.fmacReadPos);
    EXPECT_EQ(vuControl(Regs(unit), VuReg::Q), Bits(2.0f));
    // The divide read VF1 from before the ADD of its pair; MULq reads the ADD result 3.5.
    EXPECT_EQ(Regs(unit).VF[7].lane[0], Bits(7.0f));
  }
}

TEST_F(VuRegistersTest, SectionsOutOfRangeAreRefusedAndChangeNothing)
{
  struct Case
  {
    const char* name;
    int32_t offset;
    uint32_t value;
  };
  constexpr int32_t vu0 = kSectionTag;
  constexpr int32_t vu1 = kSectionTag + kVu0Bytes;
  const Case kCases[] = {
      {"FMAC read position 4", vu0 + kVu0FmacReadPos, 4},
      {"FMAC write position past the ring", vu0 + kVu0FmacReadPos + 4, 0x40000000},
      {"FMAC count 5", vu0 + kVu0FmacReadPos + 8, 5},
      {"IALU count 5", vu1 + kVu1IaluCount, 5},
      {"IALU read position 7", vu1 + kVu1IaluCount - 8, 7},
      {"VU0 TPC past micro memory", vu0 + kVu0TpcOffset, 0x200},
      {"VU1 branch target between pairs", vu1 + kVu1BranchTarget, 0x104},
      {"XGKICK address past data memory", vu1 + kVu1XgkickAddress, 0x4000},
      {"XGKICK address inside a quadword", vu1 + kVu1XgkickAddress, 0x0008},
  };
  vu0Regs.fmacReadPos = 1;
  vu0Regs.VF[9].lane[2] = 77;
  const std::vector<uint8_t> good = SaveSection();
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    vu0Regs.VF[9].lane[2] = 5;
    EXPECT_FALSE(LoadSection(bad));
    EXPECT_EQ(vu0Regs.VF[9].lane[2], 5u);
    EXPECT_EQ(vu0Regs.fmacReadPos, 1u);
  }
  EXPECT_TRUE(LoadSection(good));
  EXPECT_EQ(vu0Regs.VF[9].lane[2], 77u);
  // A short section fails as well.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(LoadSection(cut));
}

TEST_F(VuRegistersTest, InterpreterResetEmptiesTheRings)
{
  vu1Regs.fmacReadPos = vu1Regs.fmacWritePos = 2;
  vu1Regs.fmacCount = 3;
  vu1Regs.ialuCount = 1;
  vu1Interpreter.ResetUnit();
  EXPECT_EQ(vu1Regs.fmacReadPos | vu1Regs.fmacWritePos | vu1Regs.fmacCount | vu1Regs.ialuCount, 0u);
  EXPECT_STREQ(vu1Interpreter.ShortLabel(), "intVU1");
  EXPECT_STREQ(vu0Interpreter.LongLabel(), "VU0 Interpreter");
  EXPECT_EQ(activeVu0Cpu, &vu0Interpreter);
}

} // namespace
