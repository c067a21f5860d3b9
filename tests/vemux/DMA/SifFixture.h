// The SIF between the EE's DMA channels over reserved EE memory and a test IOP side: IOP RAM, the
// IOP DMA registers and the IOP events the SIF schedules, recorded and run by the test as the
// IOP's event test would run them.
#pragma once

#include "DmaMachineFixture.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/Sif.h"
#include "vemux/EE/EeIopLinks.h"

#include <cstring>
#include <vector>

class TestIopSide : public EeIopLinks
{
public:
  TestIopSide() : ram(iopRamSize), hw(0x10000) { Ee::SetIopLinks(this); }
  ~TestIopSide() override { Ee::SetIopLinks(nullptr); }

  uint8_t* Ram() override { return ram.data(); }
  uint32_t HwRegister(uint32_t address) override
  {
    uint32_t value;
    std::memcpy(&value, &hw[address & 0xFFFC], 4);
    return value;
  }
  void SetHwRegister(uint32_t address, uint32_t value) override { std::memcpy(&hw[address & 0xFFFC], &value, 4); }
  void RaiseDmaIcrIrq(uint32_t channel) override { icrFlags.push_back(channel); }
  void RaiseDmaIcr2Irq(uint32_t index) override { icr2Flags.push_back(index); }
  void ScheduleEvent(int32_t id, int32_t delay) override
  {
    pending |= 1u << id;
    delays[id] = delay;
  }
  void ClearTranslatedCode(uint32_t address, uint32_t words) override { cleared.push_back({address, words}); }

  uint32_t Word(uint32_t address) const
  {
    uint32_t value;
    std::memcpy(&value, &ram[address], 4);
    return value;
  }
  void SetWord(uint32_t address, uint32_t value) { std::memcpy(&ram[address], &value, 4); }

  // Runs the SIF's due IOP events once each; false when none was pending.
  bool RunEvents()
  {
    static constexpr struct
    {
      int32_t id;
      void (*handler)();
    } kHandlers[] = {{0, sif2IopEvent}, {2, sif0IopDmaEnd}, {3, sif1IopDmaEnd}};
    bool ran = false;
    for (const auto& h : kHandlers)
    {
      if (pending & (1u << h.id))
      {
        pending &= ~(1u << h.id);
        h.handler();
        ran = true;
      }
    }
    return ran;
  }

  struct Range
  {
    uint32_t address, words;
  };
  std::vector<uint8_t> ram;
  std::vector<uint8_t> hw;
  std::vector<uint32_t> icrFlags, icr2Flags;
  std::vector<Range> cleared;
  uint32_t pending = 0;
  int32_t delays[16] = {};
};

class SifTest : public DmaMachineTest
{
public:
  void SetUp() override
  {
    DmaMachineTest::SetUp();
    std::memset(&sif2State, 0, sizeof(sif2State));
    sifReset();
    iop = std::make_unique<TestIopSide>();
  }
  void TearDown() override
  {
    iop.reset();
    DmaMachineTest::TearDown();
  }

  // The EE's registers and the first 4 MiB of its RAM, the IOP side's RAM and registers, and the
  // saved SIF channels, taken and put back whole.
  struct Machine
  {
    std::vector<uint8_t> eeRegisters, eeRam, iopRam, iopHw;
    SifChannelState sif0, sif1;
  };
  Machine Capture() const
  {
    return {std::vector<uint8_t>(eeHwRegs, eeHwRegs + kEeHwBlockSize),
            std::vector<uint8_t>(eeMemBase, eeMemBase + 0x400000), iop->ram, iop->hw, sif0State, sif1State};
  }
  void Apply(const Machine& m)
  {
    std::memcpy(eeHwRegs, m.eeRegisters.data(), kEeHwBlockSize);
    std::memcpy(eeMemBase, m.eeRam.data(), m.eeRam.size());
    iop->ram = m.iopRam;
    iop->hw = m.iopHw;
    sif0State = m.sif0;
    sif1State = m.sif1;
  }

  // Fresh registers, SIF state and IOP side over the same EE memory, for the next case.
  void Restart()
  {
    iop.reset();
    SetUp();
  }

  static EeDmaChannelRegs& EeChannel(uint32_t sif) { return eeDmaChannel(0x1000C000 + 0x400 * sif); }

  // Starts IOP DMA channel 9 (SIF0) on the chain at `tadr`, or 10 (SIF1), as the IOP's DMA does.
  void StartIop0(uint32_t tadr)
  {
    iop->SetHwRegister(0x1F80152C, tadr);
    iop->SetHwRegister(0x1F801528, 0x01000000);
    sif0IopDmaStart();
  }
  void StartIop1()
  {
    iop->SetHwRegister(0x1F801538, 0x01000000);
    sif1IopDmaStart();
  }
  // Starts EE channel 5 or 6 through its CHCR, as the EE does.
  static void StartEe(uint32_t sif, uint32_t chcr, uint32_t madr, uint32_t qwc, uint32_t tadr = 0)
  {
    const uint32_t base = 0x1000C000 + 0x400 * sif;
    WriteDmaRegister(base + 0x10, madr);
    WriteDmaRegister(base + 0x20, qwc);
    WriteDmaRegister(base + 0x30, tadr);
    WriteDmaRegister(base, chcr);
  }

  // Runs the EE's SIF events and the IOP's until none is pending.
  void RunUntilIdle()
  {
    for (int i = 0; i < 1000; i++)
    {
      bool ran = iop->RunEvents();
      for (int32_t id : {kEeEventSif0Dma, kEeEventSif1Dma})
      {
        if (eeCpuRegs.pendingEvents & (1u << id))
        {
          eeCpuRegs.pendingEvents &= ~(1u << id);
          eeEventHandlers[id]();
          ran = true;
        }
      }
      if (!ran)
        return;
    }
    ADD_FAILURE() << "the SIF events did not settle";
  }

  static uint32_t EeWord(uint32_t address)
  {
    uint32_t value;
    std::memcpy(&value, eeMemBase + address, 4);
    return value;
  }
  static void SetEeWordAt(uint32_t address, uint32_t value) { std::memcpy(eeMemBase + address, &value, 4); }

  std::unique_ptr<TestIopSide> iop;
};
