#include "vemux-gsrunner/BridgeSubmit.h"

#include <xmmintrin.h>

#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeDiagnostics.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeFieldCounters.h"
#include "vemux-gsrunner/BridgeHudStats.h"
#include "vemux-gsrunner/BridgeHudUnstretch.h"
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

  // The HUD passes see every packet, empty ones included; the un-stretch may hand back a
  // rewritten copy, which is what the GS receives. Both are set up once; when neither is on, a
  // packet costs one check.
  static const bool hud_passes = ProcessHudStats().IsOpen() || HudUnstretchOn();
  const uint8_t* data = packet;
  if (hud_passes)
  {
    HudStatsScanPacket(path, packet, size);
    data = static_cast<const uint8_t*>(HudUnstretchRewritePacket(path, packet, size));
  }

  const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
  if (!BridgeFieldCountersOn())
  {
    if (size != 0)
      GSTransferGif(data, size / kGifQuadwordBytes);
    return;
  }
  const uint64_t csr = bridge.regs.CSR;
  const uint64_t siglblid = bridge.regs.SIGLBLID;
  const uint64_t start = FieldClockNs();
  if (size != 0)
    GSTransferGif(data, size / kGifQuadwordBytes);
  CountBridgePacket(size, FieldClockNs() - start, bridge.regs.CSR != csr || bridge.regs.SIGLBLID != siglblid);
}
