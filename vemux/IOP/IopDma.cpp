#include "vemux/IOP/IopDma.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kDpcr = 0x10F0;
constexpr uint32_t kDpcr2 = 0x1570;

// Register offsets of a channel's words in iopHwRegs.
uint32_t ChannelBase(uint32_t channel)
{
  return channel < 7 ? 0x1080 + 16 * channel : 0x1500 + 16 * (channel - 7);
}

uint32_t Madr(uint32_t channel)
{
  return iopHwRead32(ChannelBase(channel));
}

uint32_t Bcr(uint32_t channel)
{
  return iopHwRead32(ChannelBase(channel) + 4);
}

uint32_t Chcr(uint32_t channel)
{
  return iopHwRead32(ChannelBase(channel) + 8);
}

bool Enabled(uint32_t channel)
{
  const uint32_t dpcr = channel < 7 ? iopHwRead32(kDpcr) : iopHwRead32(kDpcr2);
  return (dpcr >> (3 + 4 * (channel % 7))) & 1;
}

uint32_t RamOffset(uint32_t address)
{
  return address & (iopRamSize - 1);
}

// Hands RAM from `address` on to `visit` in pieces that never leave RAM: at its end the transfer
// goes on at its start, as single words through the address mask do.
template <typename Visit>
void ForEachRamPiece(uint32_t address, uint64_t bytes, uint32_t unit, Visit visit)
{
  uint32_t offset = RamOffset(address) & ~(unit - 1);
  while (bytes >= unit)
  {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(bytes, iopRamSize - offset)) & ~(unit - 1);
    visit(iopMemBase + offset, piece);
    bytes -= piece;
    offset = 0;
  }
}

// Drops compiled code over `bytes` of RAM from `ram` on, which a device wrote.
void ClearCompiledRam(const uint8_t* ram, uint32_t bytes)
{
  activeIopCpu->Clear(static_cast<uint32_t>(ram - iopMemBase), (bytes + 3) / 4);
}

// ForEachRamPiece for a device that fills RAM: compiled code over each piece is dropped.
template <typename Fill>
void FillRamPieces(uint32_t address, uint64_t bytes, uint32_t unit, Fill fill)
{
  ForEachRamPiece(address, bytes, unit, [&fill](uint8_t* ram, uint32_t piece) {
    fill(ram, piece);
    ClearCompiledRam(ram, piece);
  });
}

// Clears the start bit and raises the channel's flag; nothing when the channel was not busy.
void Complete(uint32_t channel)
{
  const uint32_t chcr_offset = ChannelBase(channel) + 8;
  const uint32_t chcr = iopHwRead32(chcr_offset);
  if (!(chcr & IopHw::kChcrStart))
    return;
  iopHwWrite32(chcr_offset, chcr & ~IopHw::kChcrStart);
  if (channel < 7)
    iopRaiseDmaIcrIrq(channel);
  else
    iopRaiseDmaIcr2Irq(channel - 7);
}

void Spu2Start(uint32_t core, uint32_t channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  const uint32_t words = (bcr & 0xFFFF) * (bcr >> 16);
  IopLinks& links = Iop::Links();
  const bool to_iop = chcr == 0x01000200;
  if (!to_iop && chcr != 0x01000201)
  {
    LogError("*** DMA %d - SPU unknown *** %x addr = %x size = %x", channel, chcr, madr, bcr);
    return;
  }
  if (words == 0)
  {
    // An empty transfer is still handed to the SPU2, which ends it.
    uint16_t* const ram = reinterpret_cast<uint16_t*>(iopMemBase + (RamOffset(madr) & ~1u));
    if (to_iop)
      links.Spu2DmaRead(core, ram, 0);
    else
      links.Spu2DmaWrite(core, ram, 0);
  }
  else if (to_iop)
  {
    FillRamPieces(madr, uint64_t{words} * 4, 2, [&links, core](uint8_t* ram, uint32_t bytes) {
      links.Spu2DmaRead(core, reinterpret_cast<uint16_t*>(ram), bytes / 2);
    });
  }
  else
  {
    ForEachRamPiece(madr, uint64_t{words} * 4, 2, [&links, core](uint8_t* ram, uint32_t bytes) {
      links.Spu2DmaWrite(core, reinterpret_cast<const uint16_t*>(ram), bytes / 2);
    });
  }
}

void RamWord(uint32_t address, uint32_t value)
{
  uint8_t* place = iopMemBase + RamOffset(address);
  std::memcpy(place, &value, sizeof(value));
  ClearCompiledRam(place, sizeof(value));
}

} // namespace

void iopDmaCopyToRam(uint32_t madr, const void* source, uint32_t bytes)
{
  const uint8_t* in = static_cast<const uint8_t*>(source);
  FillRamPieces(madr, bytes, 1, [&in](uint8_t* ram, uint32_t piece) {
    std::memcpy(ram, in, piece);
    in += piece;
  });
}

void iopDmaStart(uint32_t channel)
{
  const uint32_t chcr = Chcr(channel);
  if (!(chcr & IopHw::kChcrStart) || !Enabled(channel))
    return;
  const uint32_t madr = Madr(channel);
  const uint32_t bcr = Bcr(channel);
  switch (channel)
  {
    case 3: Iop::Links().CdromDma(madr, bcr, chcr); break;
    case 4: iopSpu2Core0DmaStart(madr, bcr, chcr); break;
    case 6: iopOtClearDmaStart(madr, bcr, chcr); break;
    case 7: iopSpu2Core1DmaStart(madr, bcr, chcr); break;
    case 8: iopDev9DmaStart(madr, bcr, chcr); break;
    case 9: iopSif0DmaStart(madr, bcr, chcr); break;
    case 10: iopSif1DmaStart(madr, bcr, chcr); break;
    case 11: iopSio2InDmaStart(madr, bcr, chcr); break;
    case 12: iopSio2OutDmaStart(madr, bcr, chcr); break;
    default: break;
  }
}

void iopSpu2Core0DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  Spu2Start(0, 4, madr, bcr, chcr);
}

void iopSpu2Core1DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  Spu2Start(1, 7, madr, bcr, chcr);
}

// A list running toward lower addresses, each entry pointing at the next lower word, the lowest
// holding the end marker.
void iopOtClearDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (chcr == 0x11000002)
  {
    for (uint32_t i = 0; i < bcr; i++)
      RamWord(madr - 4 * i, (madr - 4 * (i + 1)) & 0x00FFFFFF);
    RamWord(madr - 4 * (bcr - 1), 0x00FFFFFF);
  }
  const uint32_t chcr_offset = ChannelBase(6) + 8;
  iopHwWrite32(chcr_offset, iopHwRead32(chcr_offset) & ~IopHw::kChcrStart);
  iopRaiseDmaIcrIrq(6);
}

void iopDev9DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  const uint64_t bytes = uint64_t{bcr & 0xFFFF} * 8 * (bcr >> 16);
  IopLinks& links = Iop::Links();
  switch (chcr & 0x01000201)
  {
    case 0x01000201:
      ForEachRamPiece(madr, bytes, 1, [&links](uint8_t* ram, uint32_t piece) { links.Dev9DmaWrite(ram, piece); });
      break;
    case 0x01000200:
      FillRamPieces(madr, bytes, 1, [&links](uint8_t* ram, uint32_t piece) { links.Dev9DmaRead(ram, piece); });
      break;
    default: break;
  }
}

void iopSif0DmaStart(uint32_t, uint32_t, uint32_t)
{
  Iop::Links().SifDmaStart(9);
}

void iopSif1DmaStart(uint32_t, uint32_t, uint32_t)
{
  Iop::Links().SifDmaStart(10);
}

void iopSio2InDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  IopLinks& links = Iop::Links();
  links.Sio2SetDmaBlockSize((bcr & 0xFFFF) * 4);
  if (chcr != 0x01000201)
    return;
  for (uint32_t block = 0; block < (bcr >> 16); block++)
    for (uint32_t i = 0; i < (bcr & 0xFFFF) * 4; i++)
      links.Sio2Write8(iopReadMem8(madr++));
  iopHwWrite32(ChannelBase(11), madr);
  iopScheduleEvent(kIopEventSio2InDma, static_cast<int32_t>(((bcr >> 16) * (bcr & 0xFFFF)) >> 2));
}

void iopSio2OutDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
  if (chcr != 0x41000200)
    return;
  const uint32_t bytes = (bcr & 0xFFFF) * 4 * (bcr >> 16);
  IopLinks& links = Iop::Links();
  for (uint32_t i = 0; i < bytes; i++)
    iopWriteMem8(madr++, links.Sio2Read8());
  iopHwWrite32(ChannelBase(12), madr);
  iopScheduleEvent(kIopEventSio2OutDma, static_cast<int32_t>(bytes >> 2));
}

void iopSpu2Core0DmaDone()
{
  Iop::Links().Spu2DmaDone(0);
  Complete(4);
}

void iopSpu2Core1DmaDone()
{
  Iop::Links().Spu2DmaDone(1);
  Complete(7);
}

void iopDev9DmaDone()
{
  Complete(8);
}

void iopSio2InDmaDone()
{
  Complete(11);
}

void iopSio2OutDmaDone()
{
  Complete(12);
}

