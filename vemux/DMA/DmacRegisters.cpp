#include "vemux/DMA/DmacRegisters.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

uint16_t dmacHeldStarts = 0;
bool dmacMod3Warned = false;

namespace {

constexpr uint32_t kEnableSuspend = 1u << 16;
constexpr uint32_t kVif1StatWaitsForVu = 1u << 2;

struct ChannelInfo
{
  uint32_t base;
  const char* name;
  int32_t event;
  // Also cancelled when the EE stops the channel; -1 none.
  int32_t mfifoEvent;
};

const ChannelInfo kChannels[10] = {
  {0x10008000, "Vif 0", kEeEventVif0Dma, -1},
  {0x10009000, "Vif 1", kEeEventVif1Dma, kEeEventVif1Mfifo},
  {0x1000A000, "GIF", kEeEventGifDma, kEeEventGifMfifo},
  {0x1000B000, "Ipu 0", kEeEventIpuOutDma, -1},
  {0x1000B400, "Ipu 1", kEeEventIpuInDma, -1},
  {0x1000C000, "Sif 0", kEeEventSif0Dma, -1},
  {0x1000C400, "Sif 1", kEeEventSif1Dma, -1},
  {0x1000C800, "Sif 2", kEeEventSif2Dma, -1},
  {0x1000D000, "SPR 0", kEeEventScratchpadOutDma, -1},
  {0x1000D400, "SPR 1", kEeEventScratchpadInDma, -1},
};

// The channel whose register block holds `address`, or -1.
int ChannelOf(uint32_t address)
{
  for (int i = 0; i < 10; i++)
  {
    const uint32_t base = kChannels[i].base;
    if (address >= base && address < base + 0x100)
      return i;
  }
  return -1;
}

template <int N>
void StartWithoutEngine()
{
  LogVerbose("%s DMA start: no transfer engine", kChannels[N].name);
}

bool Running(int channel)
{
  return eeHwRegister32(kChannels[channel].base) & kDmaChcrRunning;
}

void RunHandler(int32_t event)
{
  eeEventHandlers[event]();
  eeCpuRegs.pendingEvents &= ~(1u << event);
}

// One pass of a running channel's engine for the "DMABusy" completion.
void RunChannelOnce(int channel)
{
  if (channel == 1 && (eeHwRegister32(EeReg::Vif1Stat) & kVif1StatWaitsForVu))
  {
    eeEventHandlers[kEeEventVif1WaitVu]();
    eeCpuRegs.pendingEvents &= ~(1u << kEeEventVif1Dma);
    return;
  }
  RunHandler(kChannels[channel].event);
}

struct ChannelSnapshot
{
  uint32_t chcr, madr, qwc, tadr;
  bool operator==(const ChannelSnapshot&) const = default;
};

ChannelSnapshot Snapshot(int channel)
{
  const EeDmaChannelRegs& regs = eeDmaChannel(kChannels[channel].base);
  return {regs.CHCR, regs.MADR, regs.QWC, regs.TADR};
}

// "DMABusy": a register write to a running channel first lets its transfer end. The engine runs
// while it makes progress; a channel that cannot go on (masked, stalled, waiting) gets the write
// after a pass without progress. False when the write is dropped.
bool CompleteBeforeWrite(int channel, uint32_t address)
{
  switch (channel)
  {
    case 3:
    case 4: return (address & 0xFF) == 0x20;
    case 5:
    case 6:
    case 7: return false;
    default: break;
  }
  while (Running(channel))
  {
    const ChannelSnapshot before = Snapshot(channel);
    RunChannelOnce(channel);
    if (Snapshot(channel) == before)
    {
      LogVerboseWarning("%s DMA busy: the transfer cannot go on; register %08x written anyway",
                        kChannels[channel].name, address);
      break;
    }
  }
  return true;
}

void Start(int channel)
{
  dmacStartOperations[channel]();
}

bool WriteChcr(int channel, uint32_t value)
{
  const ChannelInfo& info = kChannels[channel];
  EeDmaChannelRegs& regs = eeDmaChannel(info.base);
  if (regs.CHCR & kDmaChcrRunning)
  {
    if (value & kDmaChcrRunning)
      return false;
    regs.CHCR &= ~kDmaChcrRunning;
    eeCancelEvent(info.event);
    dmacHeldStarts &= ~(1u << channel);
    if (info.mfifoEvent >= 0)
    {
      eeCancelEvent(info.mfifoEvent);
      dmacHeldStarts &= ~(1u << info.mfifoEvent);
    }
    return false;
  }
  if ((value & kDmaChcrModMask) == kDmaChcrModMask)
  {
    value = (value & ~kDmaChcrModMask) | kDmaChcrModChain;
    if (!dmacMod3Warned)
    {
      LogVerboseWarning("%s CHCR.MOD set to 3, assuming 1 (chain)", info.name);
      dmacMod3Warned = true;
    }
  }
  regs.CHCR = value;
  if ((value & kDmaChcrRunning) && (value & kDmaChcrModMask) == 0 && regs.QWC == 0)
    regs.QWC = 0x10000;
  if (value & kDmaChcrRunning)
  {
    if (dmacCanStartChannels())
      Start(channel);
    else
      dmacHeldStarts |= 1u << channel;
  }
  return false;
}

} // namespace

DmacStartOperation dmacStartOperations[10] = {
  StartWithoutEngine<0>, StartWithoutEngine<1>, gifDmaStart, StartWithoutEngine<3>,
  StartWithoutEngine<4>, StartWithoutEngine<5>, StartWithoutEngine<6>, StartWithoutEngine<7>,
  StartWithoutEngine<8>, StartWithoutEngine<9>,
};

bool dmacCanStartChannels()
{
  return (eeHwRegister32(EeReg::DmacCtrl) & kDmacCtrlEnable) && ((eeHwRegister32(EeReg::DmacEnabler) >> 16) & 0xFF) == 0;
}

void dmacRunHeldStarts()
{
  for (int channel = 0; channel < 10; channel++)
  {
    if (!(dmacHeldStarts & (1u << channel)))
      continue;
    if (Running(channel) && dmacCanStartChannels())
    {
      dmacHeldStarts &= ~(1u << channel);
      Start(channel);
    }
  }
}

bool dmacRegisterWrite(uint32_t address, uint32_t& value)
{
  const int channel = ChannelOf(address);
  if (g_emulator_config.Gamefixes.DMABusy && channel >= 0 && (address & 0xF0) != 0 && Running(channel) &&
      dmacCanStartChannels())
  {
    if (!CompleteBeforeWrite(channel, address))
      return false;
  }

  if (channel >= 0)
  {
    const uint32_t offset = address - kChannels[channel].base;
    if (offset == 0x00)
      return WriteChcr(channel, value);
    if (offset == 0x20)
    {
      eeHwRegister32(address) = value & 0xFFFF;
      return false;
    }
    if (channel >= 8 && offset == 0x10)
    {
      eeHwRegister32(address) = value & 0x7FFFFFFF;
      return false;
    }
    if (channel >= 8 && offset == 0x80)
    {
      eeHwRegister32(address) = value & 0x3FF0;
      return false;
    }
    return true;
  }

  switch (address)
  {
    case EeReg::DmacCtrl:
    {
      uint32_t& ctrl = eeHwRegister32(EeReg::DmacCtrl);
      const bool was_enabled = ctrl & kDmacCtrlEnable;
      ctrl = value;
      if (!was_enabled && (value & kDmacCtrlEnable) && dmacHeldStarts)
        dmacRunHeldStarts();
      return false;
    }
    case EeReg::DmacStat:
    case EeReg::DmacStatAlias:
    {
      uint32_t& stat = eeHwRegister32(EeReg::DmacStat);
      stat = (stat & ~(value & 0xFFFF)) ^ (value & 0xFFFF0000);
      eeTestDmacInterrupt();
      return false;
    }
    case EeReg::DmacEnableW:
    {
      uint32_t& enablew = eeHwRegister32(EeReg::DmacEnableW);
      const bool was_suspended = enablew & kEnableSuspend;
      enablew = value;
      eeHwRegister32(EeReg::DmacEnabler) = value;
      if (was_suspended && !(value & kEnableSuspend) && dmacHeldStarts)
        dmacRunHeldStarts();
      return false;
    }
    default: return true;
  }
}
