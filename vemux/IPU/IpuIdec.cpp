// IDEC: the macroblocks of one intra slice, each decoded, converted to RGB32 or RGB16 and sent,
// then the start-code search and the common finish. A resumable state machine over
// ipuCommand.resume: resume[0] the outer step, resume[1] the macroblock step, resume[2] the block
// (1-6) at which a block suspended.
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuCommands.h"
#include "vemux/IPU/IpuMacroblock.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include <cstring>

namespace VEMUX_ISA {

namespace {

enum IdecStep : int32_t
{
  kStart = 0,
  kFillWindow = 1,
  kMacroblocks = 2,
  kStartCode = 3,
  kFinish = 4,
};

enum IdecMacroblockStep : int32_t
{
  kHeader = 0,
  kBlocks = 1,
  kOutput = 2,
  kAddressIncrement = 3,
  kNextMacroblock = 4,
};

void Header()
{
  ipuDecoder.macroblock_modes = static_cast<int32_t>(ipuDecodeMacroblockModes());
  if (ipuDecoder.macroblock_modes & IpuMacroblockMode::Quant)
    ipuDecoder.quantizer_scale = ipuQuantiserScale(ipuBitstreamTake(5), ipuDecoder.q_scale_type);
  ipuDecoder.coded_block_pattern = 0x3F;
  std::memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
  std::memset(ipuDecoder.rgb32, 0, sizeof(ipuDecoder.rgb32));
}

bool Blocks()
{
  const IpuLumaLayout layout = ipuLumaLayout((ipuDecoder.macroblock_modes & IpuMacroblockMode::FieldDct) != 0);
  const uint32_t entered = static_cast<uint32_t>(ipuCommand.resume[2]);
  for (uint32_t k = entered ? entered : 1; k <= 6; k++)
  {
    uint8_t* destination;
    uint32_t stride;
    ipuMacroblock8Block(layout, k, &destination, &stride);
    if (!ipuDecodeIntraBlock(k <= 4 ? 0 : k - 4, destination, stride, k == entered))
    {
      ipuCommand.resume[2] = static_cast<int32_t>(k);
      return false;
    }
  }
  ipuCscToRgb32();
  ipuApplyThresholds();
  if (ipuDecoder.sgn)
  {
    for (uint8_t* pixel : ipuDecoder.rgb32)
    {
      pixel[0] ^= 0x80;
      pixel[1] ^= 0x80;
      pixel[2] ^= 0x80;
    }
  }
  if (ipuDecoder.ofm)
  {
    ipuRgb32ToRgb16(ipuDecoder.dte != 0);
    ipuDecoder.outIndex = kIpuRgb16Quadword;
    ipuDecoder.outRemaining = 32;
  }
  else
  {
    ipuDecoder.outIndex = kIpuRgb32Quadword;
    ipuDecoder.outRemaining = 64;
  }
  return true;
}

enum class IncrementResult
{
  kSuspended,
  kNextMacroblock,
  kSliceEnd,
};

IncrementResult AddressIncrement()
{
  ipuIdecOutputPrimed = 0;
  for (;;)
  {
    if (!ipuBitstreamRefill(16))
      return IncrementResult::kSuspended;
    const IpuVlcEntry e = ipuLookupAddressIncrement(ipuBitstreamPeek(11));
    if (e.length == 0)
    {
      ipuCtrl() &= ~IpuCtrl::Scd;
      ipuCodedBlockPattern = static_cast<uint32_t>(ipuDecoder.coded_block_pattern);
      return IncrementResult::kSliceEnd;
    }
    ipuBitstreamAdvance(e.length);
    if (e.value == kIpuMbaStuffing)
      continue;
    if (e.value == kIpuMbaEscape)
    {
      ipuMbaiAccumulator += 33;
      continue;
    }
    ipuMbaiAccumulator += e.value - 1;
    if (ipuMbaiAccumulator)
      ipuResetDcPredictors();
    return IncrementResult::kNextMacroblock;
  }
}

// The macroblock loop; true when the slice has ended.
bool Macroblocks()
{
  int32_t& step = ipuCommand.resume[1];
  for (;;)
  {
    if (step <= kOutput && !ipuOutputDmaReady())
    {
      ipuWaitingForOutput = 1;
      return false;
    }
    switch (step)
    {
      case kHeader:
        Header();
        step = kBlocks;
        [[fallthrough]];
      case kBlocks:
        if (!Blocks())
          return false;
        step = kOutput;
        [[fallthrough]];
      case kOutput:
        switch (ipuSendMacroblock(ipuIdecOutputPrimed))
        {
          case IpuSendResult::kWaiting: return false;
          case IpuSendResult::kSentLast: step = kAddressIncrement; return false;
          case IpuSendResult::kDone: break;
        }
        step = kAddressIncrement;
        [[fallthrough]];
      case kAddressIncrement:
        switch (AddressIncrement())
        {
          case IncrementResult::kSuspended: ipuWaitingForInput = 1; return false;
          case IncrementResult::kSliceEnd: return true;
          case IncrementResult::kNextMacroblock: break;
        }
        step = kNextMacroblock;
        [[fallthrough]];
      default:
        if (!ipuBitstreamRefill(16))
        {
          ipuWaitingForInput = 1;
          return false;
        }
        step = kHeader;
        ipuCommand.resume[2] = 0;
        break;
    }
  }
}

} // namespace

void ipuIdecStep()
{
  int32_t& step = ipuCommand.resume[0];
  switch (step)
  {
    case kStart:
      ipuResetDcPredictors();
      ipuRegister32(IpuReg::Top) = 0;
      ipuCtrl() &= ~IpuCtrl::Ecd;
      [[fallthrough]];
    case kFillWindow:
      step = kFillWindow;
      if (!ipuBitstreamRefill(32))
      {
        ipuWaitingForInput = 1;
        return;
      }
      [[fallthrough]];
    case kMacroblocks:
      step = kMacroblocks;
      if (!Macroblocks())
        return;
      [[fallthrough]];
    case kStartCode:
      step = kStartCode;
      if (!ipuSearchStartCode())
        return;
      [[fallthrough]];
    default:
      step = kFinish;
      ipuFinishWithTop();
      break;
  }
}

} // namespace VEMUX_ISA
