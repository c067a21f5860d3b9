// The GIF tag parser of a path buffer, the append behind it and the realign that moves unread
// bytes back to the buffer start.
#include "vemux/DMA/GifPath.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include "common/Logger.h"
#include "vemux/DMA/DmaChannel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kGifStatMasks = 3;

uint32_t Nloop(const uint32_t* tag)
{
  return tag[0] & 0x7FFF;
}
bool Eop(const uint32_t* tag)
{
  return (tag[0] >> 15) & 1;
}
uint32_t Flg(const uint32_t* tag)
{
  return (tag[1] >> 26) & 3;
}
uint32_t Nreg(const uint32_t* tag)
{
  return tag[1] >> 28;
}

// The bytes before `limit` that the GS thread has not released yet must stay where they are.
int64_t UnreleasedBytes(const GifPath& path)
{
  return int64_t{path.pendingReadBytes.load(std::memory_order_acquire)} + path.packet.readAdjust;
}

} // namespace

// Takes the tag at parseOffset as the current one; false when no whole tag is there yet.
bool GifPath::TakeTag()
{
  if (parseOffset + kDmaQuadword > fillLevel)
    return false;
  if (parseOffset > realignThreshold)
    RealignBuffer();
  pathState = DecodeTag();
  return true;
}

uint32_t GifPath::DecodeTag()
{
  std::memcpy(currentTag, packetBuffer + parseOffset, kDmaQuadword);
  loopsLeft = Nloop(currentTag);
  hasAdWrites = false;
  tagActive = true;
  regIndex = 0;
  std::memset(regList, 0, sizeof(regList));
  const uint32_t nreg = Nreg(currentTag) ? Nreg(currentTag) : 16;
  switch (Flg(currentTag))
  {
    case 0:
    {
      regCount = nreg;
      dataBytes = kDmaQuadword * loopsLeft * regCount;
      tagCycles = 32 * loopsLeft * regCount;
      const uint64_t regs = currentTag[2] | (uint64_t{currentTag[3]} << 32);
      for (uint32_t i = 0; i < regCount; i++)
      {
        regList[i] = (regs >> (4 * i)) & 0xF;
        hasAdWrites |= regList[i] == kGifAdRegister;
      }
      return kGifPathPacked;
    }
    case 1:
      regCount = nreg;
      dataBytes = ((8 * loopsLeft * regCount + 8) / kDmaQuadword) * kDmaQuadword;
      tagCycles = 4 * dataBytes;
      return kGifPathRegList;
    default:
      regCount = 0;
      dataBytes = kDmaQuadword * loopsLeft;
      tagCycles = 64 * loopsLeft;
      currentTag[1] = (currentTag[1] & ~(3u << 26)) | (2u << 26);
      return kGifPathImage;
  }
}

// Walks the data of a PACKED tag with A+D registers one quadword at a time. True when the tag's
// data is done; false when the walk waits for data or was stopped by a queued SIGNAL (`done` is
// set when that stop ends the packet).
bool GifPath::WalkAdWrites(bool& done)
{
  while (loopsLeft > 0)
  {
    if (parseOffset + kDmaQuadword > fillLevel)
      return false;
    bool stop = false;
    if (regList[regIndex] == kGifAdRegister && !InVu1ThreadMode())
      stop = gifHandleAdWrite(packetBuffer + parseOffset);
    packet.size += kDmaQuadword;
    parseOffset += kDmaQuadword;
    if (++regIndex == regCount)
    {
      regIndex = 0;
      loopsLeft--;
    }
    if (stop)
    {
      if (loopsLeft == 0 && Eop(currentTag))
      {
        tagActive = false;
        done = true;
      }
      return false;
    }
  }
  return true;
}

GifPacket GifPath::CompletePacket(bool& done)
{
  done = true;
  const GifPacket finished = packet;
  packet = GifPacket{parseOffset, 0, 0, 0};
  rewindBytes = 0;
  const uint32_t stat = eeHwRegister32(EeReg::GifStat);
  if (((stat >> 10) & 3) == 3)
  {
    pathState = kGifPathWait;
    if (fillLevel > parseOffset && (stat & kGifStatMasks))
    {
      rewindBytes = fillLevel - parseOffset;
      fillLevel = parseOffset;
    }
  }
  else
  {
    pathState = kGifPathIdle;
  }
  return finished;
}

GifPacket GifPath::ParseNextPacket(bool& done)
{
  done = false;
  if (InVu1ThreadMode())
  {
    // The buffer belongs to the VU1 thread: the EE side only takes the packets it announced.
    if (vuPacketsPending == 0)
      return GifPacket{};
    vuPacketsPending--;
    done = true;
    return vuMarkerPacket;
  }
  for (;;)
  {
    if (!tagActive)
    {
      if (!TakeTag())
        return packet;
      if (!hasAdWrites)
      {
        if (parseOffset + kDmaQuadword + dataBytes > fillLevel)
        {
          tagActive = false;
          return packet;
        }
        packet.size += kDmaQuadword + dataBytes;
        packet.cycles += static_cast<int32_t>(tagCycles + 2);
        parseOffset += kDmaQuadword + dataBytes;
      }
      else
      {
        packet.size += kDmaQuadword;
        packet.cycles += static_cast<int32_t>(tagCycles + 2);
        parseOffset += kDmaQuadword;
      }
    }
    if (hasAdWrites)
    {
      bool stopped_at_end = false;
      if (!WalkAdWrites(stopped_at_end))
      {
        if (stopped_at_end)
          return CompletePacket(done);
        return packet;
      }
    }
    tagActive = false;
    if (Eop(currentTag))
      return CompletePacket(done);
  }
}

void GifPath::RealignBuffer()
{
  const uint32_t start = parseOffset - packet.size;
  const uint32_t moved = fillLevel - start;
  const uint32_t overlap = moved > start ? moved - start : 0;
  // The GS thread reads the first bytes of the buffer that are still queued; the move may only
  // overwrite bytes it has released.
  int64_t last_unreleased = -1;
  while (int64_t{start} - UnreleasedBytes(*this) < int64_t{moved} - overlap)
  {
    const int64_t unreleased = UnreleasedBytes(*this);
    if (unreleased == last_unreleased || !MTGS::IsGSThreadOpen())
      break;
    last_unreleased = unreleased;
    MTGS::WaitGSForMTVU(InVu1ThreadMode());
  }
  if (start < realignThreshold)
  {
    if (InVu1ThreadMode())
      packet.readAdjust += static_cast<int32_t>(realignThreshold - start);
    else
      MTGS::QueueGIFPathRelease(realignThreshold - start, index);
  }
  std::memmove(packetBuffer, packetBuffer + start, moved);
  fillLevel -= start;
  parseOffset = packet.size;
  packet.offset = 0;
}

bool GifPath::AppendPacketData(const uint8_t* data, uint32_t size)
{
  if (uint64_t{fillLevel} + size > capacity)
    RealignBuffer();
  int64_t free = int64_t{parseOffset} - (int64_t{packet.size} + UnreleasedBytes(*this));
  int64_t last_free = free - 1;
  while (free < 0 && free + realignThreshold <= int64_t{fillLevel} + size && free != last_free &&
         MTGS::IsGSThreadOpen())
  {
    MTGS::WaitGSForMTVU(InVu1ThreadMode());
    last_free = free;
    free = int64_t{parseOffset} - (int64_t{packet.size} + UnreleasedBytes(*this));
  }
  if (uint64_t{fillLevel} + size > capacity)
  {
    // More unread data than the buffer holds: the block cannot be kept.
    LogError("GIF path %u: a block of %u bytes does not fit behind %u unread bytes; dropped", index + 1, size,
             fillLevel);
    DropUnparsed();
    pathState = kGifPathIdle;
    return false;
  }
  std::memcpy(packetBuffer + fillLevel, data, size);
  fillLevel += size;
  return true;
}
