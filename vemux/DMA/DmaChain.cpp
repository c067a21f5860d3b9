#include "vemux/DMA/DmaChannel.h"

#include "vemux/EE/EeHwRegisters.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kAspShift = 4;
constexpr uint32_t kAspMask = 3u << kAspShift;

uint32_t AddressStackDepth(const EeDmaChannelRegs& channel)
{
  return (channel.CHCR & kAspMask) >> kAspShift;
}

void SetAddressStackDepth(EeDmaChannelRegs& channel, uint32_t depth)
{
  channel.CHCR = (channel.CHCR & ~kAspMask) | ((depth << kAspShift) & kAspMask);
}

// The steps both forms share; false for CALL, RET and unknown IDs, which `result` does not set.
bool StepCommon(EeDmaChannelRegs& channel, uint32_t id, bool* result)
{
  switch (id)
  {
    case kDmaTagRefe:
      channel.TADR += kDmaQuadword;
      *result = true;
      return true;
    case kDmaTagCnt:
      // The data follows the tag.
      channel.TADR += kDmaQuadword;
      channel.MADR = channel.TADR;
      *result = false;
      return true;
    case kDmaTagNext:
    {
      const uint32_t next = channel.MADR;
      channel.MADR = channel.TADR + kDmaQuadword;
      channel.TADR = next;
      *result = false;
      return true;
    }
    case kDmaTagRef:
    case kDmaTagRefs:
      channel.TADR += kDmaQuadword;
      *result = false;
      return true;
    case kDmaTagEnd:
      channel.MADR = channel.TADR + kDmaQuadword;
      *result = true;
      return true;
    default: return false;
  }
}

bool Call(EeDmaChannelRegs& channel)
{
  const uint32_t next = channel.MADR;
  channel.MADR = channel.TADR + kDmaQuadword;
  const uint32_t after_data = channel.MADR + kDmaQuadword * channel.QWC;
  const uint32_t depth = AddressStackDepth(channel);
  if (depth == 0)
    channel.ASR0 = after_data;
  else if (depth == 1)
    channel.ASR1 = after_data;
  else
  {
    LogWarning("Call Stack Overflow (report if it fixes/breaks anything)");
    return true;
  }
  SetAddressStackDepth(channel, depth + 1);
  channel.TADR = next;
  return false;
}

bool Return(EeDmaChannelRegs& channel)
{
  channel.MADR = channel.TADR + kDmaQuadword;
  const uint32_t depth = AddressStackDepth(channel);
  uint32_t* stacked;
  if (depth == 1)
    stacked = &channel.ASR0;
  else if (depth == 2)
    stacked = &channel.ASR1;
  else
    return true;
  channel.TADR = *stacked;
  *stacked = 0;
  SetAddressStackDepth(channel, depth - 1);
  return false;
}

} // namespace

bool EeDmaChannelRegs::StepChainWithCallStack(uint32_t id)
{
  bool result = false;
  if (StepCommon(*this, id, &result))
    return result;
  if (id == kDmaTagCall)
    return Call(*this);
  if (id == kDmaTagRet)
    return Return(*this);
  return false;
}

bool EeDmaChannelRegs::StepChain(uint32_t id)
{
  bool result = true;
  StepCommon(*this, id, &result);
  return result;
}

void EeDmaChannelRegs::SyncTagAddressAfterCnt()
{
  // Running, chain mode, and the last tag was CNT.
  if ((CHCR & 0x7000010C) == 0x10000104)
    TADR = MADR;
}

EeDmaChannelRegs& eeDmaChannel(uint32_t address)
{
  return *reinterpret_cast<EeDmaChannelRegs*>(eeHwRegs + (address & 0xFFF0));
}
