// Input the VIFs take from outside: seeded random VIF streams (any VIFcode, NUM and CYCLE, random
// register writes and resets) fed by DMA and through the FIFO ports, and save-state sections, of
// which one taken in the middle of a split UNPACK continues to the same VU memory and one with
// out-of-range positions is refused. Run under the sanitizers as well.
#include "VifMachineFixture.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/GifFixture.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/State/SaveState.h"
#include "vemux/VIF/VifUnpackStages.h"

#include <cstddef>
#include <memory>
#include <random>
#include <utility>

namespace {

class VifHostileInputTest : public VifMachineTest
{
protected:
  void SetUp() override
  {
    VifMachineTest::SetUp();
    links.on_transfer = [](const uint8_t*, uint32_t) {};
    m_gs_thread = std::make_unique<GifGsThread>(links);
  }
  void TearDown() override
  {
    m_gs_thread.reset();
    VifMachineTest::TearDown();
  }

  GifPathLinks links;

private:
  std::unique_ptr<GifGsThread> m_gs_thread;
};

// A VIFcode from the commands the VIFs know, with random fields, or any word.
uint32_t RandomCode(std::mt19937& rng)
{
  static constexpr uint8_t kCommands[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x13, 0x14,
                                          0x15, 0x17, 0x20, 0x30, 0x31, 0x4A, 0x50, 0x51};
  const uint32_t fields = rng() & 0x8000FFFF;
  const uint32_t num = (rng() & 0xFF) << 16;
  switch (rng() % 4)
  {
    case 0: return rng();
    case 1: return fields | num | (static_cast<uint32_t>(0x60 + (rng() & 0x1F)) << 24);
    default: return fields | num | (static_cast<uint32_t>(kCommands[rng() % sizeof(kCommands)]) << 24);
  }
}

TEST_F(VifHostileInputTest, SeededRandomStreamsStayInsideTheirBuffers)
{
  for (uint32_t seed = 1; seed <= 200; seed++)
  {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    vif0Reset();
    vif1Reset();
    for (int step = 0; step < 300; step++)
    {
      const uint32_t unit = rng() & 1;
      VifRegisters& r = vifRegisters(unit);
      switch (rng() % 8)
      {
        case 0: r.cycle.value = rng() & 0xFFFF; break;
        case 1: r.mode.value = rng() & 3; break;
        case 2:
        {
          const uint32_t address = kVifRegisterBase[unit] + 0x10 * (rng() % 24);
          const uint32_t value = rng() & (rng() % 2 ? 0xF : ~0u);
          if (unit == 0 ? vif0RegisterWrite(address, value) : vif1RegisterWrite(address, value))
            eeHwRegister32(address) = value;
          break;
        }
        case 3:
          // The units finish or stop whatever they were running, and waits may end.
          vpuStat() = 0;
          vifResumeFifo(unit);
          break;
        default: break;
      }
      // A packet: a few codes with random data after them, cut anywhere.
      std::vector<uint32_t> packet;
      const size_t codes = 1 + rng() % 4;
      for (size_t c = 0; c < codes; c++)
      {
        packet.push_back(RandomCode(rng));
        const size_t data = rng() % 3 == 0 ? rng() % 300 : rng() % 12;
        for (size_t w = 0; w < data; w++)
          packet.push_back(rng());
      }
      packet.resize(packet.size() - rng() % packet.size());
      EeDmaChannelRegs& channel = eeDmaChannel(kVifChannelBase[unit]);
      if (rng() % 2)
      {
        channel.CHCR |= 0x100;
        vifStates[unit].stallEnabled = 0;
        Feed(unit, packet);
        channel.CHCR &= ~0x100u;
      }
      else
      {
        packet.resize((packet.size() + 3) & ~size_t{3});
        for (size_t i = 0; i < packet.size(); i += 4)
          (unit == 0 ? vif0FifoWrite : vif1FifoWrite)(&packet[i]);
      }
      ASSERT_LE(vifUnpackContexts[unit].byteCount, 4096u);
    }
  }
}

constexpr size_t kStateOffset = 32 + 4;
constexpr size_t kByteCountOffset = kStateOffset + sizeof(VifUnitState);

std::vector<uint8_t> SaveSection(uint32_t unit)
{
  std::vector<uint8_t> data;
  memSavingState saving(data);
  EXPECT_TRUE(unit == 0 ? vif0Freeze(saving) : vif1Freeze(saving));
  return data;
}

bool LoadSection(uint32_t unit, std::vector<uint8_t> data)
{
  memLoadingState loading(data);
  return unit == 0 ? vif0Freeze(loading) : vif1Freeze(loading);
}

TEST_F(VifHostileInputTest, StateSavedInsideASplitUnpackContinuesToTheSameMemory)
{
  // STCYCL (2, 4) filling, then a masked V3-16 UNPACK of 40 quadwords near the end of VU1 memory
  // with its data in three packets.
  std::mt19937 rng(67);
  vifRegisters(1).mask.value = 0x934E39E4;
  const uint32_t code = 0x79000000 | (40u << 16) | 0x3F8;
  std::vector<uint32_t> data((20 * 6 + 3) / 4);
  for (uint32_t& w : data)
    w = rng();
  const std::vector<uint32_t> first = {0x01000402, code, data[0], data[1], data[2]};
  const std::vector<uint32_t> second(data.begin() + 3, data.begin() + 17);
  const std::vector<uint32_t> third(data.begin() + 17, data.end());

  Feed(1, first);
  Feed(1, second);
  const std::vector<uint8_t> section = SaveSection(1);
  std::vector<uint8_t> registers(kVifRegisterBytes);
  std::memcpy(registers.data(), &vifRegisters(1), kVifRegisterBytes);
  std::vector<uint8_t> memory(vu1Regs.dataMem, vu1Regs.dataMem + 0x4000);
  Feed(1, third);
  ASSERT_EQ(vif1State.cmd, 0u);
  const std::vector<uint8_t> expected(vu1Regs.dataMem, vu1Regs.dataMem + 0x4000);

  vif1Reset();
  std::memset(vu1Regs.dataMem, 0, 0x4000);
  ASSERT_TRUE(LoadSection(1, section));
  std::memcpy(&vifRegisters(1), registers.data(), kVifRegisterBytes);
  std::memcpy(vu1Regs.dataMem, memory.data(), memory.size());
  Feed(1, third);
  EXPECT_EQ(vif1State.cmd, 0u);
  EXPECT_EQ(std::vector<uint8_t>(vu1Regs.dataMem, vu1Regs.dataMem + 0x4000), expected);
}

struct Corruption
{
  const char* name;
  uint32_t unit;
  std::vector<std::pair<size_t, uint32_t>> fields;
};

// Field offsets inside the saved section.
constexpr size_t Field(size_t offset)
{
  return kStateOffset + offset;
}

TEST_F(VifHostileInputTest, OutOfRangeStatesAreRefusedAndChangeNothing)
{
  constexpr size_t kCmd = Field(offsetof(VifUnitState, cmd));
  constexpr size_t kWordsLeft = Field(offsetof(VifUnitState, cmdWordsLeft));
  const Corruption corruptions[] = {
      {"gathered bytes beyond the buffer", 1, {{kByteCountOffset, 5000}}},
      {"more words left than an UNPACK takes", 1, {{kWordsLeft, 2000}}},
      {"gathered bytes and words left beyond the buffer", 0, {{kWordsLeft, 1020}}},
      {"stage 2", 0, {{Field(offsetof(VifUnitState, stage)), 2}}},
      {"resume offset past a quadword", 1, {{Field(offsetof(VifUnitState, resumeOffset)), 7}}},
      {"STROW position past R3", 0, {{kCmd, 0x30}, {kWordsLeft, 1}, {kByteCountOffset, 0}}},
      {"MPG address past micro memory", 1, {{kCmd, 0x4A}, {kWordsLeft, 10}, {kByteCountOffset, 0}}},
      {"DIRECT on VIF0", 0, {{kCmd, 0x50}, {kWordsLeft, 4}, {kByteCountOffset, 0}}},
      {"a command byte above 0xFF", 1, {{kCmd, 0x16C}}},
      {"a negative DMA cycle count", 1, {{kStateOffset - 4, 0xFFFFFFFF}}},
      {"DMA mode 3", 1, {{Field(offsetof(VifUnitState, inProgress)), 0x0301}}},
      {"the ring-empty bit on VIF0", 0, {{Field(offsetof(VifUnitState, inProgress)), 0x0111}}},
      {"unknown progress bits", 1, {{Field(offsetof(VifUnitState, inProgress)), 0x0122}}},
      {"done 2", 0, {{Field(offsetof(VifUnitState, done)), 2}}},
      {"TTE resume flag 5", 1, {{Field(offsetof(VifUnitState, resumeOffsetEnabled)), 5}}},
      {"a GS download beyond the largest transfer", 1, {{Field(offsetof(VifUnitState, gsDownloadSize)), 0x7FFFFFFF}}},
  };

  // An open UNPACK of NUM 16 (V4-32, 64 words) on each unit with 8 words gathered.
  for (uint32_t unit = 0; unit < 2; unit++)
  {
    Feed(unit, {0x01000404, 0x6C100000, 1, 2, 3, 4, 5, 6, 7, 8});
    vifStates[unit].cmdAddr = 0x5000;
  }
  for (const Corruption& c : corruptions)
  {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> section = SaveSection(c.unit);
    const VifUnitState before = vifStates[c.unit];
    for (const auto& [offset, value] : c.fields)
      std::memcpy(section.data() + offset, &value, 4);
    EXPECT_FALSE(LoadSection(c.unit, section));
    EXPECT_EQ(std::memcmp(&vifStates[c.unit], &before, sizeof(before)), 0);
    EXPECT_EQ(vifUnpackContexts[c.unit].byteCount, 32u);
  }
  EXPECT_TRUE(LoadSection(1, SaveSection(1)));
}

} // namespace
