// The SMAP Ethernet controller: its part of the DEV9 window (0x10000100-0x100047FF), its FIFOs
// and buffer descriptors, and the frames it hands to and takes from the network adapter.
#pragma once

#include <cstdint>

struct NetPacket;

// Register addresses the core and the frame path share.
inline constexpr uint32_t kSmapBdMode = 0x10000102;
inline constexpr uint32_t kSmapIntrClr = 0x10000128;
inline constexpr uint32_t kSmapTxFifoCtrl = 0x10001000;
inline constexpr uint32_t kSmapTxFifoWrPtr = 0x10001004;
inline constexpr uint32_t kSmapTxFifoSize = 0x10001008;
inline constexpr uint32_t kSmapTxFifoFrameCnt = 0x1000100C;
inline constexpr uint32_t kSmapTxFifoFrameInc = 0x10001010;
inline constexpr uint32_t kSmapRxFifoCtrl = 0x10001030;
inline constexpr uint32_t kSmapRxFifoRdPtr = 0x10001034;
inline constexpr uint32_t kSmapRxFifoSize = 0x10001038;
inline constexpr uint32_t kSmapRxFifoFrameCnt = 0x1000103C;
inline constexpr uint32_t kSmapRxFifoFrameDec = 0x10001040;
inline constexpr uint32_t kSmapTxFifoData = 0x10001100;
inline constexpr uint32_t kSmapRxFifoData = 0x10001200;
inline constexpr uint32_t kSmapEmac3First = 0x10002000;
inline constexpr uint32_t kSmapEmac3Last = 0x1000206F;
inline constexpr uint32_t kSmapEmac3Mode0 = 0x10002000;
inline constexpr uint32_t kSmapEmac3TxMode0 = 0x10002008;
inline constexpr uint32_t kSmapEmac3TxMode1 = 0x1000200C;
inline constexpr uint32_t kSmapEmac3StaCtrl = 0x1000205C;
inline constexpr uint32_t kSmapTxBdFirst = 0x10003000;
inline constexpr uint32_t kSmapRxBdFirst = 0x10003200;
inline constexpr uint32_t kSmapBdLast = 0x100033FF;
inline constexpr int kSmapBdCount = 64;
// Control word bit 15: READY for transmission, EMPTY for reception.
inline constexpr uint16_t kSmapBdReady = 0x8000;
inline constexpr uint16_t kSmapBdEmpty = 0x8000;
// Frames of this length and longer are not sent.
inline constexpr uint16_t kSmapMaxTxLength = 1515;

uint8_t SmapRead8(uint32_t address);
uint16_t SmapRead16(uint32_t address);
uint32_t SmapRead32(uint32_t address);
void SmapWrite8(uint32_t address, uint8_t value);
void SmapWrite16(uint32_t address, uint16_t value);
void SmapWrite32(uint32_t address, uint32_t value);

// IOP DMA channel 8 routed to the SMAP: receive FIFO to memory, memory to transmit FIFO.
void SmapDmaRead(uint8_t* memory, int32_t bytes);
void SmapDmaWrite(const uint8_t* memory, int32_t bytes);

// Marks every receive descriptor empty; part of DEV9init.
void SmapInit();
// Sends every READY transmit descriptor.
void SmapTransmit();
// The receive side, for the adapter threads: whether one more frame may be stored now (the
// frame count, the FIFO space and an EMPTY next descriptor), and storing it. Called under the
// frame lock.
bool rx_fifo_can_rx();
void SmapReceiveFrame(const NetPacket& packet);
// Raises the deferred receive interrupt on the IOP thread.
void SmapCatchUp();
