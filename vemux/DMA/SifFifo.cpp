#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeMemory.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kFifoWords = 128;

// The IOP RAM word at `address`, word-aligned and masked into RAM; null without RAM.
uint8_t* IopWord(uint32_t address)
{
  uint8_t* ram = Ee::IopLinks().Ram();
  return ram ? ram + (address & (iopRamSize - 4)) : nullptr;
}

} // namespace

void SifFifo::Write(const uint32_t* from, int32_t n)
{
  for (int32_t done = 0; done < n;)
  {
    const int32_t pos = writePos & (kFifoWords - 1);
    const int32_t piece = std::min(n - done, kFifoWords - pos);
    std::memcpy(data + pos, from + done, sizeof(uint32_t) * piece);
    writePos = (pos + piece) & (kFifoWords - 1);
    done += piece;
  }
  size += std::max(n, 0);
}

void SifFifo::Read(uint32_t* to, int32_t n)
{
  for (int32_t done = 0; done < n;)
  {
    const int32_t pos = readPos & (kFifoWords - 1);
    const int32_t piece = std::min(n - done, kFifoWords - pos);
    std::memcpy(to + done, data + pos, sizeof(uint32_t) * piece);
    readPos = (pos + piece) & (kFifoWords - 1);
    done += piece;
  }
  size -= std::max(n, 0);
}

uint32_t Sif::IopRegister(uint32_t address)
{
  return Ee::IopLinks().HwRegister(address);
}

void Sif::SetIopRegister(uint32_t address, uint32_t value)
{
  Ee::IopLinks().SetHwRegister(address, value);
}

void Sif::ClearIopRegisterBits(uint32_t address, uint32_t bits)
{
  SetIopRegister(address, IopRegister(address) & ~bits);
}

void Sif::ReadIopWords(uint32_t address, uint32_t* to, int32_t n)
{
  for (int32_t i = 0; i < n; i++)
  {
    const uint8_t* word = IopWord(address + 4 * i);
    to[i] = 0;
    if (word)
      std::memcpy(&to[i], word, sizeof(uint32_t));
  }
}

void Sif::FifoFromIop(SifFifo& fifo, uint32_t address, int32_t n)
{
  uint32_t words[kFifoWords];
  while (n > 0)
  {
    const int32_t piece = std::min(n, kFifoWords);
    ReadIopWords(address, words, piece);
    fifo.Write(words, piece);
    address += 4 * piece;
    n -= piece;
  }
}

void Sif::FifoToIop(SifFifo& fifo, uint32_t address, int32_t n)
{
  uint32_t words[kFifoWords];
  while (n > 0)
  {
    const int32_t piece = std::min(n, kFifoWords);
    fifo.Read(words, piece);
    for (int32_t i = 0; i < piece; i++)
    {
      if (uint8_t* word = IopWord(address + 4 * i))
        std::memcpy(word, &words[i], sizeof(uint32_t));
    }
    address += 4 * piece;
    n -= piece;
  }
}

void Sif::SetControlBits(uint32_t bits)
{
  eeHwRegister32(EeReg::SubBusControl) |= bits;
}

void Sif::ClearControlBits(uint32_t bits)
{
  eeHwRegister32(EeReg::SubBusControl) &= ~bits;
}

void Sif::FinishIopSide(SifChannelState& state, const IopSideEnd& how)
{
  state.iop.data[0] = 0;
  state.iop.busy = 0;
  if (!how.keepEnd)
    state.iop.end = 0;
  if (state.iop.cycles == 0)
  {
    LogVerboseWarning("%s", how.zeroCycles);
    state.iop.cycles = 1;
  }
  if (how.halveLongRuns && state.iop.cycles > 1000)
    state.iop.cycles /= 2;
  Ee::IopLinks().ScheduleEvent(how.event, state.iop.cycles);
}

void Sif::EndEeChannel(uint32_t base, uint32_t number)
{
  eeRaiseDmacIrq(number);
  eeDmaChannel(base).CHCR &= ~(1u << 8);
}

void Sif::EndIopChannel(uint32_t chcr, uint32_t index)
{
  ClearIopRegisterBits(chcr, kIopChcrBusy);
  Ee::IopLinks().RaiseDmaIcr2Irq(index);
}
