// DMA channels 0 and 1: VIF0 and VIF1 fed from EE memory in normal and chain mode, VIF1's reverse
// transfer of GS downloads into memory, VIF1 draining the MFIFO ring, and the waits for the VU.
// Each runs as the handler of its EE event and moves what can move now.
#pragma once

#include <cstdint>

inline constexpr uint32_t kVif0Unit = 0;
inline constexpr uint32_t kVif1Unit = 1;

// The DMAC's start of channel 0 and channel 1.
void vif0DmaStart();
void vif1DmaStart();
// EE events 0, 1 and 10 (VIF1 with DMAC_CTRL.MFD 2).
void vif0DmaEvent();
void vif1DmaEvent();
void vif1MfifoEvent();
// EE events 17 and 18: the unit waits for its VU, then its channel goes on.
void vif0WaitVuEvent();
void vif1WaitVuEvent();

// Installs the channels' starts in the DMAC and their handlers of events 0, 1, 10, 17 and 18.
void vifInstallDmaChannels();
