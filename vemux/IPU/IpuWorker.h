// The parts of the IPU compiled once per vector level: the decoder worker, which runs or resumes
// the command in ipuCommand from its resume points and keeps nothing on the stack between calls,
// the block procedures and the inverse DCT with its stores. Every level gives the same results.
#pragma once

#include <cstdint>

#define VEMUX_IPU_LEVEL_FUNCTIONS                                                                    \
  void ipuDecoderWorker();                                                                         \
  void ipuBdecStep();                                                                              \
  void ipuIdecStep();                                                                              \
  void ipuCsc();                                                                                   \
  void ipuPack();                                                                                  \
  /* The colour kernels: mb8 to rgb32 (A 0x80), the SETTH alpha rule on rgb32, rgb32 to rgb16    \
     (with the ordered dither) and rgb16 to INDX4 indices into the SETVQ table. */                 \
  void ipuCscToRgb32();                                                                            \
  void ipuApplyThresholds();                                                                       \
  void ipuRgb32ToRgb16(bool dither);                                                               \
  void ipuQuantizeIndx4();                                                                         \
  /* Transforms ipuDecoder.dctBlock in place: rows, then columns. */                               \
  void ipuIdct8x8();                                                                               \
  /* The transform, then each row clamped to bytes (or copied as words) to `destination` + row    \
     × `stride` and cleared in dctBlock. */                                                        \
  void ipuIdctStoreBytes(uint8_t* destination, uint32_t stride);                                  \
  void ipuIdctStoreWords(int16_t* destination, uint32_t stride);                                  \
  /* One block from the bitstream, dequantised and stored; false when it suspended for input.     \
     `component` 0 is luminance, 1 Cb, 2 Cr; `resumed` when the command re-entered at this block. */ \
  bool ipuDecodeIntraBlock(uint32_t component, uint8_t* destination, uint32_t stride, bool resumed); \
  bool ipuDecodeNonIntraBlock(int16_t* destination, uint32_t stride, bool resumed);                \
  /* The same without the transform: dctBlock holds the dequantised coefficients when true. */     \
  bool ipuDecodeIntraCoefficients(uint32_t component, bool resumed);                               \
  bool ipuDecodeNonIntraCoefficients(bool resumed);

namespace isa_sse4 {
VEMUX_IPU_LEVEL_FUNCTIONS
}
namespace isa_avx {
VEMUX_IPU_LEVEL_FUNCTIONS
}
namespace isa_avx2 {
VEMUX_IPU_LEVEL_FUNCTIONS
}

#undef VEMUX_IPU_LEVEL_FUNCTIONS
