// A GS thread queue that reads the GIF unit's own path buffers and drains every packet it takes
// (to `on_transfer` when set), started for the life of a `DrainingGsThread`; at its end the queue
// is run out, the thread closed and the GIF unit reset.
#pragma once

#include "gs/Renderers/Common/FakeMTGSLinks.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class DrainingLinks : public FakeMTGSLinks
{
public:
  std::atomic<int32_t>& GifPathQueuedBytes(uint32_t path) override { return gifUnit.paths[path].pendingReadBytes; }
  const uint8_t* GifPathBuffer(uint32_t path) override { return gifUnit.paths[path].packetBuffer; }
  GSPrivilegedRegs& EERegisters() override { return eeGsPrivRegs; }
};

class DrainingGsThread
{
public:
  explicit DrainingGsThread(std::function<void(const uint8_t*, uint32_t)> on_transfer = {})
  {
    m_links.on_transfer = on_transfer ? std::move(on_transfer) : [](const uint8_t*, uint32_t) {};
    MTGS::SetLinks(&m_links);
    m_started = MTGS::StartThread();
  }
  ~DrainingGsThread()
  {
    MTGS::WaitGS(false);
    MTGS::CloseGSThread();
    MTGS::QueueGSReset(true);
    MTGS::SetLinks(nullptr);
    gifUnit.Reset(false);
  }
  DrainingGsThread(const DrainingGsThread&) = delete;
  DrainingGsThread& operator=(const DrainingGsThread&) = delete;

  bool Started() const { return m_started; }

private:
  DrainingLinks m_links;
  bool m_started = false;
};
