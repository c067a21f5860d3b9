// The IPU commands that read the bitstream without decoding blocks: VDEC, FDEC, SETIQ and SETVQ,
// and the macroblock-type decoder that VDEC and IDEC share. Each runs or resumes the command in
// ipuCommand and returns when it ended or suspended for input.
#pragma once

#include <cstdint>

void ipuVdec();
void ipuFdec();
void ipuSetiq();
void ipuSetvq();

// One macroblock type for the decoder's coding_type, consuming its bits: the flag bits (bit 0
// intra, 1 pattern, 2 backward, 3 forward, 4 quant, 5 field DCT, 6-7 frame motion type), with
// the code length in bits 16 and up for B and D pictures.
uint32_t ipuDecodeMacroblockModes();
