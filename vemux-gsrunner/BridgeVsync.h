// The end of a field: the host's privileged registers into the GS, and the GS's own end of
// field. The caller has checked its arguments and that the bridge is open. GS owner thread.
#pragma once

#include <cstdint>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

// Copies the display registers (CSR with its FIELD bit from `parity` unless the environment asks
// for the host's own), runs the host overlay, the fast-forward switch and the GS's vsync, then
// records the field: `last_field`, `field_displayed` and the present count.
void EndBridgeField(GSBridge& bridge, const GSBridgeFieldRegs& regs, uint64_t field_index, uint32_t parity);
