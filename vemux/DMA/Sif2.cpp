// SIF2: the IOP's channel 2 writes one block (BCR words) into the FIFO, read by the EE's channel 7
// or word by word through the EE's PS1-mode GPU data port.
#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kSif2Channel = 0x1000C800;
constexpr uint32_t kSif2Number = 7;
constexpr uint32_t kSif2ControlRunning = 1u << 15;
constexpr uint32_t kSif2ControlBits = (1u << 7) | kSif2ControlRunning;
constexpr uint32_t kIopChcrFirstBit = 1u << 10;
constexpr int32_t kRefillBelow = 8;

SifChannelState& Sif2State()
{
  return sif2State;
}

// `end` stays set: the IOP event then completes channel 2.
constexpr Sif::IopSideEnd kSif2IopEnd = {"SIF2 IOP: cycles = 0", Sif::kIopEventSif2, false, true};

// The block comes from channel 2's registers: BCR block size times block count words.
void SetUpBlock()
{
  SifChannelState& s = Sif2State();
  if (Sif::IopRegister(Sif::kIop2Chcr) & kIopChcrFirstBit)
    LogVerboseWarning("First bit %x", s.iop.data[0]);
  const uint32_t bcr = Sif::IopRegister(Sif::kIop2Bcr);
  const uint64_t words = uint64_t{bcr & 0xFFFF} * (bcr >> 16);
  s.iop.counter = static_cast<int32_t>(std::min<uint64_t>(words, INT32_MAX));
  s.iop.end = 1;
  LogVerboseWarning("SIF2 IOP Tag: madr=%lx, counter=%lx (%08X_%08X)",
                    static_cast<unsigned long>(Sif::IopRegister(Sif::kIop2Madr)),
                    static_cast<unsigned long>(s.iop.counter), s.iop.data[0] >> 24, s.iop.data[0]);
}

// MADR 2 takes word 0 of the IOP tag when a block is done (SIF2 never loads one, so it becomes
// 0); a FIFO with data clears the GPU status's empty bit.
void AfterCopy()
{
  SifChannelState& s = Sif2State();
  if (s.iop.counter == 0)
    Sif::SetIopRegister(Sif::kIop2Madr, s.iop.data[0] & 0xFFFFFF);
  if (s.fifo.size > 0)
    Sif::ClearIopRegisterBits(Sif::kIopGpuStatus, Sif::kGpuStatusSif2Empty);
}

void RunSif2()
{
  SifChannelState& s = Sif2State();
  Sif::RunLoop(s, kSif2ControlBits, [&s] {
    const bool iop = Sif::IopWriteStep(s, Sif::kIop2Madr, true, kSif2IopEnd, SetUpBlock, AfterCopy);
    return Sif::EeReadStep(s, eeDmaChannel(kSif2Channel), kSif2Number, false) || iop;
  });
}

} // namespace

void sif2DmaStart()
{
  LogVerboseWarning("SIF2 EE CHCR %x", eeDmaChannel(kSif2Channel).CHCR);
  Sif::SetControlBits(kSif2ControlRunning);
  sif2State.ee.busy = 1;
  RunSif2();
}

void sif2IopDmaStart()
{
  sif2State.iop.busy = 1;
  sif2State.iop.end = 0;
}

void sif2IopEvent()
{
  SifChannelState& s = Sif2State();
  if (s.iop.end && s.iop.counter <= 0)
  {
    Sif::ClearIopRegisterBits(Sif::kIop2Chcr, Sif::kIopChcrBusy);
    Ee::IopLinks().RaiseDmaIcrIrq(2);
    return;
  }
  RunSif2();
}

// An empty FIFO reads 0 and stays empty.
void sif2ReadWord()
{
  SifChannelState& s = Sif2State();
  uint32_t& port = eeHwRegister32(EeReg::Sif2Word);
  if (s.fifo.size <= 0)
  {
    LogVerbose("SIF2 data port read while the FIFO is empty");
    s.fifo.size = 0;
    port = 0;
  }
  else
  {
    s.fifo.Read(&port, 1);
    if (s.fifo.size == 0)
      Sif::SetIopRegister(Sif::kIopGpuStatus, Sif::IopRegister(Sif::kIopGpuStatus) | Sif::kGpuStatusSif2Empty);
  }
  if (s.fifo.size <= kRefillBelow && s.iop.busy)
    RunSif2();
}
