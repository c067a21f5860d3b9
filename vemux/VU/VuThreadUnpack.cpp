// The VIF1 unpack command on the VU1 thread. The VIF's unpack code is not part of the machine
// yet: until it is, a queued unpack writes nothing and says so once.
#include "vemux/VU/VuThread.h"

#include "common/Logger.h"

#include <atomic>

void vuThreadRunVifUnpack(const uint8_t*, bool)
{
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true, std::memory_order_relaxed))
    LogError("MTVU: VIF1 unpacks are not available yet; the unpack writes nothing");
}
