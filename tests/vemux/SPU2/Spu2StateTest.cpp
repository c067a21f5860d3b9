// The sound unit in save states: a state taken while a guest waits for its transfer loads into a
// machine reset in between and the transfer ends there, with the sound memory as it was; the block
// of states from before the unit held its own loads; blocks that do not fit are refused.
#include "Spu2TestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/SPU2/Spu2.h"
#include "vemux/State/SaveState.h"

#include <algorithm>
#include <cstring>

namespace {

class Spu2StateTest : public Spu2Test
{};

// The IOP's state and the unit's block, as a save state holds them.
struct TakenState
{
  std::vector<uint8_t> stream;
  std::vector<uint8_t> ram;
  std::vector<uint8_t> hardware;
  std::vector<uint8_t> unit;
};

TakenState Take()
{
  TakenState state;
  memSavingState saving(state.stream);
  EXPECT_TRUE(iopFreezeCpuRegisters(saving));
  EXPECT_TRUE(iopFreezeCounters(saving));
  state.ram.assign(iopMemBase, iopMemBase + 0x200000);
  state.hardware.assign(iopHwRegs, iopHwRegs + kIopHwBlockSize);
  FreezeBlock block{0, nullptr};
  EXPECT_EQ(spu2FreezeCallback(FreezeAction::QuerySize, &block), 0);
  state.unit.resize(static_cast<size_t>(block.size));
  block.data = state.unit.data();
  EXPECT_EQ(spu2FreezeCallback(FreezeAction::Save, &block), 0);
  return state;
}

void Load(TakenState& state)
{
  memLoadingState loading(state.stream);
  ASSERT_TRUE(iopFreezeCpuRegisters(loading));
  ASSERT_TRUE(iopFreezeCounters(loading));
  std::copy(state.ram.begin(), state.ram.end(), iopMemBase);
  std::copy(state.hardware.begin(), state.hardware.end(), iopHwRegs);
  FreezeBlock block{static_cast<int32_t>(state.unit.size()), state.unit.data()};
  ASSERT_EQ(spu2FreezeCallback(FreezeAction::Load, &block), 0);
}

TEST_F(Spu2StateTest, AStateTakenMidTransferLoadsAndTheTransferEnds)
{
  const std::vector<uint8_t> program = Spu2Program("spu2-dma");
  std::vector<uint16_t> pattern(8192);
  for (uint32_t i = 0; i < pattern.size(); i++)
    pattern[i] = static_cast<uint16_t>(i * 7 + 3);
  for (const NamedProvider& provider : BothIopProviders())
    for (const bool by_interrupt : {false, true})
    {
      SCOPED_TRACE(std::string(provider.name) + (by_interrupt ? " by interrupt" : " polled"));
      Reset();
      ASSERT_TRUE(iopMemSafeWriteBytes(0x30000, pattern.data(), 8192 * 2));
      // 64 blocks of 64 words take 8192 IOP cycles: two slices do not end them.
      PlaceGuestDma({4, 0x30000, 0x00400040, 0x01000201, 0x40000, by_interrupt});
      ASSERT_FALSE(RunIopProgram(program, 0x10000, 2, provider.provider));
      ASSERT_NE(iopHwRead32(0x10C8) & IopHw::kChcrStart, 0u);
      TakenState state = Take();

      Reset();
      Load(state);
      ASSERT_TRUE(ContinueIopProgram(iopCpuRegs.pc, 100));
      const GuestDmaResult written = ReadGuestDmaResult();
      EXPECT_NE(written.waitLoops, 0xFFFFFFFFu);
      EXPECT_EQ(written.chcr, 0x00000201u);
      EXPECT_EQ(written.interrupts, by_interrupt ? 1u : 0u);
      EXPECT_EQ(written.transferHigh << 16 | written.transferLow, 0x40000u + 8192);

      // The data written before the state reads back after it.
      PlaceGuestDma({4, 0x50000, 0x00400040, 0x01000200, 0x40000, by_interrupt});
      ASSERT_TRUE(RunIopProgram(program, 0x10000, 100, provider.provider));
      EXPECT_EQ(std::memcmp(iopMemBase + 0x50000, pattern.data(), 8192 * 2), 0);
    }
}

struct EarlierStateCase
{
  const char* name;
  uint32_t chcrOffset;
  uint32_t chcr;
  uint32_t dpcrOffset;
  uint32_t dpcr;
  bool ends;
};

const EarlierStateCase kEarlierStateCases[] = {
    {"core 0 write started", 0x10C8, 0x01000201, 0x10F0, 1u << 19, true},
    {"core 1 read started", 0x1508, 0x01000200, 0x1570, 1u << 3, true},
    {"core 0 channel not enabled", 0x10C8, 0x01000201, 0x10F0, 0, false},
    {"core 1 unknown CHCR", 0x1508, 0x01000202, 0x1570, 1u << 3, false},
    {"core 0 idle", 0x10C8, 0x00000201, 0x10F0, 1u << 19, false},
};

// States from before the unit held its state keep only its name in "SPU2.bin": they load as an idle
// unit, and a transfer those states had started ends at the next tick.
TEST_F(Spu2StateTest, TheBlockOfEarlierStatesLoads)
{
  for (const EarlierStateCase& c : kEarlierStateCases)
  {
    SCOPED_TRACE(c.name);
    Reset();
    spu2WriteRegister(0x1F900004, 0x1234);
    iopHwWrite32(c.chcrOffset, c.chcr);
    iopHwWrite32(c.dpcrOffset, c.dpcr);
    uint8_t marker[4] = {'S', 'P', 'U', '2'};
    FreezeBlock block{4, marker};
    ASSERT_EQ(spu2FreezeCallback(FreezeAction::Load, &block), 0);
    EXPECT_EQ(spu2ReadRegister(0x1F900004), 0u);
    iopCpuRegs.cycle += 768;
    spu2CatchUp();
    EXPECT_EQ(iopHwRead32(c.chcrOffset), c.ends ? c.chcr & ~IopHw::kChcrStart : c.chcr);
  }
}

struct RefusedCase
{
  const char* name;
  FreezeAction action;
  int32_t sizeChange;
  uint32_t versionAt4;
  bool nullData;
};

// Blocks that are not the unit's are refused and leave the unit as it was; Save and Load without
// data say so.
TEST_F(Spu2StateTest, BlocksThatDoNotFitAreRefused)
{
  FreezeBlock query{0, nullptr};
  ASSERT_EQ(spu2FreezeCallback(FreezeAction::QuerySize, &query), 0);
  const RefusedCase cases[] = {
      {"a byte short", FreezeAction::Load, -1, 1, false},    {"a byte over", FreezeAction::Load, 1, 1, false},
      {"another version", FreezeAction::Load, 0, 2, false},  {"load without data", FreezeAction::Load, 0, 1, true},
      {"save without data", FreezeAction::Save, 0, 1, true}, {"save into too little", FreezeAction::Save, -1, 1, false},
  };
  for (const RefusedCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Reset();
    spu2WriteRegister(0x1F900004, 0x1234);
    std::vector<uint8_t> data(static_cast<size_t>(query.size + 1), 0);
    FreezeBlock saved{query.size, data.data()};
    ASSERT_EQ(spu2FreezeCallback(FreezeAction::Save, &saved), 0);
    std::memcpy(data.data() + 4, &c.versionAt4, 4);
    FreezeBlock block{query.size + c.sizeChange, c.nullData ? nullptr : data.data()};
    const auto output = CaptureOutput([&] {
      Logger::SetConsoleSinkLevel(3);
      EXPECT_EQ(spu2FreezeCallback(c.action, &block), -1);
      Logger::SetConsoleSinkLevel(0);
    });
    EXPECT_EQ(output.out.find("SPU2 savestate null pointer!") != std::string::npos, c.nullData) << output.out;
    EXPECT_EQ(spu2ReadRegister(0x1F900004), 0x1234u);
  }
}

} // namespace
