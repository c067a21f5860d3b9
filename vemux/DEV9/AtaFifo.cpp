// The SPEED's ATA data FIFO, an 8 KiB ring between the drive and IOP DMA channel 8, and the
// channel itself, which goes to the SMAP's FIFOs instead when SPD_R_DMA_CTRL bit 0 says so.
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9IopLinks.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Smap.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t RingPosition(int32_t total)
{
  return static_cast<int32_t>(static_cast<uint32_t>(total) % kAtaFifoSize);
}

int32_t Advance(int32_t total, int32_t bytes)
{
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(bytes));
}

// The unread count kept within the ring: a guest that zeroes one total and not the other makes
// the raw difference negative or larger than the ring.
int32_t Unread()
{
  return std::clamp(Dev9FifoUnread(), 0, static_cast<int32_t>(kAtaFifoSize));
}

int32_t FreeSpace()
{
  return static_cast<int32_t>(kAtaFifoSize) - Unread();
}

bool DriveSideEnabled()
{
  return (dev9.ifCtrl & 0x4) && dev9.ata->IsDmaReady();
}

bool IopSideActive()
{
  return (dev9.xfrCtrl & 0x80) && dev9.dmaIopPointer;
}

// Moves up to `bytes` between the ring, from the position of *total on, and the other side in at
// most two pieces split where the ring ends; the wrapped piece moves only when the first moved in
// full. `move` (ring bytes, offset of the piece within the run, length) returns how many bytes it
// moved. *total advances by what moved.
template <typename Move>
void MoveThroughRing(int32_t* total, int32_t bytes, Move move)
{
  const int32_t position = RingPosition(*total);
  const int32_t first = std::min(bytes, static_cast<int32_t>(kAtaFifoSize) - position);
  int32_t moved = move(dev9.fifo + position, 0, first);
  if (moved == first && bytes > first)
    moved += move(dev9.fifo, first, bytes - first);
  *total = Advance(*total, moved);
}

void FillFromDrive()
{
  MoveThroughRing(&dev9.fifoBytesWrite, FreeSpace(),
                  [](uint8_t* ring, int32_t, int32_t length) { return dev9.ata->ReadDMA8Mem(ring, length); });
}

void DrainToDrive()
{
  MoveThroughRing(&dev9.fifoBytesRead, Unread(),
                  [](uint8_t* ring, int32_t, int32_t length) { return dev9.ata->WriteDMA8Mem(ring, length); });
}

void CopyToIop()
{
  const int32_t n = std::min(Unread(), dev9.dmaIopSize - dev9.dmaIopTransferred);
  if (n <= 0)
    return;
  uint8_t* destination = dev9.dmaIopPointer + dev9.dmaIopTransferred;
  MoveThroughRing(&dev9.fifoBytesRead, n, [destination](uint8_t* ring, int32_t offset, int32_t length) {
    std::memcpy(destination + offset, ring, static_cast<size_t>(length));
    return length;
  });
  dev9.dmaIopTransferred += n;
  if (Dev9FifoUnread() < 0)
    LogError("DEV9: UNDERFLOW BY IOP");
}

bool DriveTakesData()
{
  return DriveSideEnabled() && !(dev9.ifCtrl & 0x2);
}

// Copies what the ring has room for from IOP memory, and says whether it also offered those bytes
// to the drive. Into an empty ring that the drive drains, the drive is offered them straight from
// IOP memory, in the pieces the drain would offer from the ring: the totals and the unread bytes
// end as if they had passed through it, with one copy fewer.
bool CopyFromIop()
{
  const int32_t n = std::min(FreeSpace(), dev9.dmaIopSize - dev9.dmaIopTransferred);
  if (n <= 0)
    return false;
  const uint8_t* source = dev9.dmaIopPointer + dev9.dmaIopTransferred;
  const bool offered = Dev9FifoUnread() == 0 && DriveTakesData();
  int32_t passed = 0;
  if (offered)
  {
    int32_t total = dev9.fifoBytesRead;
    MoveThroughRing(&total, n, [source](uint8_t*, int32_t offset, int32_t length) {
      return dev9.ata->WriteDMA8Mem(source + offset, length);
    });
    passed = static_cast<int32_t>(static_cast<uint32_t>(total) - static_cast<uint32_t>(dev9.fifoBytesRead));
    dev9.fifoBytesRead = dev9.fifoBytesWrite = total;
  }
  const uint8_t* rest = source + passed;
  MoveThroughRing(&dev9.fifoBytesWrite, n - passed, [rest](uint8_t* ring, int32_t offset, int32_t length) {
    std::memcpy(ring, rest + offset, static_cast<size_t>(length));
    return length;
  });
  dev9.dmaIopTransferred += n;
  if (Dev9FifoUnread() > static_cast<int32_t>(kAtaFifoSize))
    LogError("DEV9: OVERFLOW BY IOP");
  return offered;
}

// Sets a FIFO status bit that was clear and has the IOP look at the interrupt.
void RaiseFifoBit(uint16_t bit)
{
  if (dev9.irqCause & bit)
    return;
  dev9.irqCause |= bit;
  Dev9::ScheduleIopEvent(1);
}

// Both DMA directions: the byte count, the log line, and whether the channel goes on to the FIFO.
int32_t DmaBytes(int32_t size, const char* direction)
{
  LogVerbose("DEV9: *DEV9%sDMA8Mem: size %x", direction, static_cast<unsigned>(size));
  return size >> 1;
}

void StartFifoDma(uint32_t* memory, int32_t bytes)
{
  dev9.dmaIopPointer = reinterpret_cast<uint8_t*>(memory);
  dev9.dmaIopTransferred = 0;
  dev9.dmaIopSize = bytes;
  DEV9PumpFifo();
}

} // namespace

void DEV9PumpFifo()
{
  if (!(dev9.xfrCtrl & 0x1))
  {
    const bool fillFromDrive = DriveSideEnabled() && (dev9.ifCtrl & 0x2);
    if (fillFromDrive)
      FillFromDrive();
    if (IopSideActive())
      CopyToIop();
    if (fillFromDrive && DriveSideEnabled())
      FillFromDrive();
  }
  else
  {
    const bool offered = IopSideActive() && CopyFromIop();
    if (DriveTakesData() && !offered)
      DrainToDrive();
  }
  DEV9UpdateFifoStatus();
}

void DEV9UpdateFifoStatus()
{
  const int32_t unread = Dev9FifoUnread();
  if (unread == 0)
  {
    dev9.irqCause &= static_cast<uint16_t>(~kIrqFifoData);
    RaiseFifoBit(kIrqFifoEmpty);
    dev9.irqCause &= static_cast<uint16_t>(~kIrqFifoFull);
  }
  else
  {
    dev9.irqCause &= static_cast<uint16_t>(~kIrqFifoEmpty);
    RaiseFifoBit(kIrqFifoData);
    if (unread == static_cast<int32_t>(kAtaFifoSize))
      RaiseFifoBit(kIrqFifoFull);
    else
      dev9.irqCause &= static_cast<uint16_t>(~kIrqFifoFull);
  }
  if (dev9.dmaIopPointer && dev9.dmaIopTransferred == dev9.dmaIopSize)
  {
    dev9.dmaIopPointer = nullptr;
    Dev9::SignalIopDmaDone();
  }
}

void DEV9readDMA8Mem(uint32_t* memory, int32_t size)
{
  if (!Dev9Enabled())
    return;
  const int32_t bytes = DmaBytes(size, "read");
  if (dev9.dmaCtrl & 0x1)
  {
    SmapDmaRead(reinterpret_cast<uint8_t*>(memory), bytes);
    Dev9::SignalIopDmaDone();
  }
  else if (!(dev9.xfrCtrl & 0x1))
  {
    StartFifoDma(memory, bytes);
  }
}

void DEV9writeDMA8Mem(uint32_t* memory, int32_t size)
{
  if (!Dev9Enabled())
    return;
  const int32_t bytes = DmaBytes(size, "write");
  if (dev9.dmaCtrl & 0x1)
  {
    SmapDmaWrite(reinterpret_cast<const uint8_t*>(memory), bytes);
    Dev9::SignalIopDmaDone();
  }
  else if (dev9.xfrCtrl & 0x1)
  {
    StartFifoDma(memory, bytes);
  }
}
