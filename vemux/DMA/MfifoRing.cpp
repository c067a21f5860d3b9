#include "vemux/DMA/MfifoRing.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/VIF/VifState.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kVif1Channel = 0x10009000;
constexpr uint32_t kMfdShift = 2;
constexpr uint32_t kMfdVif1 = 2;
constexpr uint32_t kMfdGif = 3;
constexpr uint32_t kVif1StatInterrupt = 1u << 11;

// The ring's bytes go to physical memory page by page: the registers are the guest's, and a ring
// that runs past the end of the memory its base lies in must not reach the host memory beyond.
// Bytes for a page without host memory are dropped.
void CopyToPhysical(uint32_t paddr, const uint8_t* source, uint32_t bytes)
{
  while (bytes != 0)
  {
    const uint32_t chunk = std::min(bytes, kVtlbPageSize - (paddr & (kVtlbPageSize - 1)));
    if (void* host = vtlbPhysicalToHost(paddr))
      std::memcpy(host, source, chunk);
    paddr += chunk;
    source += chunk;
    bytes -= chunk;
  }
}

} // namespace

bool mfifoRingWrite(uint32_t madr, const void* source, uint32_t qwc)
{
  const uint32_t rbsr = eeHwRegister32(kDmacRingBase);
  const uint32_t ring_bytes = (rbsr & 0x7FFFFFFF) + kDmaQuadword;
  if (qwc > ring_bytes / kDmaQuadword)
    LogVerboseWarning("MFIFO Write bigger than MFIFO! QWC=%x FifoSize=%x", qwc, ring_bytes / kDmaQuadword);

  const uint32_t base = eeHwRegister32(kDmacRingMask) & 0x1FFFFFFF;
  if (!vtlbPhysicalToHost(base))
    return false;

  const uint32_t last = (rbsr >> 4) & 0x7FFFFFF;
  const uint32_t start = ((madr & rbsr) & 0x7FFFFFF0) >> 4;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  const uint64_t end = static_cast<uint64_t>(start) + qwc;
  if (end <= last)
  {
    CopyToPhysical(base + kDmaQuadword * start, bytes, kDmaQuadword * qwc);
    return true;
  }
  // Up to the ring's end, then from its start; quadwords past one wrap are lost.
  const uint32_t first = last + 1 - start;
  const uint32_t second = static_cast<uint32_t>(end % (last + 1));
  CopyToPhysical(base + kDmaQuadword * start, bytes, kDmaQuadword * first);
  CopyToPhysical(base, bytes + kDmaQuadword * first, kDmaQuadword * second);
  return true;
}

void mfifoResumeAfterWrite()
{
  const uint32_t drain = (eeHwRegister32(EeReg::DmacCtrl) >> kMfdShift) & 3;
  const int32_t delay = eeCpuRegs.eventDelay[kEeEventScratchpadOutDma];
  if (drain == kMfdGif)
  {
    if (gifDmaState.ringState & kMfifoRingEmpty)
    {
      eeScheduleEvent(kEeEventGifMfifo, delay);
      gifDmaState.ringState = 0;
    }
  }
  else if (drain == kMfdVif1 && (vif1State.inProgress & kVifInProgressRingEmpty))
  {
    vif1State.inProgress &= ~kVifInProgressRingEmpty;
    if ((eeDmaChannel(kVif1Channel).CHCR & kDmaChcrRunning) &&
        !(eeCpuRegs.pendingEvents & (1u << kEeEventVif1Mfifo)) &&
        !(eeHwRegister32(EeReg::Vif1Stat) & kVif1StatInterrupt))
      eeScheduleEvent(kEeEventVif1Mfifo, delay);
  }
}

uint32_t mfifoRingBase()
{
  return eeHwRegister32(kDmacRingMask) & 0x7FFFFFFF;
}

uint32_t mfifoRingBytes()
{
  return (eeHwRegister32(kDmacRingBase) & 0x7FFFFFFF) + 16;
}

uint32_t mfifoRingWrap(uint32_t address)
{
  return mfifoRingBase() + (address & (eeHwRegister32(kDmacRingBase) & 0x7FFFFFFF));
}

uint32_t mfifoRingAvailable(uint32_t address)
{
  const uint32_t write = eeHwRegister32(kDmaSpr0Madr);
  uint32_t available = write - address;
  if (write < address)
    available += mfifoRingBytes();
  return available;
}
