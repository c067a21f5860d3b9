// The macroblock buffers as BDEC and IDEC fill and send them: where each of the six blocks goes,
// the widening of mb8 into mb16, the coded block pattern and the send of the current output source.
#pragma once

#include <cstdint>

// IPU0 DMA's registers that the macroblock commands read to see whether output can go.
inline constexpr uint32_t kIpuOutChcr = 0x1000B000;
inline constexpr uint32_t kIpuOutQwc = 0x1000B020;

// Output sources, in quadwords from the start of mb8.
inline constexpr uint32_t kIpuMb16Quadword = 24;
inline constexpr uint32_t kIpuRgb32Quadword = 72;
inline constexpr uint32_t kIpuRgb16Quadword = 136;

// The luma row stride and the offset of the lower two luma blocks, in samples: frame DCT fills
// the quadrants, field DCT interleaves the rows.
struct IpuLumaLayout
{
  uint32_t stride;
  uint32_t lowerOffset;
};
IpuLumaLayout ipuLumaLayout(bool field_dct);

// Block k (1-6: Y0, Y1, Y2, Y3, Cb, Cr) in mb8 or mb16, with its row stride.
void ipuMacroblock8Block(const IpuLumaLayout& layout, uint32_t k, uint8_t** destination, uint32_t* stride);
void ipuMacroblock16Block(const IpuLumaLayout& layout, uint32_t k, int16_t** destination, uint32_t* stride);

// All three DC predictors to 128 << intra_dc_precision.
void ipuResetDcPredictors();

// mb8 zero-extended into mb16, sample by sample.
void ipuWidenMacroblock();

// coded_block_pattern (4:2:0) from the next 9 bits, which are in the window; nine zero bits give 0
// and take nothing.
uint32_t ipuDecodeCodedBlockPattern();

// Writes what the output FIFO takes of the outRemaining quadwords at outIndex and moves both on;
// returns the quadwords written.
uint32_t ipuSendOutput();

// IPU0 DMA runs with a transfer count and the output FIFO is empty: BDEC and IDEC decode only then.
bool ipuOutputDmaReady();

// The send of a finished macroblock that BDEC and IDEC share. The first call takes the one delay
// (`primed` set, event 19 in 64 cycles); later calls write what the output FIFO takes. The call
// that writes the last piece still yields once (kSentLast), so the output DMA resumes the command.
enum class IpuSendResult
{
  kWaiting,
  kSentLast,
  kDone,
};
IpuSendResult ipuSendMacroblock(uint8_t& primed);
