// The IPU commands that read the bitstream without decoding blocks: VDEC, FDEC, SETIQ and SETVQ,
// and the macroblock-type decoder that VDEC and IDEC share. Each runs or resumes the command in
// ipuCommand and returns when it ended or suspended for input.
#pragma once

#include "vemux/IPU/IpuVlc.h"

#include <cstdint>

void ipuVdec();
void ipuFdec();
void ipuSetiq();
void ipuSetvq();

// One macroblock type for the decoder's coding_type, consuming its bits: the flag bits (bit 0
// intra, 1 pattern, 2 backward, 3 forward, 4 quant, 5 field DCT, 6-7 frame motion type), with
// the code length in bits 16 and up for B and D pictures.
uint32_t ipuDecodeMacroblockModes();

// macroblock_address_increment (1-33) for the next 11 bits, or the stuffing and escape values
// below; length 0 for any other code.
inline constexpr int16_t kIpuMbaStuffing = 0x22;
inline constexpr int16_t kIpuMbaEscape = 0x23;
IpuVlcEntry ipuLookupAddressIncrement(uint32_t next11);

// ISO/IEC 13818-2 Table 7-6: quantiser_scale for a quantiser_scale_code with q_scale_type 1.
inline constexpr uint8_t kIpuNonLinearQuantiserScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12,
                                                            14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44,
                                                            48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
// The scale a quantiser_scale_code stands for under the decoder's q_scale_type.
inline int32_t ipuQuantiserScale(uint32_t code, bool non_linear)
{
  return non_linear ? kIpuNonLinearQuantiserScale[code & 31] : static_cast<int32_t>((code & 31) * 2);
}
