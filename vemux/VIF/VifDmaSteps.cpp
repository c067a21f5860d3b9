#include "vemux/VIF/VifDmaSteps.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kFifoDepth[2] = {8, 16};
constexpr uint32_t kDmacStadr = 0x1000E060;
constexpr uint32_t kDirect = 0x50;
constexpr uint32_t kDirectHl = 0x51;

} // namespace

uint32_t VifDma::Mfd()
{
  return (eeHwRegister32(EeReg::DmacCtrl) >> 2) & 3;
}

uint32_t VifDma::Std()
{
  return (eeHwRegister32(EeReg::DmacCtrl) >> 6) & 3;
}

void VifDma::SetFifoCount(uint32_t unit, uint32_t quadwords)
{
  uint32_t& stat = vifRegisters(unit).stat.value;
  stat = (stat & ~VifStat::Fqc) | (std::min(quadwords, kFifoDepth[unit]) << VifStat::FqcShift);
}

void VifDma::SetFifoCount(uint32_t unit)
{
  SetFifoCount(unit, VifUnit::Channel(unit).QWC);
}

void VifDma::Start(uint32_t unit, bool chain, uint8_t normalMode)
{
  VifUnitState& s = vifStates[unit];
  const EeDmaChannelRegs& channel = VifUnit::Channel(unit);
  if (channel.QWC == 0)
  {
    s.dmaMode = 2;
    s.done = 0;
    s.inProgress &= ~kVifInProgressTagData;
    return;
  }
  if (chain)
  {
    // The tag kept in CHCR ends the chain when it was refe or end, or its IRQ bit is taken.
    const uint32_t id = (channel.CHCR >> 28) & 7;
    s.dmaMode = 2;
    s.done = id == 0 || id == 7 || ((channel.CHCR >> 31) && (channel.CHCR & kDmaChcrTie));
  }
  else
  {
    if (unit == 1 && Std() == 1)
      LogInfo("DMA Stall Control on VIF1 normal not implemented - Report which game to VEMUX Team");
    s.dmaMode = normalMode;
    if (s.resumeOffsetEnabled && !s.done)
      LogVerboseWarning("Warning! VIF%u starting a Normal transfer with vif offset set (Possible force stop?)", unit);
    s.done = 1;
  }
  s.inProgress |= kVifInProgressTagData;
}

bool VifDma::RaiseStalledInterrupt(uint32_t unit, int32_t event, bool er1Masks, bool stopStalls)
{
  VifUnitState& s = vifStates[unit];
  if (!(s.irqPending > 0 && s.stallEnabled && s.stallReason == kVifStallInterrupt))
    return false;
  VifUnit::RaiseInterrupt(unit, er1Masks);
  uint32_t& stat = vifRegisters(unit).stat.value;
  if (!stopStalls || !(stat & VifStat::StopBits))
    return false;
  SetFifoCount(unit);
  if (VifUnit::Channel(unit).QWC == 0 && s.done)
    return false;
  stat = (stat & ~VifStat::Vps) | VifStat::VpsStopped;
  eeSetEventDmaStall(event, true);
  return true;
}

void VifDma::UpdateVps(uint32_t unit)
{
  const VifUnitState& s = vifStates[unit];
  uint32_t& stat = vifRegisters(unit).stat.value;
  if (s.cmd == 0)
    stat &= ~VifStat::Vps;
  else if (s.done && VifUnit::Channel(unit).QWC == 0)
    stat = (stat & ~VifStat::Vps) | VifStat::VpsWaitingForData;
}

void VifDma::TransferBlock(uint32_t unit, bool read)
{
  VifUnitState& s = vifStates[unit];
  EeDmaChannelRegs& channel = VifUnit::Channel(unit);
  const auto* data = reinterpret_cast<const uint32_t*>(dmaTranslateAddress(channel.MADR, !read));
  if (!data)
  {
    // The block is lost; the chain goes on with its next tag.
    s.cmd = 0;
    s.cmdWordsLeft = 0;
    channel.QWC = 0;
    return;
  }
  const uint32_t offset = s.resumeOffsetEnabled ? s.resumeOffset : 0;
  vifTransfer(unit, data + offset, 4 * channel.QWC - offset, false);
}

bool VifDma::FeedTagWords(uint32_t unit, const EeDmaTag& tag)
{
  VifUnitState& s = vifStates[unit];
  // The tag's upper 64 bits in the last two words of a quadword, as the unit receives them.
  const uint32_t words[4] = {0, 0, tag.words[2], tag.words[3]};
  if (!s.resumeOffsetEnabled)
  {
    s.resumeOffset = 2;
    s.resumeOffsetEnabled = 1;
  }
  vifTransfer(unit, words + s.resumeOffset, 4 - s.resumeOffset, true);
  // Words left over (a stall, or a command that waits) are fed again when the tag is re-read.
  return s.resumeOffsetEnabled != 0;
}

bool VifDma::ReadChainTag(uint32_t unit, const char* name)
{
  VifUnitState& s = vifStates[unit];
  EeDmaChannelRegs& channel = VifUnit::Channel(unit);
  if (!(eeHwRegister32(EeReg::DmacCtrl) & kDmacCtrlEnable) || (vifRegisters(unit).stat.value & VifStat::Vss))
    return false;
  const auto* tag = reinterpret_cast<const EeDmaTag*>(dmaTranslateAddress(channel.TADR, false));
  // A bus error is retried at the next event until the EE stops the channel.
  if (!channel.LoadTagChecked(name, tag))
    return true;
  channel.MADR = tag->Address();
  vifDmaCycles[unit] += 1;
  s.inProgress &= ~kVifInProgressTagData;
  // Stall control with VIF1 as the source: a refs block that would pass the stall address waits,
  // and its tag is read again at the next event.
  if (unit == 1 && !s.done && Std() == 1 && tag->Id() == kDmaTagRefs &&
      channel.MADR + 16 * channel.QWC > (eeHwRegister32(kDmacStadr) & 0x7FFFFFFF))
  {
    eeRaiseDmacIrq(kDmacStallCause);
    eeSetEventDmaStall(kEeEventVif1Dma, true);
    return true;
  }
  if ((channel.CHCR & kDmaChcrTte) && FeedTagWords(unit, *tag))
  {
    channel.QWC = 0;
    return true;
  }
  StepChain(unit, tag->Id(), tag->Irq());
  return true;
}

void VifDma::StepChain(uint32_t unit, uint32_t id, bool irq)
{
  VifUnitState& s = vifStates[unit];
  EeDmaChannelRegs& channel = VifUnit::Channel(unit);
  s.resumeOffset = 0;
  s.resumeOffsetEnabled = 0;
  s.done |= channel.StepChainWithCallStack(id);
  if (channel.QWC != 0)
    s.inProgress |= kVifInProgressTagData;
  else
    s.inProgress &= ~kVifInProgressTagData;
  if ((channel.CHCR & kDmaChcrTie) && irq)
    s.done = 1;
}

void VifDma::EndChannel(uint32_t unit, int32_t event)
{
  VifUnitState& s = vifStates[unit];
  VifUnit::Channel(unit).CHCR &= ~VifUnit::kChcrStr;
  s.stallEnabled = 0;
  s.resumeOffsetEnabled = 0;
  if (s.queuedProgram)
    vifRunQueuedProgram(unit);
  vifDmaCycles[unit] = 0;
  eeRaiseDmacIrq(unit);
  eeSetEventDmaStall(event, false);
}

bool VifDma::Vif1WaitsForPath2()
{
  const uint32_t code = vif1State.cmd & 0x7F;
  if (code == kDirectHl)
  {
    const uint32_t stat = *gifUnit.gifStat;
    return (stat & (1u << kGifStatApathShift)) || (stat & (kGifStatPse | kGifStatDir)) || gifUnit.signal.queued;
  }
  return code == kDirect && !gifUnit.Path2MayRun();
}

bool VifDma::Vif1TowardsVif()
{
  return VifUnit::Channel(1).CHCR & kChcrDir;
}
