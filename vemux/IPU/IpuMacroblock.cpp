#include "vemux/IPU/IpuMacroblock.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuVlc.h"

#include <iterator>

namespace {

// coded_block_pattern of 4:2:0 pictures.
constexpr IpuVlcCode kCbpCodes[] = {
  {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},        {"1010", 32},
  {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},      {"1000 0", 40},      {"0111 1", 28},
  {"0111 0", 44},      {"0110 1", 52},      {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},
  {"0100 1", 2},       {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
  {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},    {"0010 100", 33},
  {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},    {"0010 000", 34},    {"0001 1111", 7},
  {"0001 1110", 11},   {"0001 1101", 19},   {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},
  {"0001 1001", 21},   {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
  {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},   {"0001 0000", 43},
  {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},   {"0000 1100", 38},   {"0000 1011", 29},
  {"0000 1010", 45},   {"0000 1001", 53},   {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},
  {"0000 0101", 54},   {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
  {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};
static_assert(std::size(kCbpCodes) == 64);
constexpr auto kCbpTable = ipuBuildVlcTable<9>(kCbpCodes);

// Offsets of blocks 1-4 in the luma plane.
uint32_t LumaOffset(const IpuLumaLayout& layout, uint32_t k)
{
  return ((k - 1) & 1) * 8 + ((k - 1) >> 1) * layout.lowerOffset;
}

} // namespace

IpuLumaLayout ipuLumaLayout(bool field_dct)
{
  return field_dct ? IpuLumaLayout{32, 16} : IpuLumaLayout{16, 128};
}

void ipuMacroblock8Block(const IpuLumaLayout& layout, uint32_t k, uint8_t** destination, uint32_t* stride)
{
  IpuMacroblock8& mb = ipuDecoder.mb8;
  if (k <= 4)
  {
    *destination = &mb.Y[0][0] + LumaOffset(layout, k);
    *stride = layout.stride;
    return;
  }
  *destination = k == 5 ? &mb.Cb[0][0] : &mb.Cr[0][0];
  *stride = 8;
}

void ipuMacroblock16Block(const IpuLumaLayout& layout, uint32_t k, int16_t** destination, uint32_t* stride)
{
  IpuMacroblock16& mb = ipuDecoder.mb16;
  if (k <= 4)
  {
    *destination = &mb.Y[0][0] + LumaOffset(layout, k);
    *stride = layout.stride;
    return;
  }
  *destination = k == 5 ? &mb.Cb[0][0] : &mb.Cr[0][0];
  *stride = 8;
}

void ipuResetDcPredictors()
{
  for (int16_t& pred : ipuDecoder.dc_dct_pred)
    pred = static_cast<int16_t>(128 << ipuDecoder.intra_dc_precision);
}

void ipuWidenMacroblock()
{
  const uint8_t* from = &ipuDecoder.mb8.Y[0][0];
  int16_t* to = &ipuDecoder.mb16.Y[0][0];
  for (uint32_t i = 0; i < sizeof(IpuMacroblock8); i++)
    to[i] = from[i];
}

uint32_t ipuDecodeCodedBlockPattern()
{
  const IpuVlcEntry e = kCbpTable[ipuBitstreamPeek(9)];
  ipuBitstreamAdvance(e.length);
  return static_cast<uint32_t>(e.value);
}

uint32_t ipuSendOutput()
{
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&ipuDecoder.mb8);
  const uint32_t n = ipuOutFifoWrite(base + 16 * ipuDecoder.outIndex, ipuDecoder.outRemaining);
  ipuDecoder.outIndex += n;
  ipuDecoder.outRemaining -= n;
  return n;
}

bool ipuOutputDmaReady()
{
  return (eeHwRegister32(kIpuOutChcr) & 0x100) && eeHwRegister32(kIpuOutQwc) && !(ipuCtrl() & IpuCtrl::OfcMask);
}

IpuSendResult ipuSendMacroblock(uint8_t& primed)
{
  if (!primed)
  {
    primed = 1;
    ipuWaitingForOutput = 0;
    ipuWaitingForInput = 0;
    if (!(eeCpuRegs.pendingEvents & (1u << kEeEventIpuProcess)))
      eeScheduleEvent(kEeEventIpuProcess, 64);
    return IpuSendResult::kWaiting;
  }
  const uint32_t n = ipuSendOutput();
  if (ipuDecoder.outRemaining)
  {
    ipuWaitingForOutput = 1;
    return IpuSendResult::kWaiting;
  }
  ipuMbaiAccumulator = 0;
  if (n)
  {
    ipuWaitingForOutput = 1;
    return IpuSendResult::kSentLast;
  }
  return IpuSendResult::kDone;
}
