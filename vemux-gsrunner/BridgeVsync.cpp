#include "vemux-gsrunner/BridgeVsync.h"

#include <cstdlib>
#include <cstring>

#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeDiagnostics.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeHudStats.h"
#include "vemux-gsrunner/BridgeHudUnstretch.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/BridgeLifeCycle.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux-gsrunner/HostOverlay.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

namespace {

constexpr uint64_t kCsrField = 0x2000;  // CSR bit 13: the field being displayed is odd

bool VsyncFieldFromCsr()
{
  static const bool from_csr = BridgeEnvFlag("ZELT_VEMUX_GS_VSYNC_FIELD_FROM_CSR");
  return from_csr;
}

bool VsyncRegistersWritten()
{
  static const bool written = BridgeEnvFlagDefaultOn("ZELT_VEMUX_GS_VSYNC_REGWRITTEN");
  return written;
}

bool VerboseDiagnostics()
{
  const char* text = std::getenv("ZELT_VEMUX_GS_DIAG");
  return text && std::strcmp(text, "verbose") == 0;
}

// The host's registers at their hardware offsets in the block the GS reads.
void CopyFieldRegisters(GSPrivilegedRegs& block, const GSBridgeFieldRegs& regs, uint32_t parity)
{
  block.PMODE = regs.PMODE;
  block.SMODE1 = regs.SMODE1;
  block.SMODE2 = regs.SMODE2;
  block.SRFSH = regs.SRFSH;
  block.SYNCH1 = regs.SYNCH1;
  block.SYNCH2 = regs.SYNCH2;
  block.SYNCV = regs.SYNCV;
  block.DISPFB1 = regs.DISPFB1;
  block.DISPLAY1 = regs.DISPLAY1;
  block.DISPFB2 = regs.DISPFB2;
  block.DISPLAY2 = regs.DISPLAY2;
  block.EXTBUF = regs.EXTBUF;
  block.EXTDATA = regs.EXTDATA;
  block.EXTWRITE = regs.EXTWRITE;
  block.BGCOLOR = regs.BGCOLOR;
  block.CSR = VsyncFieldFromCsr() ? regs.CSR : (regs.CSR & ~kCsrField) | (parity ? kCsrField : 0);
  block.IMR = regs.IMR;
  block.BUSDIR = regs.BUSDIR;
  block.SIGLBLID = regs.SIGLBLID;
}

const char* VSyncKindName(GSVSyncMode kind)
{
  switch (kind)
  {
    case GSVSyncMode::FIFO:
      return "FIFO";
    case GSVSyncMode::Mailbox:
      return "Mailbox";
    default:
      return "off";
  }
}

// Presentation vsync stays off while the host fast-forwards to its chosen field.
void EndFastForward(GSBridge& bridge, uint64_t field_index)
{
  if (bridge.fast_forward_field == 0 || field_index < bridge.fast_forward_field)
    return;
  GSApplyVSyncMode(bridge.vsync_kind, false);
  CheckMailboxPresentation(bridge);
  PrintBridgeLine("[vemux-gs-bridge] fast-forward done at field %llu: presentation vsync=%s\n",
                  static_cast<unsigned long long>(field_index), VSyncKindName(bridge.vsync_kind));
  bridge.fast_forward_field = 0;
}

void LogDofPasses(GSBridge& bridge, uint64_t field_index)
{
  const uint64_t forward = GSDofPassCount(1);
  const uint64_t back = GSDofPassCount(2);
  if (forward != bridge.dof_forward_seen || back != bridge.dof_return_seen)
    PrintBridgeLine("[vemux-gs-bridge] dof-native: field=%llu forward=%llu return=%llu\n",
                    static_cast<unsigned long long>(field_index),
                    static_cast<unsigned long long>(forward - bridge.dof_forward_seen),
                    static_cast<unsigned long long>(back - bridge.dof_return_seen));
  bridge.dof_forward_seen = forward;
  bridge.dof_return_seen = back;
}

void TraceVsync(const GSBridge& bridge, const GSBridgeFieldRegs& regs, uint32_t field, uint64_t csr_written)
{
  if (!std::getenv("ZELT_VEMUX_GS_VSYNC_TRACE"))
    return;
  PrintBridgeLine("[vsync] n=%llu field=%u regw=%d csr_before=%016llx csr_after=%016llx pmode=%016llx "
                  "smode1=%016llx smode2=%016llx syncv=%016llx dispfb1=%016llx display1=%016llx dispfb2=%016llx "
                  "display2=%016llx\n",
                  static_cast<unsigned long long>(bridge.last_field), field, VsyncRegistersWritten() ? 1 : 0,
                  static_cast<unsigned long long>(csr_written), static_cast<unsigned long long>(bridge.regs.CSR),
                  static_cast<unsigned long long>(regs.PMODE), static_cast<unsigned long long>(regs.SMODE1),
                  static_cast<unsigned long long>(regs.SMODE2), static_cast<unsigned long long>(regs.SYNCV),
                  static_cast<unsigned long long>(regs.DISPFB1), static_cast<unsigned long long>(regs.DISPLAY1),
                  static_cast<unsigned long long>(regs.DISPFB2), static_cast<unsigned long long>(regs.DISPLAY2));
}

}  // namespace

void EndBridgeField(GSBridge& bridge, const GSBridgeFieldRegs& regs, uint64_t field_index, uint32_t parity)
{
  CopyFieldRegisters(bridge.regs, regs, parity);
  const uint64_t csr_written = bridge.regs.CSR;
  // The GS counts fields the other way round from the CSR's FIELD bit.
  const uint32_t field = (csr_written & kCsrField) ? 0 : 1;

  const bool verbose = VerboseDiagnostics();
  if (verbose)
    PrintBridgeLine("[vemux-gs-bridge:vsync] GSvsync begin field=%u\n", field);

  {
    const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
    if (bridge.direct_present && HostOverlayRegistered())
      RunHostOverlay();

    const bool counting = BridgeFieldCountersOn();
    if (counting)
      BeginBridgeFieldRow();

    EndFastForward(bridge, field_index);
    // Without a GS thread under the bridge, calls queued for it (option changes, hotkeys) run
    // here, on the GS owner thread, between fields.
    MTGS::RunQueuedGSThreadCalls();
    GSvsync(field, VsyncRegistersWritten());
    if (bridge.dof_log)
      LogDofPasses(bridge, field_index);

    HudUnstretchEndField();
    if (g_hud_sprite_filter_even)
      GSHudSpritesClear();
    HudStatsEndField();
    if (counting)
      EndBridgeFieldRow(field_index, parity);

    if (verbose)
      PrintBridgeLine("[vemux-gs-bridge:vsync] GSvsync end\n");
    TraceVsync(bridge, regs, field, csr_written);

    // A field with no display circuit enabled shows nothing and is not presented.
    bridge.field_displayed = (regs.PMODE & 3) != 0;
    bridge.last_field = field_index;
    if (bridge.field_displayed)
      CaptureBridgeField(field_index);

    if (bridge.direct_present)
    {
      bridge.stats.presents = GSPresentCount();
      bridge.stats.device_presents = bridge.stats.presents;
    }
    else if (bridge.field_displayed)
    {
      bridge.stats.presents++;
    }
  }
}
