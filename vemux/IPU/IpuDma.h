// The IPU's DMA channels: 3 (IPU0) moves decoded quadwords from the output FIFO to memory, 4 (IPU1)
// moves the bitstream from memory, in normal or chain mode, into the input FIFO. Each runs as the
// handler of its EE event, throttled by the FIFOs, and wakes the decoder worker that waited for it.
#pragma once

#include <cstdint>

class SaveStateBase;

// IPU1: a block of QWC quadwords is being moved, and it is the last one.
extern uint8_t ipuInDmaActive;
extern uint8_t ipuInDmaEnded;

// The delay recorded for event 4 while IPU1 waits for room in the input FIFO.
inline constexpr int32_t kIpuInDmaParked = 0x9999;

void ipuOutDmaStart();
void ipuInDmaStart();
void ipuOutDmaEvent();
void ipuInDmaEvent();
void ipuOutDmaTransfer();
void ipuInDmaTransfer();
void ipuDmaReset();

// The "IPUdma" section.
bool ipuFreezeDmaState(SaveStateBase& state);
