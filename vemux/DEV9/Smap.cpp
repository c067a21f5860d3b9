// The SMAP's registers as the IOP reads and writes them, and IOP DMA into and out of its FIFOs.
#include "vemux/DEV9/Smap.h"

#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/SmapInternal.h"

#include "common/Logger.h"


namespace {

bool IsDescriptor(uint32_t address)
{
  return address >= kSmapTxBdFirst && address <= kSmapBdLast;
}

// The receive state a storing thread may touch at the same time: its lock for an access there,
// none elsewhere.
std::unique_lock<std::mutex> LockSharedReceiveState(uint32_t address)
{
  if ((address >= kSmapRxBdFirst && address <= kSmapBdLast) || (address & ~3u) == kSmapRxFifoRdPtr)
    return std::unique_lock(SmapResetLock());
  if ((address & ~3u) == kSmapRxFifoFrameCnt)
    return std::unique_lock(SmapCounterLock());
  return {};
}

uint16_t ByteSwap16(uint16_t value)
{
  return static_cast<uint16_t>(value << 8 | value >> 8);
}

// A FIFO pointer register as an offset into its ring.
uint32_t RingPointer(uint32_t reg)
{
  return Dev9Mirror32(reg) & (kSmapFifoSize - 1);
}

uint32_t ReadRxFifoWord()
{
  const std::scoped_lock lock(SmapResetLock());
  const uint32_t position = RingPointer(kSmapRxFifoRdPtr);
  uint32_t word;
  CopyOutOfSmapRing(reinterpret_cast<uint8_t*>(&word), dev9.rxFifo, position, 4);
  Dev9SetMirror32(kSmapRxFifoRdPtr, (position + 4) & (kSmapFifoSize - 1));
  return word;
}

void WriteTxFifoWord(uint32_t word)
{
  const uint32_t position = RingPointer(kSmapTxFifoWrPtr);
  CopyIntoSmapRing(dev9.txFifo, position, reinterpret_cast<const uint8_t*>(&word), 4);
  Dev9SetMirror32(kSmapTxFifoWrPtr, (position + 4) & (kSmapFifoSize - 1));
}

} // namespace

uint8_t SmapRead8(uint32_t address)
{
  if (address == kSmapBdMode)
    return dev9.bdSwap;
  const auto lock = LockSharedReceiveState(address);
  const uint8_t value = Dev9Mirror8(address);
  if (address == kSmapTxFifoFrameCnt || address == kSmapRxFifoFrameCnt)
  {
    LogVerbose(address == kSmapTxFifoFrameCnt ? "DEV9: SMAP_R_TXFIFO_FRAME_CNT read 8" : "DEV9: SMAP_R_RXFIFO_FRAME_CNT read 8");
    LogError("DEV9: SMAP : error , 8 bit read @ %X,v=%X", address, value);
  }
  else
  {
    LogError("DEV9: SMAP : Unknown 8 bit read @ %X,v=%X", address, value);
  }
  return value;
}

uint16_t SmapRead16(uint32_t address)
{
  const auto lock = LockSharedReceiveState(address);
  const uint16_t value = Dev9Mirror16(address);
  return dev9.bdSwap && IsDescriptor(address) ? ByteSwap16(value) : value;
}

uint32_t SmapRead32(uint32_t address)
{
  if (address == kSmapRxFifoData)
    return ReadRxFifoWord();
  const auto lock = LockSharedReceiveState(address);
  const uint32_t value = Dev9Mirror32(address);
  if (address == kSmapTxFifoFrameCnt)
    LogVerbose("DEV9: SMAP_R_TXFIFO_FRAME_CNT read 32");
  else if (address == kSmapRxFifoFrameCnt)
    LogVerbose("DEV9: SMAP_R_RXFIFO_FRAME_CNT read 32");
  else if (!SmapIsEmac3(address))
    LogError("DEV9: SMAP : Unknown 32 bit read @ %X,v=%X", address, value);
  return value;
}

void SmapWrite8(uint32_t address, uint8_t value)
{
  switch (address)
  {
    case kSmapBdMode:
      dev9.bdSwap = value & 1;
      LogVerbose(dev9.bdSwap ? "DEV9: SMAP_R_BD_MODE: Byteswapping enabled." : "DEV9: SMAP_R_BD_MODE: Byteswapping disabled.");
      break;
    case kSmapTxFifoCtrl:
      if (value & 1)
        SmapResetTx();
      Dev9SetMirror8(address, value & ~1);
      break;
    case kSmapTxFifoFrameInc:
      Dev9SetMirror8(kSmapTxFifoFrameCnt, static_cast<uint8_t>(Dev9Mirror8(kSmapTxFifoFrameCnt) + 1));
      break;
    case kSmapRxFifoCtrl:
      if (value & 1)
        SmapResetRx();
      Dev9SetMirror8(address, value & ~1);
      break;
    case kSmapRxFifoFrameDec:
      Dev9SetMirror8(address, value);
      SmapDecrementRxFrameCount();
      break;
    default:
    {
      LogError("DEV9: SMAP : Unknown 8 bit write @ %X,v=%X", address, value);
      const auto lock = LockSharedReceiveState(address);
      Dev9SetMirror8(address, value);
      break;
    }
  }
}

void SmapWrite16(uint32_t address, uint16_t value)
{
  if (IsDescriptor(address))
  {
    const auto lock = LockSharedReceiveState(address);
    Dev9SetMirror16(address, dev9.bdSwap ? ByteSwap16(value) : value);
  }
  else if (address == kSmapIntrClr)
  {
    dev9.irqCause &= static_cast<uint16_t>(~value);
  }
  else if (address == kSmapTxFifoWrPtr)
  {
    LogVerbose("DEV9: SMAP: SMAP_R_TXFIFO_WR_PTR 16bit write %x", value);
    Dev9SetMirror16(address, value);
  }
  else if (SmapIsEmac3(address))
  {
    Emac3Write16(address, value);
  }
  else
  {
    LogError("DEV9: SMAP : Unknown 16 bit write @ %X,v=%X", address, value);
    const auto lock = LockSharedReceiveState(address);
    Dev9SetMirror16(address, value);
  }
}

void SmapWrite32(uint32_t address, uint32_t value)
{
  if (SmapIsEmac3(address))
  {
    Emac3Write16(address, static_cast<uint16_t>(value));
    Emac3Write16(address + 2, static_cast<uint16_t>(value >> 16));
  }
  else if (address == kSmapTxFifoData)
  {
    WriteTxFifoWord(value);
  }
  else
  {
    LogError("DEV9: SMAP : Unknown 32 bit write @ %X,v=%X", address, value);
    const auto lock = LockSharedReceiveState(address);
    Dev9SetMirror32(address, value);
  }
}

// The FIFOs move whole words: the pointer advances by the byte count rounded up to a word, while
// memory is read or written only within the bytes given.
void SmapDmaRead(uint8_t* memory, int32_t bytes)
{
  if (!(Dev9Mirror8(kSmapRxFifoCtrl) & 0x2) || bytes <= 0)
    return;
  {
    const std::scoped_lock lock(SmapResetLock());
    const uint32_t position = RingPointer(kSmapRxFifoRdPtr);
    LogVerbose("DEV9:  * * SMAP DMA READ START: rd_ptr=%d, wr_ptr=%d", position, dev9.rxFifoWritePos);
    CopyOutOfSmapRing(memory, dev9.rxFifo, position, static_cast<uint32_t>(bytes));
    const uint32_t end = (position + ((static_cast<uint32_t>(bytes) + 3) & ~3u)) & (kSmapFifoSize - 1);
    Dev9SetMirror32(kSmapRxFifoRdPtr, end);
    LogVerbose("DEV9:  * * SMAP DMA READ END:   rd_ptr=%d, wr_ptr=%d", end, dev9.rxFifoWritePos);
  }
  Dev9SetMirror8(kSmapRxFifoCtrl, Dev9Mirror8(kSmapRxFifoCtrl) & ~0x2);
}

void SmapDmaWrite(const uint8_t* memory, int32_t bytes)
{
  if (!(Dev9Mirror8(kSmapTxFifoCtrl) & 0x2) || bytes <= 0)
    return;
  const uint32_t position = RingPointer(kSmapTxFifoWrPtr);
  LogVerbose("DEV9:  * * SMAP DMA WRITE START: wr_ptr=%d, rd_ptr=%d", position, dev9.txFifoReadPos);
  const uint32_t words = (static_cast<uint32_t>(bytes) + 3) & ~3u;
  const uint8_t zeros[3] = {};
  CopyIntoSmapRing(dev9.txFifo, position, memory, static_cast<uint32_t>(bytes));
  CopyIntoSmapRing(dev9.txFifo, position + static_cast<uint32_t>(bytes), zeros, words - static_cast<uint32_t>(bytes));
  const uint32_t end = (position + words) & (kSmapFifoSize - 1);
  Dev9SetMirror32(kSmapTxFifoWrPtr, end);
  LogVerbose("DEV9:  * * SMAP DMA WRITE END:   wr_ptr=%d, rd_ptr=%d", end, dev9.txFifoReadPos);
  Dev9SetMirror8(kSmapTxFifoCtrl, Dev9Mirror8(kSmapTxFifoCtrl) & ~0x2);
}
