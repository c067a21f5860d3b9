// The IPU's two 8-quadword FIFO rings: the input ring the EE port and IPU1 DMA fill and the
// bitstream window drains, the output ring the commands fill and the EE port and IPU0 DMA drain.
#pragma once

#include <cstdint>

// The EE's input port: a quadword into the input FIFO (dropped when it holds 8); a running
// command that waited is run again soon.
void ipuInFifoWrite(const void* source);
// Moves up to `count` quadwords into the input FIFO; returns the number moved.
uint32_t ipuInFifoWriteDma(const void* source, uint32_t count);
// One quadword out of the input FIFO: 1, or 0 when it is empty.
uint32_t ipuInFifoRead(void* destination);

// Moves up to `count` quadwords into the output FIFO; returns the number moved (0 when full).
uint32_t ipuOutFifoWrite(const void* source, uint32_t count);
// The EE's output port: one quadword, zeros when the FIFO is empty.
void ipuOutFifoRead(void* destination);
// Moves `count` quadwords, which the FIFO holds, out to `destination`.
void ipuOutFifoReadDma(void* destination, uint32_t count);

void ipuInFifoClear();
void ipuFifosClear();
// Zeroes both rings and their positions only.
void ipuFifoInit();
