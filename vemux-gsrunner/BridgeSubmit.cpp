#include "vemux-gsrunner/BridgeSubmit.h"

#include <xmmintrin.h>

#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/GS.h"

namespace {

constexpr uint32_t kGifQuadwordBytes = 16;

// The floating-point state the host's thread brings to its first packets on paths 1 and 3, where
// a game runner's own code last ran; path 2 carries no packets of its own worth logging.
void LogFirstSubmit(GSBridge& bridge, uint32_t path, uint32_t size)
{
  if (path == 2 || size == 0 || bridge.first_submit_logged[path - 1])
    return;
  bridge.first_submit_logged[path - 1] = true;
  const unsigned mxcsr = _mm_getcsr();
  PrintBridgeLine("[vemux-gs-bridge:fpcr] first-submit path=%u ambient=0x%llx round=%u ftz=%u isolated=%u\n", path,
                  static_cast<unsigned long long>(mxcsr), (mxcsr >> 13) & 3u, (mxcsr >> 15) & 1u,
                  bridge.fp_isolated ? 1u : 0u);
}

}  // namespace

void SubmitBridgePacket(GSBridge& bridge, uint32_t path, const uint8_t* packet, uint32_t size)
{
  LogFirstSubmit(bridge, path, size);

  const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
  if (size != 0)
    GSTransferGif(packet, size / kGifQuadwordBytes);
}
