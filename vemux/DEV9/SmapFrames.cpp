// The SMAP's frame path: transmit descriptors to the adapter, received frames into the receive
// FIFO with their descriptors, and the resets of both sides.
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/Smap.h"
#include "vemux/DEV9/SmapInternal.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRingMask = kSmapFifoSize - 1;
// Used receive FIFO bytes at and above which no frame is stored.
constexpr uint32_t kRxFifoHighWater = 14871;
constexpr uint16_t kAdapterDetectionLength = 1514;
constexpr uint16_t kAdapterDetectionPointer = 0x1000;

std::mutex s_resetLock;
std::mutex s_counterLock;

uint32_t TxDescriptor(uint32_t index)
{
  return kSmapTxBdFirst + 8 * index;
}

uint32_t RxDescriptor(uint32_t index)
{
  return kSmapRxBdFirst + 8 * index;
}

// The guest's driver probes the adapter with a full-size frame whose words each hold their own
// offset in the FIFO.
bool IsDetectionFrame()
{
  for (uint32_t offset = 0; offset < kAdapterDetectionLength - 1; offset += 4)
  {
    uint32_t word;
    std::memcpy(&word, &dev9.txFifo[offset], 4);
    if (word != offset)
      return false;
  }
  return true;
}

void SendDescriptorFrame(uint16_t length, uint16_t pointer)
{
  if (length >= kSmapMaxTxLength)
  {
    LogError("DEV9: SMAP: ERROR : Trying to send packet too big.");
    return;
  }
  const uint32_t base = (pointer + 0x3000u) & kRingMask;
  LogVerbose("DEV9: Sending Packet from base %x, size %d", base, length);
  if (pointer < 0x1000)
    LogError("DEV9: SMAP: ERROR: odd , !pbd->pointer>0x1000 | 0x%X %u", pointer, length);
  if (length == kAdapterDetectionLength && pointer == kAdapterDetectionPointer && IsDetectionFrame())
  {
    LogInfo("DEV9: Adapter Detection Hack - Resetting RX/TX");
    DEV9RaiseIrq(kIrqRxDone | kIrqTxNotReady, 100);
  }
  NetPacket packet;
  packet.size = length;
  if (base + length > kSmapFifoSize)
  {
    const uint32_t was = kSmapFifoSize - base;
    LogVerbose("DEV9: Warped read, was=%u, sz=%u, sz-was=%u", was, length, length - was);
  }
  CopyOutOfSmapRing(packet.buffer, dev9.txFifo, base, length);
  NetSendToAdapter(&packet);
}

} // namespace

std::mutex& SmapResetLock()
{
  return s_resetLock;
}

std::mutex& SmapCounterLock()
{
  return s_counterLock;
}

void CopyIntoSmapRing(uint8_t* ring, uint32_t position, const uint8_t* source, uint32_t bytes)
{
  position &= kRingMask;
  const uint32_t first = std::min(bytes, kSmapFifoSize - position);
  std::memcpy(ring + position, source, first);
  std::memcpy(ring, source + first, bytes - first);
}

void CopyOutOfSmapRing(uint8_t* destination, const uint8_t* ring, uint32_t position, uint32_t bytes)
{
  position &= kRingMask;
  const uint32_t first = std::min(bytes, kSmapFifoSize - position);
  std::memcpy(destination, ring + position, first);
  std::memcpy(destination + first, ring, bytes - first);
}

void SmapInit()
{
  for (uint32_t index = 0; index < kSmapBdCount; index++)
  {
    Dev9SetMirror16(RxDescriptor(index), kSmapBdEmpty);
    Dev9SetMirror16(RxDescriptor(index) + 4, 0);
  }
}

void SmapTransmit()
{
  if (!(Dev9Mirror16(TxDescriptor(dev9.txBdIndex)) & kSmapBdReady))
  {
    LogError("DEV9: SMAP: WARN : Current BD_TX was not ready, but packet send request was made");
    DEV9RaiseIrq(kIrqTxNotReady, 0);
    return;
  }
  uint32_t descriptor;
  while (Dev9Mirror16(descriptor = TxDescriptor(dev9.txBdIndex)) & kSmapBdReady)
  {
    SendDescriptorFrame(Dev9Mirror16(descriptor + 4), Dev9Mirror16(descriptor + 6));
    Dev9SetMirror16(descriptor, Dev9Mirror16(descriptor) & ~kSmapBdReady);
    dev9.txBdIndex = (dev9.txBdIndex + 1) % kSmapBdCount;
    Dev9SetMirror8(kSmapTxFifoFrameCnt, static_cast<uint8_t>(Dev9Mirror8(kSmapTxFifoFrameCnt) - 1));
  }
  DEV9RaiseIrq(kIrqTxDone, 100);
}

bool rx_fifo_can_rx()
{
  const std::scoped_lock lock(s_resetLock);
  {
    const std::scoped_lock counter(s_counterLock);
    if (Dev9Mirror8(kSmapRxFifoFrameCnt) == kSmapBdCount)
      return false;
  }
  const uint32_t used = (dev9.rxFifoWritePos - Dev9Mirror32(kSmapRxFifoRdPtr)) & kRingMask;
  return used < kRxFifoHighWater && (Dev9Mirror16(RxDescriptor(dev9.rxBdIndex)) & kSmapBdEmpty);
}

void SmapReceiveFrame(const NetPacket& packet)
{
  if (packet.size < 0 || packet.size > NetPacket::kMaxSize)
  {
    LogError("DEV9: SMAP: Refusing a received frame of %d bytes", packet.size);
    return;
  }
  const uint32_t length = (static_cast<uint32_t>(packet.size) + 3) & ~3u;
  {
    const std::scoped_lock lock(s_resetLock);
    const uint32_t descriptor = RxDescriptor(dev9.rxBdIndex);
    if (!(Dev9Mirror16(descriptor) & kSmapBdEmpty))
    {
      LogError("DEV9: ERROR : Discarding %d bytes (RX%d not ready)", length, dev9.rxBdIndex);
      return;
    }
    const uint32_t start = dev9.rxFifoWritePos;
    CopyIntoSmapRing(dev9.rxFifo, start, packet.buffer, length);
    dev9.rxFifoWritePos = static_cast<uint16_t>((start + length) & kRingMask);
    dev9.rxBdIndex = (dev9.rxBdIndex + 1) % kSmapBdCount;
    Dev9SetMirror16(descriptor + 4, static_cast<uint16_t>(packet.size));
    Dev9SetMirror16(descriptor + 6, static_cast<uint16_t>(0x4000 + start));
    Dev9SetMirror16(descriptor, Dev9Mirror16(descriptor) & ~kSmapBdEmpty);
    const std::scoped_lock counter(s_counterLock);
    Dev9SetMirror8(kSmapRxFifoFrameCnt, static_cast<uint8_t>(Dev9Mirror8(kSmapRxFifoFrameCnt) + 1));
  }
  fireIntR.store(true, std::memory_order_release);
}

void SmapCatchUp()
{
  if (fireIntR.exchange(false, std::memory_order_acq_rel))
    DEV9RaiseIrq(kIrqRxDone, 0);
}

void SmapResetTx()
{
  dev9.txBdIndex = 0;
  dev9.txFifoReadPos = 0;
  Dev9SetMirror8(kSmapTxFifoFrameCnt, 0);
  Dev9SetMirror32(kSmapTxFifoWrPtr, 0);
  Dev9SetMirror32(kSmapTxFifoSize, kSmapFifoSize);
}

void SmapResetRx()
{
  // Taken together without a fixed order: std::lock backs off and retries the other way round.
  const std::scoped_lock lock(s_resetLock, s_counterLock);
  dev9.rxBdIndex = 0;
  dev9.rxFifoWritePos = 0;
  Dev9SetMirror8(kSmapRxFifoFrameCnt, 0);
  Dev9SetMirror32(kSmapRxFifoRdPtr, 0);
  Dev9SetMirror32(kSmapRxFifoSize, kSmapFifoSize);
}

void SmapDecrementRxFrameCount()
{
  const std::scoped_lock counter(s_counterLock);
  Dev9SetMirror8(kSmapRxFifoFrameCnt, static_cast<uint8_t>(Dev9Mirror8(kSmapRxFifoFrameCnt) - 1));
}
