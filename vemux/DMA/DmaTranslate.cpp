#include "vemux/DMA/DmaChannel.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"

#include "common/Logger.h"

namespace {


uint8_t* Scratchpad(uint32_t address)
{
  return eeMemBase + kEeScratchpadOffset + (address & 0x3FF0);
}

} // namespace

uint8_t* dmaTranslateAddress(uint32_t address, bool write)
{
  if (address & 0x80000000)
    return Scratchpad(address);
  const uint32_t a = address & 0x1FFFFFF0;
  if (a < eeRamSize)
    return eeMemBase + a;
  if (a < 0x10000000)
    return eeMemBase + (write ? kEeZeroWriteOffset : kEeZeroReadOffset);
  if (a <= 0x10003FFF)
    return Scratchpad(address);
  LogError("*VEMUX*: DMA error: %8.8x", a);
  return nullptr;
}

uint8_t* EeDmaChannelRegs::TranslateOrFault(uint32_t address, uint32_t channel, bool write)
{
  uint8_t* host = dmaTranslateAddress(address, write);
  if (host)
    return host;
  LogError("%s BUSERR", "dmaGetAddr");
  eeHwRegister32(EeReg::DmacStat) |= (1u << (channel & 15)) | kDmacBusError;
  CHCR &= ~kDmaChcrRunning;
  return nullptr;
}

const EeDmaTag* EeDmaChannelRegs::FetchTag(uint32_t address, uint32_t channel)
{
  const auto* tag = reinterpret_cast<const EeDmaTag*>(TranslateOrFault(address, channel, false));
  if (tag)
    LoadTag(*tag);
  return tag;
}

bool EeDmaChannelRegs::LoadTagChecked(const char* name, const EeDmaTag* tag)
{
  if (!tag)
  {
    LogError("%s BUSERR", name);
    eeHwRegister32(EeReg::DmacStat) |= kDmacBusError;
    return false;
  }
  LoadTag(*tag);
  return true;
}

void EeDmaChannelRegs::LoadTag(const EeDmaTag& tag)
{
  CHCR = (CHCR & 0xFFFF) | (tag.Upper() << 16);
  QWC = tag.Qwc();
}
