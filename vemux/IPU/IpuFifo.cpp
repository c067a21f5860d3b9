#include "vemux/IPU/IpuFifo.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IPU/IpuState.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kQuadBytes = 16;
constexpr uint32_t kPosMask = 31;
constexpr uint32_t kIpuInChcr = 0x1000B400;
constexpr uint32_t kIpuInQwc = 0x1000B420;
constexpr uint32_t kChcrStr = 0x100;
// The delay of event 4 that marks IPU1 DMA parked until the input FIFO has room.
constexpr int32_t kInDmaParked = 0x9999;

void CopyIn(IpuFifo& fifo, const uint8_t* source, uint32_t count)
{
  for (uint32_t i = 0; i < count; i++)
  {
    std::memcpy(&fifo.data[fifo.writePos], source + i * kQuadBytes, kQuadBytes);
    fifo.writePos = (fifo.writePos + 4) & kPosMask;
  }
}

void CopyOut(IpuFifo& fifo, uint8_t* destination, uint32_t count)
{
  for (uint32_t i = 0; i < count; i++)
  {
    std::memcpy(destination + i * kQuadBytes, &fifo.data[fifo.readPos], kQuadBytes);
    fifo.readPos = (fifo.readPos + 4) & kPosMask;
  }
}

void WakeParkedInDma(int32_t delay)
{
  if ((eeHwRegister32(kIpuInChcr) & kChcrStr) && eeCpuRegs.eventDelay[kEeEventIpuInDma] == kInDmaParked)
    eeScheduleEvent(kEeEventIpuInDma, delay);
}

void SetOutCount(uint32_t count)
{
  ipuCtrl() = (ipuCtrl() & ~IpuCtrl::OfcMask) | (count << IpuCtrl::OfcShift);
}

} // namespace

uint32_t ipuInFifoWriteDma(const void* source, uint32_t count)
{
  const uint32_t n = std::min(8 - ipuBitstream.inCount, count);
  CopyIn(ipuFifo.in, static_cast<const uint8_t*>(source), n);
  ipuBitstream.inCount += n;
  if (ipuBitstream.inCount == 8)
    ipuInFifoWantsData = 0;
  return n;
}

void ipuInFifoWrite(const void* source)
{
  if (ipuBitstream.inCount == 8)
    return;
  ipuInFifoWriteDma(source, 1);
  if (ipuCtrl() & IpuCtrl::Busy)
  {
    ipuWaitingForInput = 0;
    ipuWaitingForOutput = 0;
    if (!(eeCpuRegs.pendingEvents & (1u << kEeEventIpuProcess)))
      eeScheduleEvent(kEeEventIpuProcess, 4);
  }
}

uint32_t ipuInFifoRead(void* destination)
{
  if (ipuBitstream.inCount < 2)
  {
    ipuInFifoWantsData = 1;
    WakeParkedInDma(static_cast<int32_t>(std::min<uint32_t>(eeHwRegister32(kIpuInQwc), 8)));
  }
  if (ipuBitstream.inCount == 0)
    return 0;
  CopyOut(ipuFifo.in, static_cast<uint8_t*>(destination), 1);
  ipuBitstream.inCount--;
  return 1;
}

uint32_t ipuOutFifoWrite(const void* source, uint32_t count)
{
  const uint32_t n = std::min(8 - ipuOutFifoCount(), count);
  CopyIn(ipuFifo.out, static_cast<const uint8_t*>(source), n);
  SetOutCount(ipuOutFifoCount() + n);
  if (eeHwRegister32(0x1000B000) & kChcrStr)
    eeScheduleEvent(kEeEventIpuOutDma, 1);
  return n;
}

void ipuOutFifoRead(void* destination)
{
  const uint32_t count = ipuOutFifoCount();
  if (count == 0)
  {
    // The port has no value of its own: an empty FIFO reads as zeros.
    std::memset(destination, 0, kQuadBytes);
    return;
  }
  SetOutCount(count - 1);
  CopyOut(ipuFifo.out, static_cast<uint8_t*>(destination), 1);
}

void ipuOutFifoReadDma(void* destination, uint32_t count)
{
  SetOutCount(ipuOutFifoCount() - count);
  CopyOut(ipuFifo.out, static_cast<uint8_t*>(destination), count);
}

void ipuInFifoClear()
{
  std::memset(ipuFifo.in.data, 0, sizeof(ipuFifo.in.data));
  ipuFifo.in.readPos = 0;
  ipuFifo.in.writePos = 0;
  ipuBitstream.inCount = 0;
  ipuCtrl() &= ~IpuCtrl::IfcMask;
  ipuInFifoWantsData = 1;
  WakeParkedInDma(4);
}

void ipuFifosClear()
{
  ipuInFifoClear();
  std::memset(ipuFifo.out.data, 0, sizeof(ipuFifo.out.data));
  ipuFifo.out.readPos = 0;
  ipuFifo.out.writePos = 0;
  SetOutCount(0);
}

void ipuFifoInit()
{
  std::memset(&ipuFifo, 0, sizeof(ipuFifo));
}
