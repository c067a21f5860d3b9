// BDEC: the block layer of one 4:2:0 macroblock from the bitstream, sent to the output FIFO as 48
// quadwords of signed 16-bit samples, then the start-code check and the common finish. A
// resumable state machine over ipuCommand.resume: resume[0] the outer step, resume[1] the block
// (1-6) at which a block suspended.
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuMacroblock.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include "common/Logger.h"

#include <cstring>

namespace VEMUX_ISA {

namespace {

enum BdecStep : int32_t
{
  kBdecStart = 0,
  kBdecFillWindow = 1,
  kBdecBlocks = 2,
  kBdecSend = 3,
  kBdecStartCode = 4,
  kBdecFinish = 5,
};

// Blocks 1-6 (Y0, Y1, Y2, Y3, Cb, Cr): their coded-block-pattern bits.
constexpr uint32_t kCbpBit[7] = {0, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// The first block to decode and whether it is the one the step was entered at.
uint32_t FirstBlock()
{
  return ipuCommand.resume[1] ? static_cast<uint32_t>(ipuCommand.resume[1]) : 1;
}

bool IntraBlocks(const IpuLumaLayout& layout)
{
  if (ipuCommand.resume[1] == 0)
    ipuDecoder.coded_block_pattern = 0x3F;
  const uint32_t first = FirstBlock();
  for (uint32_t k = first; k <= 6; k++)
  {
    const bool resumed = ipuCommand.resume[1] != 0 && k == first;
    uint8_t* destination;
    uint32_t stride;
    ipuMacroblock8Block(layout, k, &destination, &stride);
    if (!ipuDecodeIntraBlock(k <= 4 ? 0 : k - 4, destination, stride, resumed))
    {
      ipuCommand.resume[1] = static_cast<int32_t>(k);
      return false;
    }
  }
  ipuWidenMacroblock();
  return true;
}

bool PatternBlocks(const IpuLumaLayout& layout)
{
  if (ipuCommand.resume[1] == 0)
    ipuDecoder.coded_block_pattern = static_cast<int32_t>(ipuDecodeCodedBlockPattern());
  const uint32_t first = FirstBlock();
  for (uint32_t k = first; k <= 6; k++)
  {
    if (!(ipuDecoder.coded_block_pattern & kCbpBit[k]))
      continue;
    const bool resumed = ipuCommand.resume[1] != 0 && k == first;
    int16_t* destination;
    uint32_t stride;
    ipuMacroblock16Block(layout, k, &destination, &stride);
    if (!ipuDecodeNonIntraBlock(destination, stride, resumed))
    {
      ipuCommand.resume[1] = static_cast<int32_t>(k);
      return false;
    }
  }
  return true;
}

} // namespace

void ipuBdecStep()
{
  int32_t& step = ipuCommand.resume[0];
  switch (step)
  {
    case kBdecStart:
      if (ipuDecoder.dcr)
        ipuResetDcPredictors();
      ipuCtrl() &= ~IpuCtrl::Ecd;
      ipuRegister32(IpuReg::Top) = 0;
      std::memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
      std::memset(&ipuDecoder.mb16, 0, sizeof(ipuDecoder.mb16));
      [[fallthrough]];
    case kBdecFillWindow:
      if (!ipuBitstreamRefill(32))
      {
        ipuWaitingForInput = 1;
        step = kBdecFillWindow;
        return;
      }
      [[fallthrough]];
    case kBdecBlocks:
    {
      step = kBdecBlocks;
      if (!ipuOutputDmaReady())
      {
        ipuWaitingForOutput = 1;
        return;
      }
      const IpuLumaLayout layout = ipuLumaLayout((ipuDecoder.macroblock_modes & IpuMacroblockMode::FieldDct) != 0);
      if (ipuDecoder.macroblock_modes & IpuMacroblockMode::Intra)
      {
        if (!IntraBlocks(layout))
          return;
      }
      else if (ipuDecoder.macroblock_modes & IpuMacroblockMode::Pattern)
      {
        if (!PatternBlocks(layout))
          return;
      }
      else
      {
        LogVerboseWarning("No macroblock mode");
      }
      ipuCtrl() &= ~IpuCtrl::Scd;
      ipuCodedBlockPattern = static_cast<uint32_t>(ipuDecoder.coded_block_pattern);
      ipuDecoder.outIndex = kIpuMb16Quadword;
      ipuDecoder.outRemaining = 48;
      [[fallthrough]];
    }
    case kBdecSend:
      step = kBdecSend;
      switch (ipuSendMacroblock(ipuBdecOutputPrimed))
      {
        case IpuSendResult::kWaiting: return;
        case IpuSendResult::kSentLast: step = kBdecStartCode; return;
        case IpuSendResult::kDone: break;
      }
      [[fallthrough]];
    case kBdecStartCode:
      step = kBdecStartCode;
      if (!ipuSearchStartCode())
        return;
      [[fallthrough]];
    default:
      step = kBdecFinish;
      if (!ipuFinishWithTop())
        return;
      ipuBdecOutputPrimed = 0;
      break;
  }
}

} // namespace VEMUX_ISA
