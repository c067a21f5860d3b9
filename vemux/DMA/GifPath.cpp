#include "vemux/DMA/GifPath.h"

#include "vemux/Config/Config.h"

#include <cstdlib>

namespace {

constexpr size_t kBufferAlignment = 64;
constexpr size_t kVuRingAlignment = 32;

} // namespace

GifPath::GifPath()
    : packetBuffer(static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, kGifPathCapacity))),
      vuRing(static_cast<GifPacket*>(std::aligned_alloc(kVuRingAlignment, kGifVuRingRecords * sizeof(GifPacket))))
{
}

GifPath::~GifPath()
{
  std::free(packetBuffer);
  vuRingRead.store(vuRingWrite.load(std::memory_order_acquire), std::memory_order_release);
  std::free(vuRing);
}

bool GifPath::InVu1ThreadMode() const
{
  return index == 0 && g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}

bool GifPath::IsDone() const
{
  if (InVu1ThreadMode())
    return vuPacketsPending == 0;
  return parseOffset >= fillLevel && (pathState == kGifPathIdle || pathState == kGifPathWait);
}

void GifPath::DropUnparsed()
{
  fillLevel = parseOffset;
  loopsLeft = regCount = regIndex = dataBytes = tagCycles = 0;
  hasAdWrites = tagActive = false;
  for (uint32_t& word : currentTag)
    word = 0;
  packet = GifPacket{parseOffset, 0, 0, 0};
}

void GifPath::Rewind()
{
  pendingReadBytes.store(0);
  fillLevel = parseOffset = rewindBytes = 0;
  DropUnparsed();
  for (uint8_t& reg : regList)
    reg = 0;
  pathState = kGifPathIdle;
  vuPacketsPending = 0;
  vuMarkerPacket = GifPacket{0, kGifVu1ThreadPacket, 0, 0};
  vuRingWrite.store(0);
  vuRingRead.store(0);
}
