// The GS thread queue reading the GIF unit's own path buffers; each packet it takes is recorded
// with its bytes, or handed to `on_transfer` when set.
#pragma once

#include "gs/Renderers/Common/FakeMTGSLinks.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"

#include <atomic>
#include <cstdint>

class GifPathLinks : public FakeMTGSLinks
{
public:
  std::atomic<int32_t>& GifPathQueuedBytes(uint32_t path) override { return gifUnit.paths[path].pendingReadBytes; }
  const uint8_t* GifPathBuffer(uint32_t path) override { return gifUnit.paths[path].packetBuffer; }
  GSPrivilegedRegs& EERegisters() override { return eeGsPrivRegs; }
};
