// The EE's FIFO ports besides DMA: the GIF port at 0x10006000 (write) and the VIF1 port at
// 0x10005000 read for GS downloads. The VIF0 and VIF1 write ports belong to the VIF command
// processor (vif0FifoWrite, vif1FifoWrite).
#pragma once

#include <cstdint>

// Set once a write into the full GIF FIFO was logged; the port logs that once per run.
extern bool gifFifoFullLogged;

// One quadword into PATH3: straight when PATH3 may send and the GIF FIFO is empty, else through
// the GIF FIFO. A write into the full FIFO is lost, as on the hardware.
void gifFifoWrite(const uint8_t* quadword);
// One quadword of the pending GS download into `destination` (zeros when VIF1's FIFO points the
// other way or holds nothing); waits for the GS thread.
void ReadFIFO_VIF1(uint8_t* destination);
