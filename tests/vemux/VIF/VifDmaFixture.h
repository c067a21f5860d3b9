// The VIF machine with the DMA controller enabled, channel starts through the DMAC's CHCR write,
// and a small event loop that runs due EE events in time order, moving the EE cycle counter to
// each event's due time and letting the VU units catch up afterwards, as the event test does.
#pragma once

#include "VifMachineFixture.h"

#include "../DMA/GifFixture.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeUnitLinks.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace VifDmaTesting {

inline constexpr uint32_t kDmacStat = 0x1000E010;
inline constexpr uint32_t kRbsr = 0x1000E040;
inline constexpr uint32_t kRbor = 0x1000E050;
inline constexpr uint32_t kSpr0Madr = 0x1000D010;
inline constexpr uint32_t kStadr = 0x1000E060;
inline constexpr uint32_t kStr = 1u << 8;
inline constexpr uint32_t kChain = 1u << 2;
inline constexpr uint32_t kDir = 1u << 0;
inline constexpr uint32_t kTte = 1u << 6;
// The DMA channels' events and the VIFs' waits for the VU.
inline constexpr uint32_t kVifEvents = (1u << kEeEventVif0Dma) | (1u << kEeEventVif1Dma) | (1u << kEeEventGifDma) |
                                       (1u << kEeEventVif1Mfifo) | (1u << kEeEventGifMfifo) |
                                       (1u << kEeEventVif0WaitVu) | (1u << kEeEventVif1WaitVu);

inline constexpr uint32_t Code(uint32_t cmd, uint32_t imm = 0, uint32_t num = 0)
{
  return (cmd << 24) | (num << 16) | imm;
}
inline constexpr uint32_t kNop = 0, kStcycl44 = 0x01000404, kFlushE = 0x10000000, kI = 0x80000000;
inline constexpr uint32_t Mark(uint32_t value)
{
  return Code(0x07, value);
}
inline constexpr uint32_t UnpackV4(uint32_t quadwords, uint32_t address)
{
  return 0x6C000000 | ((quadwords & 0xFF) << 16) | address;
}

// A VIF stream of `blocks` UNPACK V4-32 commands with seeded data, each on its own quadword-aligned
// code quadword, into consecutive VU data memory from quadword 0. `expected` gets the VU memory
// bytes the stream writes.
inline std::vector<uint32_t> UnpackStream(uint32_t blocks, uint32_t seed, std::vector<uint8_t>* expected)
{
  std::mt19937 rng(seed);
  std::vector<uint32_t> words;
  uint32_t address = 0;
  for (uint32_t b = 0; b < blocks; b++)
  {
    const uint32_t quadwords = 1 + rng() % 12;
    words.insert(words.end(), {kNop, kNop, kStcycl44, UnpackV4(quadwords, address)});
    for (uint32_t i = 0; i < 4 * quadwords; i++)
    {
      const uint32_t word = rng();
      words.push_back(word);
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
      expected->insert(expected->end(), bytes, bytes + 4);
    }
    address += quadwords;
  }
  return words;
}

inline EeDmaChannelRegs& Channel(uint32_t unit)
{
  return eeDmaChannel(kVifChannelBase[unit]);
}

// The EE's CHCR write that starts a channel.
inline void WriteChcr(uint32_t unit, uint32_t chcr)
{
  if (dmacRegisterWrite(kVifChannelBase[unit], chcr))
    Channel(unit).CHCR = chcr;
}

inline void StartChain(uint32_t unit, uint32_t tadr, uint32_t extra = 0)
{
  Channel(unit).TADR = tadr;
  Channel(unit).QWC = 0;
  WriteChcr(unit, kStr | kChain | (unit == 1 ? kDir : 0) | extra);
}

inline void StartNormal(uint32_t unit, uint32_t madr, uint32_t qwc, bool towardsVif = true)
{
  Channel(unit).MADR = madr;
  Channel(unit).QWC = qwc;
  WriteChcr(unit, kStr | (towardsVif ? kDir : 0));
}

inline void WriteRegister(uint32_t unit, uint32_t offset, uint32_t value)
{
  const uint32_t address = kVifRegisterBase[unit] + offset;
  if (unit == 0 ? vif0RegisterWrite(address, value) : vif1RegisterWrite(address, value))
    eeHwRegister32(address) = value;
}

// Runs due events among `mask` in time order until none is pending or `limit` ran; the number run.
// The EE's time passes in slices of at most `slice` cycles, after each of which the VU units catch
// up, as the event test after the EE's branches lets them.
inline int RunEvents(int limit = 200000, uint32_t mask = kVifEvents, uint32_t slice = 24)
{
  int run = 0;
  for (; run < limit; run++)
  {
    const uint32_t pending = eeCpuRegs.pendingEvents & mask;
    if (pending == 0)
      break;
    int next = -1;
    uint64_t next_due = 0;
    for (int id = 0; id < 32; id++)
    {
      if (!(pending & (1u << id)))
        continue;
      const uint64_t due = eeCpuRegs.eventStart[id] + static_cast<int64_t>(eeCpuRegs.eventDelay[id]);
      if (next < 0 || due < next_due)
        next = id, next_due = due;
    }
    while (eeCpuRegs.cycle < next_due)
    {
      eeCpuRegs.cycle = std::min<uint64_t>(next_due, eeCpuRegs.cycle + slice);
      Ee::UnitLinks().RunVuUnits();
    }
    eeCpuRegs.pendingEvents &= ~(1u << next);
    eeEventHandlers[next]();
    Ee::UnitLinks().RunVuUnits();
  }
  return run;
}

} // namespace VifDmaTesting

class VifDmaTest : public VifMachineTest
{
protected:
  void SetUp() override
  {
    VifMachineTest::SetUp();
    dmacHeldStarts = 0;
    eeHwRegister32(EeReg::DmacCtrl) = 1;
  }

  // The units, their memories and the registers as after a reset, with the DMAC enabled
  // (DMAC_CTRL `dmacCtrl`).
  void Restart(uint32_t dmacCtrl = 1)
  {
    ResetUnits();
    vif0State = VifUnitState{};
    vif1State = VifUnitState{};
    eeHwRegister32(EeReg::DmacCtrl) = dmacCtrl;
  }
};
