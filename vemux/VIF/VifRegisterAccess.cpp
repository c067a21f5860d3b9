// The EE's reads and writes of the VIF register blocks (FBRST actions, the STAT direction bit,
// MARK, the row and column registers) and the hardware reset of each unit.
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifFifo.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"
#include "vemux/VIF/VifUnpackStages.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kRegStat = 0x00;
constexpr uint32_t kRegFbrst = 0x10;
constexpr uint32_t kRegMark = 0x30;
constexpr uint32_t kRegRow0 = 0x100;
constexpr uint32_t kRegCol0 = 0x140;
constexpr uint32_t kRegEnd = 0x180;
constexpr uint32_t kFbrstRst = 1u << 0;
constexpr uint32_t kFbrstFbk = 1u << 1;
constexpr uint32_t kFbrstStp = 1u << 2;
constexpr uint32_t kFbrstStc = 1u << 3;

uint32_t Offset(uint32_t address)
{
  return address & 0x3FF;
}

// Zeroes the state from cmdAddr on; the row and column registers stay.
void ClearFromCommand(VifUnitState& s)
{
  constexpr size_t from = offsetof(VifUnitState, cmdAddr);
  std::memset(reinterpret_cast<uint8_t*>(&s) + from, 0, sizeof(VifUnitState) - from);
}

void ForceBreak(uint32_t unit)
{
  VifRegisters& r = vifRegisters(unit);
  if (unit == 0)
  {
    eeCancelEvent(kEeEventVif0Dma);
  }
  else
  {
    eeCancelEvent(kEeEventVif1Dma);
    eeCancelEvent(kEeEventVif1Mfifo);
  }
  r.stat.value = (r.stat.value & ~0x203u) | VifStat::Vfs;
  if (unit == 1)
    VifUnit::Stall(1, kVifStallInterrupt);
  LogInfo("vif%u force break", unit);
}

void Stop(uint32_t unit)
{
  VifRegisters& r = vifRegisters(unit);
  r.stat.value = (r.stat.value & ~0x103u) | VifStat::Vss;
  VifUnit::Stall(unit, kVifStallInterrupt);
}

void StallCancel(uint32_t unit)
{
  VifRegisters& r = vifRegisters(unit);
  const bool was_stopped = (r.stat.value & VifStat::StopBits) != 0;
  r.stat.value &= ~0x3F00u;
  if (!was_stopped)
    return;
  vifDmaCycles[unit] = 0;
  if (VifUnit::ChannelRunning(unit))
  {
    if (unit == 0)
      eeScheduleEvent(kEeEventVif0Dma, 0);
    else if (!(r.stat.value & VifStat::Fdr))
      eeScheduleEvent(VifUnit::ChannelEvent(unit), 0);
  }
  vifResumeFifo(unit);
}

void Reset(uint32_t unit)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  vifFifoDrop(unit);
  if (unit == 0)
  {
    ClearFromCommand(s);
    VifUnit::Channel(0).QWC = 0;
    eeCancelEvent(kEeEventVif0Dma);
    std::memset(eeHwRegs + (kVifFifoPort[0] & 0xFFFF), 0, 16);
    s.done = 1;
    VifUnit::Channel(0).CHCR &= ~VifUnit::kChcrStr;
    r.err.value = 0;
    r.stat.value &= ~(0x3u | 0xF00u | 0x0F000000u);
    return;
  }
  const uint8_t ring_empty = s.inProgress & kVifInProgressRingEmpty;
  ClearFromCommand(s);
  s.inProgress = ring_empty;
  r.mskpath3.value = 0;
  *gifUnit.gifStat &= ~kGifStatM3P;
  r.err.value = 0;
  r.stat.value = 0;
}

void WriteFbrst(uint32_t unit, uint32_t value)
{
  if (value & kFbrstFbk)
    ForceBreak(unit);
  if (value & kFbrstStp)
    Stop(unit);
  if (value & kFbrstStc)
    StallCancel(unit);
  if (value & kFbrstRst)
    Reset(unit);
}

// VIF1_STAT: only FDR is writable. Turning the direction stops a running transfer.
void WriteVif1Stat(uint32_t value)
{
  VifRegisters& r = vifRegisters(1);
  EeDmaChannelRegs& channel = VifUnit::Channel(1);
  const uint32_t fdr = value & VifStat::Fdr;
  if (fdr != (r.stat.value & VifStat::Fdr))
  {
    if (!(r.stat.value & (VifStat::StopBits | VifStat::Int)) || channel.QWC != 0)
    {
      if (VifUnit::ChannelRunning(1))
      {
        channel.QWC = 0;
        eeRaiseDmacIrq(1);
        channel.CHCR &= ~VifUnit::kChcrStr;
      }
      eeCancelEvent(kEeEventVif1Dma);
      eeCancelEvent(kEeEventVif1Mfifo);
    }
  }
  r.stat.value &= ~(VifStat::Fdr | VifStat::Fqc);
  if (fdr)
    r.stat.value |= VifStat::Fdr | (std::min<uint32_t>(vif1State.gsDownloadSize, 16) << VifStat::FqcShift);
  else if (VifUnit::ChannelRunning(1))
    eeScheduleEvent(kEeEventVif1Dma, 0);
}

uint32_t RegisterRead(uint32_t unit, uint32_t address)
{
  const uint32_t offset = Offset(address);
  if (offset < kRegRow0 || offset >= kRegEnd)
    return eeHwRegister32(address);
  const VifUnitState* s = &vifStates[unit];
  if (unit == 1 && VifUnit::Vu1ThreadInUse())
    s = &Vif::VuLinks().Vif1ThreadState();
  const uint32_t index = ((offset - kRegRow0) >> 4) & 3;
  return offset < kRegCol0 ? s->row[index] : s->col[index];
}

bool RegisterWrite(uint32_t unit, uint32_t address, uint32_t value)
{
  const uint32_t offset = Offset(address);
  VifRegisters& r = vifRegisters(unit);
  VifUnitState& s = vifStates[unit];
  if (offset == kRegStat)
  {
    if (unit == 1)
      WriteVif1Stat(value);
    return false;
  }
  if (offset == kRegFbrst)
  {
    WriteFbrst(unit, value);
    return false;
  }
  if (offset == kRegMark)
    r.stat.value &= ~VifStat::Mrk;
  if (offset < kRegRow0 || offset >= kRegEnd)
    return true;
  const uint32_t index = ((offset - kRegRow0) >> 4) & 3;
  const bool row = offset < kRegCol0;
  (row ? s.row : s.col)[index] = value;
  if (unit == 1 && VifUnit::Vu1ThreadInUse())
  {
    if (row)
      Vif::VuLinks().QueueVif1RowWrite(s.row);
    else
      Vif::VuLinks().QueueVif1ColumnWrite(s.col);
  }
  return false;
}

void HardwareReset(uint32_t unit)
{
  vifStates[unit] = VifUnitState{};
  std::memset(&vifRegisters(unit), 0, kVifRegisterBytes);
  vifFifoDrop(unit);
  vifResetUnpack(unit);
}

} // namespace

uint32_t vif0RegisterRead(uint32_t address)
{
  return RegisterRead(0, address);
}

uint32_t vif1RegisterRead(uint32_t address)
{
  return RegisterRead(1, address);
}

bool vif0RegisterWrite(uint32_t address, uint32_t value)
{
  return RegisterWrite(0, address, value);
}

bool vif1RegisterWrite(uint32_t address, uint32_t value)
{
  return RegisterWrite(1, address, value);
}

void vif0Reset()
{
  HardwareReset(0);
}

void vif1Reset()
{
  HardwareReset(1);
}
