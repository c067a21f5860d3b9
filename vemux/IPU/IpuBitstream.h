// The bitstream window: every IPU command reads its input through the two quadwords of
// ipuBitstream, refilled from the input FIFO. Bits are taken most significant first, so the
// window reads the byte stream as the game wrote it.
#pragma once

#include <cstdint>

// Takes quadwords from the input FIFO until `bits` bits past bitPos are in the window; false when
// the FIFO ran dry first (nothing is consumed then).
bool ipuBitstreamRefill(uint32_t bits);
// The next `bits` bits (1-32), first bit highest, without moving. The caller made sure of them.
uint32_t ipuBitstreamPeek(uint32_t bits);
// Moves bitPos on by `bits` (at most 64); past the window's first quadword the window moves on.
void ipuBitstreamAdvance(uint32_t bits);
// Refills for `bits` (a shortage only sets ipuWaitingForInput) and moves on.
void ipuBitstreamSkip(uint32_t bits);
// Refills for `bits` (a shortage only sets ipuWaitingForInput), peeks and moves on.
uint32_t ipuBitstreamTake(uint32_t bits);
// The next 8 bytes in stream order into `destination`, then moves on by 64 bits; false (nothing
// consumed) when the FIFO ran dry.
bool ipuBitstreamRead64(uint8_t* destination);
// Reads 64-bit pieces into `destination` until `pieces` are there, counting them in
// ipuCommand.resume[0]; false, with ipuWaitingForInput set, when it suspended for input.
bool ipuReadPieces(uint8_t* destination, int32_t pieces);
// Zeroes the window, bitPos, the input count and the window count.
void ipuBitstreamClear();

// The start-code check after a macroblock: when the next 8 bits are zero, aligns to a byte, skips
// zero bytes and sets IPU_CTRL.SCD at a start code prefix (0x000001) or ECD at any other value,
// leaving those bits in the window. False, with ipuWaitingForInput set, on a shortage; it can be
// run again from the start.
bool ipuSearchStartCode();

// The common end of IDEC, BDEC, VDEC and FDEC: the next 32 bits into IPU_TOP, both BUSY words
// cleared, the command ended. False, with ipuWaitingForInput set, when 32 bits are not there.
bool ipuFinishWithTop();
