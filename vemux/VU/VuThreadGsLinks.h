// The GS thread's PATH1 hand-over with VU1 on its own thread, added over links that answer the
// rest of what the GS thread reaches: one finished program's packet is taken per PATH1 marker
// through the thread's run count, and its place in the PATH1 buffer comes from the GIF unit's
// record ring.
#pragma once

#include "vemux/DMA/GifUnit.h"
#include "vemux/VU/VuThread.h"

#include <cstdint>

template <class Links>
class VuThreadGsLinks : public Links
{
public:
  bool TryTakeVU1PacketCount() override { return mtvuThread.TryTakeRunDone(); }
  void WaitVU1PacketCount() override { mtvuThread.WaitRunDone(); }
  bool PeekVU1Packet(uint32_t* offset, uint32_t* size, uint32_t* extra) override
  {
    GifPacket packet;
    if (!gifUnit.paths[0].PeekVuPacket(&packet))
      return false;
    *offset = packet.offset, *size = packet.size, *extra = static_cast<uint32_t>(packet.readAdjust);
    return true;
  }
  void PopVU1Packet() override { gifUnit.paths[0].PopVuPacket(); }
  uint32_t VU1PacketsOutstanding() override { return gifUnit.paths[0].VuPacketsOutstanding(); }
};
