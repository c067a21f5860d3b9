// One GIF packet from the host into the GS. The caller has checked the path, the packet and its
// size, and that the bridge is open. GS owner thread.
#pragma once

#include <cstdint>

struct GSBridge;

// Logs the first packet of paths 1 and 3, then transfers the packet (nothing for size 0). The
// path takes no part in the transfer: the GS receives one continuous stream. Allocates nothing.
void SubmitBridgePacket(GSBridge& bridge, uint32_t path, const uint8_t* packet, uint32_t size);
