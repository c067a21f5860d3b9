// A GS thread queue over the GIF unit's own path buffers that drains every packet it takes (to
// `on_transfer` when set), started for the life of a `DrainingGsThread`; at its end the queue is
// run out, the thread closed and the GIF unit reset.
#pragma once

#include "tests/vemux/DMA/GifPathLinks.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <cstdint>
#include <functional>
#include <utility>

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
  GifPathLinks m_links;
  bool m_started = false;
};
