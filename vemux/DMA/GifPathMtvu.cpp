// PATH1 while VU1 runs on its own thread: that thread appends each kick's block and scans it
// here, posting the A+D writes it meets, and hands each program's packet to the GS thread through
// a ring of packet records; the EE side only counts the packets announced to it.
#include "vemux/DMA/GifPath.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include "common/Logger.h"
#include "vemux/DMA/DmaChannel.h"

#include <cstring>

GifVu1ThreadEvents* gifVu1ThreadEvents = nullptr;

namespace {

constexpr uint64_t kVuRingMask = kGifVuRingRecords - 1;

} // namespace

void gifHandleAdWriteMtvu(const uint8_t* quadword)
{
  uint64_t value;
  std::memcpy(&value, quadword, sizeof(value));
  const uint32_t reg = quadword[8] & 0x7F;
  if (reg >= 0x63 && reg <= 0x7E)
  {
    LogVerboseWarning("GIF Handler Debug - Write to unknown register! [reg=%x]", reg);
    return;
  }
  if (!gifVu1ThreadEvents)
    return;
  switch (reg)
  {
    case 0x60: gifVu1ThreadEvents->PostSignal(value); break;
    case 0x61: gifVu1ThreadEvents->PostFinish(); break;
    case 0x62:
      gifVu1ThreadEvents->PostLabel(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
      break;
    default: break;
  }
}

void GifPath::ScanMtvuPacket()
{
  if (parseOffset > realignThreshold)
    RealignBuffer();
  // The scan goes on past an end-of-packet tag while data is there, so that every byte appended
  // belongs to the packet handed over at the program's end.
  while (parseOffset + kDmaQuadword <= fillLevel)
  {
    if (!tagActive)
    {
      // The path state stays as the EE side knows it: only the tag fields are the scan's.
      DecodeTag();
      if (!hasAdWrites)
      {
        tagActive = false;
        if (parseOffset + kDmaQuadword + dataBytes > fillLevel)
          return;
        packet.size += kDmaQuadword + dataBytes;
        packet.cycles += static_cast<int32_t>(tagCycles + 2);
        parseOffset += kDmaQuadword + dataBytes;
        continue;
      }
      packet.size += kDmaQuadword;
      packet.cycles += static_cast<int32_t>(tagCycles + 2);
      parseOffset += kDmaQuadword;
    }
    while (loopsLeft > 0 && parseOffset + kDmaQuadword <= fillLevel)
    {
      if (regList[regIndex] == kGifAdRegister)
        gifHandleAdWriteMtvu(packetBuffer + parseOffset);
      packet.size += kDmaQuadword;
      parseOffset += kDmaQuadword;
      if (++regIndex == regCount)
      {
        regIndex = 0;
        loopsLeft--;
      }
    }
    // An A+D tag whose data goes on in the next block stays active, so that the next scan
    // resumes inside its data instead of reading data as a tag.
    if (loopsLeft > 0)
      return;
    tagActive = false;
  }
}

void GifPath::PushVuPacket()
{
  const uint64_t write = vuRingWrite.load(std::memory_order_relaxed);
  // A full ring waits for the GS thread to take a record; without a GS thread nothing would.
  while (write - vuRingRead.load(std::memory_order_acquire) >= kGifVuRingRecords - 1)
  {
    if (!MTGS::IsGSThreadOpen())
    {
      LogError("MTVU: the PATH1 packet ring is full and no GS thread takes it; packet of %u bytes dropped",
               packet.size);
      packet = GifPacket{parseOffset, 0, 0, 0};
      return;
    }
    MTGS::WaitGSForMTVU(true);
  }
  pendingReadBytes.fetch_add(static_cast<int32_t>(packet.size) + packet.readAdjust, std::memory_order_acq_rel);
  vuRing[write & kVuRingMask] = packet;
  vuRingWrite.store(write + 1, std::memory_order_release);
  packet = GifPacket{parseOffset, 0, 0, 0};
}

bool GifPath::PeekVuPacket(GifPacket* out) const
{
  const uint64_t read = vuRingRead.load(std::memory_order_relaxed);
  if (read == vuRingWrite.load(std::memory_order_acquire))
    return false;
  *out = vuRing[read & kVuRingMask];
  return true;
}

void GifPath::PopVuPacket()
{
  vuRingRead.store(vuRingRead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

uint32_t GifPath::VuPacketsOutstanding() const
{
  return static_cast<uint32_t>(vuRingWrite.load(std::memory_order_acquire) -
                               vuRingRead.load(std::memory_order_acquire));
}
