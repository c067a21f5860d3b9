// The IPU's records: the register block as the EE sees it (inside eeHwRegs), the running command
// with its resume points, the bitstream window, the decoder record and the two FIFO rings. All of
// it is process-wide and touched on the EE thread only; the raw layouts are part of the save state.
#pragma once

#include <cstddef>
#include <cstdint>

// Register addresses and IPU_CTRL fields.
namespace IpuReg {
inline constexpr uint32_t Cmd = 0x10002000;
inline constexpr uint32_t Ctrl = 0x10002010;
inline constexpr uint32_t Bp = 0x10002020;
inline constexpr uint32_t Top = 0x10002030;
} // namespace IpuReg

// The bits of a decoded macroblock's modes (IpuDecoder::macroblock_modes).
namespace IpuMacroblockMode {
inline constexpr uint32_t Intra = 1;
inline constexpr uint32_t Pattern = 2;
inline constexpr uint32_t Quant = 0x10;
inline constexpr uint32_t FieldDct = 0x20;
} // namespace IpuMacroblockMode

namespace IpuCtrl {
inline constexpr uint32_t IfcMask = 0xF;
inline constexpr uint32_t OfcShift = 4;
inline constexpr uint32_t OfcMask = 0xF0;
inline constexpr uint32_t CbpShift = 8;
inline constexpr uint32_t CbpMask = 0x3F00;
inline constexpr uint32_t Ecd = 1u << 14;
inline constexpr uint32_t Scd = 1u << 15;
inline constexpr uint32_t IdpShift = 16;
inline constexpr uint32_t IdpMask = 3u << 16;
inline constexpr uint32_t As = 1u << 20;
inline constexpr uint32_t Ivf = 1u << 21;
inline constexpr uint32_t Qst = 1u << 22;
inline constexpr uint32_t Mp1 = 1u << 23;
inline constexpr uint32_t PctShift = 24;
inline constexpr uint32_t PctMask = 7u << 24;
inline constexpr uint32_t Rst = 1u << 30;
inline constexpr uint32_t Busy = 1u << 31;
} // namespace IpuCtrl

// The BUSY word: the high half of IPU_CMD and IPU_TOP.
inline constexpr uint32_t kIpuBusyWord = 0x80000000;
// The INTC line the IPU raises when a command ends.
inline constexpr uint32_t kIntcIpu = 8;

enum IpuCommandCode : uint32_t
{
  kIpuBclr = 0,
  kIpuIdec = 1,
  kIpuBdec = 2,
  kIpuVdec = 3,
  kIpuFdec = 4,
  kIpuSetiq = 5,
  kIpuSetvq = 6,
  kIpuCsc = 7,
  kIpuPack = 8,
  kIpuSetth = 9,
};

// The running command and where it stopped. resume[0] is the outer step or the count of pieces
// read, resume[1] the inner step or the quadwords sent, resume[2]-resume[5] block-level points.
struct IpuCommandProgress
{
  int32_t doneCount;
  int32_t resume[6];
  uint32_t command;

  uint32_t Code() const { return command >> 28; }
};
static_assert(sizeof(IpuCommandProgress) == 32);

// The window through which every command reads its input: the next 32 bytes of the stream in
// stream order, window[0] current, bitPos the next bit in it.
struct IpuBitstreamState
{
  uint8_t window[2][16];
  uint32_t bitPos;
  uint32_t inCount;
  uint32_t windowCount;
  uint32_t reserved;
};
static_assert(sizeof(IpuBitstreamState) == 48);

// One ring of 8 quadwords; positions are word indexes in steps of 4, wrapping with a mask of 31.
struct IpuFifo
{
  uint32_t data[32];
  uint32_t readPos;
  uint32_t writePos;
  uint32_t reserved[2];
};
static_assert(sizeof(IpuFifo) == 144);

struct IpuFifoPair
{
  IpuFifo in;
  IpuFifo out;
};

struct IpuMacroblock8
{
  uint8_t Y[16][16];
  uint8_t Cb[8][8];
  uint8_t Cr[8][8];
};

struct IpuMacroblock16
{
  int16_t Y[16][16];
  int16_t Cb[8][8];
  int16_t Cr[8][8];
};

struct IpuDecoderState
{
  int16_t dctBlock[64];
  uint8_t nonIntraQuantMatrix[64];
  uint8_t intraQuantMatrix[64];
  IpuMacroblock8 mb8;
  IpuMacroblock16 mb16;
  uint8_t rgb32[256][4];
  uint16_t rgb16[256];
  // Quadwords still to send from the current output source, and the next one counted in
  // quadwords from the start of mb8 (24 is mb16, 72 rgb32, 136 rgb16).
  uint32_t outRemaining;
  uint32_t outIndex;
  int32_t quantizer_scale;
  int32_t coding_type;
  int16_t dc_dct_pred[3];
  int16_t reserved0;
  int32_t intra_dc_precision;
  int32_t picture_structure;
  int32_t frame_pred_frame_dct;
  int32_t reserved1;
  int32_t q_scale_type;
  int32_t intra_vlc_format;
  int32_t reserved2;
  int32_t sgn;
  int32_t dte;
  int32_t ofm;
  int32_t macroblock_modes;
  int32_t dcr;
  int32_t coded_block_pattern;
  int32_t alternate_scan;
  int32_t mpeg1;
};
static_assert(sizeof(IpuDecoderState) == 3028);
static_assert(offsetof(IpuDecoderState, mb8) == 256 && offsetof(IpuDecoderState, mb16) == 640 &&
              offsetof(IpuDecoderState, rgb32) == 1408 && offsetof(IpuDecoderState, rgb16) == 2432 &&
              offsetof(IpuDecoderState, outRemaining) == 2944 && offsetof(IpuDecoderState, dc_dct_pred) == 2960 &&
              offsetof(IpuDecoderState, intra_dc_precision) == 2968 && offsetof(IpuDecoderState, sgn) == 2996 &&
              offsetof(IpuDecoderState, mpeg1) == 3024);

// Quadwords of the decoder's output areas, from mb8 to the end of rgb16.
inline constexpr uint32_t kIpuOutputQuadwords = (offsetof(IpuDecoderState, outRemaining) - 256) / 16;

extern IpuCommandProgress ipuCommand;
extern IpuBitstreamState ipuBitstream;
alignas(16) extern IpuDecoderState ipuDecoder;
alignas(16) extern IpuFifoPair ipuFifo;

// The SETVQ colour table (RGB555) and the SETTH thresholds (9 bits each).
extern uint16_t ipuVqClut[16];
extern uint16_t ipuThreshold0;
extern uint16_t ipuThreshold1;
// The value IPU_CTRL.CBP reports.
extern uint32_t ipuCodedBlockPattern;
// Set when the input FIFO falls below 2 quadwords or is emptied, cleared when it holds 8: IPU1 DMA
// moves data only while it is set.
extern uint8_t ipuInFifoWantsData;
// The running command stopped because its output could not be handed on, or its input ran dry.
extern uint8_t ipuWaitingForOutput;
extern uint8_t ipuWaitingForInput;
// VDEC entries since the last movie detection (not saved).
extern int32_t ipuVdecCount;
// IDEC took its delay before sending the current macroblock (not saved).
extern uint8_t ipuIdecOutputPrimed;
// BDEC took its one delay before sending the finished macroblock (not saved).
extern uint8_t ipuBdecOutputPrimed;
// PACK's INDX4 output: 16 rows of 8 bytes, the left pixel of each byte in bits 0-3 (not saved).
extern uint8_t ipuIndx4[128];
// The macroblock address increments IDEC has summed since the last macroblock was sent.
extern int32_t ipuMbaiAccumulator;

// The decoder worker in use: one build per vector level, chosen at reset.
using IpuWorker = void (*)();
extern IpuWorker ipuWorker;

// The IPU's register words in eeHwRegs.
uint32_t& ipuRegister32(uint32_t address);
uint64_t& ipuRegister64(uint32_t address);
inline uint32_t& ipuCtrl()
{
  return ipuRegister32(IpuReg::Ctrl);
}
// IPU_CTRL.OFC: the quadwords in the output FIFO.
inline uint32_t ipuOutFifoCount()
{
  return (ipuCtrl() & IpuCtrl::OfcMask) >> IpuCtrl::OfcShift;
}

// Ends the running command: IPU_CTRL.BUSY clear, INTC line 8.
void ipuEndCommand();
