#include "vemux/IPU/IpuRegisters.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuCommands.h"
#include "vemux/IPU/IpuDma.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kCtrlWritable = 0x47F30000;
constexpr uint32_t kCtrlKeptOnWrite = 0x8000FFFF;
constexpr uint32_t kCtrlKeptOnReset = 0x07F33F00;

uint32_t Offset(uint32_t address)
{
  return address & 0xFF;
}

bool EventPending(int32_t id)
{
  return (eeCpuRegs.pendingEvents & (1u << id)) != 0;
}

// Peeks 32 bits into IPU_CMD DATA; on an underrun DATA keeps its value.
void PeekCommandData()
{
  if (!ipuBitstreamRefill(32))
  {
    ipuWaitingForInput = 1;
    return;
  }
  ipuRegister32(IpuReg::Cmd) = ipuBitstreamPeek(32);
}

uint32_t CommandDataRead()
{
  const uint32_t code = ipuCommand.Code();
  if (code != kIpuVdec && code != kIpuFdec)
    PeekCommandData();
  return ipuRegister32(IpuReg::Cmd);
}

void ResetCommand()
{
  std::memset(&ipuCommand, 0, sizeof(ipuCommand));
  ipuCommand.command = ~0u;
}

// FB bits skipped at a command start; an underrun only marks the wait.
void SkipForwardBits(uint32_t value)
{
  ipuBitstreamSkip(value & 0x3F);
}

// The mode bits of IPU_CTRL that IDEC and BDEC hand to the decoder.
void CopyModeBits()
{
  const uint32_t ctrl = ipuCtrl();
  ipuDecoder.coding_type = 1;
  ipuDecoder.mpeg1 = (ctrl & IpuCtrl::Mp1) ? 1 : 0;
  ipuDecoder.q_scale_type = (ctrl & IpuCtrl::Qst) ? 1 : 0;
  ipuDecoder.intra_vlc_format = (ctrl & IpuCtrl::Ivf) ? 1 : 0;
  ipuDecoder.alternate_scan = (ctrl & IpuCtrl::As) ? 1 : 0;
  ipuDecoder.intra_dc_precision = static_cast<int32_t>((ctrl & IpuCtrl::IdpMask) >> IpuCtrl::IdpShift);
}

void WriteControl(uint32_t value)
{
  uint32_t& ctrl = ipuCtrl();
  ctrl = (ctrl & kCtrlKeptOnWrite) | (value & kCtrlWritable);
  if ((ctrl & IpuCtrl::IdpMask) == IpuCtrl::IdpMask)
  {
    LogInfo("IPU Invalid Intra DC Precision, switching to 9 bits");
    ctrl = (ctrl & ~IpuCtrl::IdpMask) | (1u << IpuCtrl::IdpShift);
  }
  if (!(ctrl & IpuCtrl::Rst))
    return;
  ipuFifosClear();
  ipuBitstreamClear();
  ipuCodedBlockPattern = 0;
  ipuThreshold0 = 0;
  ipuThreshold1 = 0;
  if (ipuDecoder.intra_dc_precision == 0)
  {
    for (int16_t& pred : ipuDecoder.dc_dct_pred)
      pred = 128;
  }
  ctrl &= kCtrlKeptOnReset;
  ipuRegister32(IpuReg::Top) = 0;
  ResetCommand();
  ipuRegister64(IpuReg::Cmd) = 0;
  eeRaiseIntcIrq(kIntcIpu);
}

void StartCommand(uint32_t value)
{
  ipuCtrl() &= ~(IpuCtrl::Ecd | IpuCtrl::Scd);
  std::memset(&ipuCommand, 0, sizeof(ipuCommand));
  ipuCommand.command = value;
  const uint32_t code = value >> 28;
  switch (code)
  {
    case kIpuBclr:
      ipuInFifoClear();
      ipuBitstreamClear();
      ipuBitstream.bitPos = value & 0x7F;
      ipuRegister32(IpuReg::Cmd + 4) = 0;
      ipuEndCommand();
      return;
    case kIpuSetth:
      ipuThreshold0 = value & 0x1FF;
      ipuThreshold1 = (value >> 16) & 0x1FF;
      ipuEndCommand();
      return;
    case kIpuIdec:
      SkipForwardBits(value);
      ipuCtrl() = (ipuCtrl() & ~IpuCtrl::PctMask) | (1u << IpuCtrl::PctShift);
      CopyModeBits();
      // QSC is a quantiser_scale_code for IDEC as for BDEC: taken unconverted it would halve the
      // linear scale of every macroblock that brings no code of its own.
      ipuDecoder.quantizer_scale = ipuQuantiserScale(value >> 16, ipuCtrl() & IpuCtrl::Qst);
      ipuDecoder.frame_pred_frame_dct = (value & (1u << 24)) ? 0 : 1;
      ipuDecoder.sgn = (value >> 25) & 1;
      ipuDecoder.dte = (value >> 26) & 1;
      ipuDecoder.ofm = (value >> 27) & 1;
      ipuDecoder.dcr = 1;
      ipuRegister32(IpuReg::Top + 4) = kIpuBusyWord;
      break;
    case kIpuBdec:
    {
      SkipForwardBits(value);
      CopyModeBits();
      ipuDecoder.quantizer_scale = ipuQuantiserScale(value >> 16, ipuCtrl() & IpuCtrl::Qst);
      ipuDecoder.dcr = (value >> 26) & 1;
      ipuDecoder.macroblock_modes = ((value & (1u << 25)) ? 0x20 : 0) + ((value & (1u << 27)) ? 1 : 2);
      std::memset(&ipuDecoder.mb8, 0, sizeof(ipuDecoder.mb8));
      std::memset(&ipuDecoder.mb16, 0, sizeof(ipuDecoder.mb16));
      ipuRegister32(IpuReg::Top + 4) = kIpuBusyWord;
      break;
    }
    case kIpuVdec:
    case kIpuFdec:
      SkipForwardBits(value);
      ipuRegister32(IpuReg::Cmd + 4) = kIpuBusyWord;
      ipuRegister32(IpuReg::Top + 4) = kIpuBusyWord;
      break;
    case kIpuSetiq:
      SkipForwardBits(value);
      break;
    default:
      break;
  }
  ipuCtrl() |= IpuCtrl::Busy;
  if (code == kIpuIdec || code == kIpuBdec)
  {
    ipuWaitingForOutput = 0;
    ipuWaitingForInput = 0;
    if (!EventPending(kEeEventIpuProcess))
      eeScheduleEvent(kEeEventIpuProcess, 64);
    return;
  }
  ipuWorker();
}

IpuWorker WorkerForLevel()
{
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: return isa_avx2::ipuDecoderWorker;
    case 1: return isa_avx::ipuDecoderWorker;
    default: return isa_sse4::ipuDecoderWorker;
  }
}

} // namespace

void ipuReset()
{
  ipuWorker = WorkerForLevel();
  std::memset(eeHwRegs + (IpuReg::Cmd & 0xFFFF), 0, 64);
  std::memset(&ipuBitstream, 0, sizeof(ipuBitstream));
  std::memset(&ipuDecoder, 0, sizeof(ipuDecoder));
  ipuInFifoWantsData = 0;
  ipuWaitingForOutput = 0;
  ipuWaitingForInput = 0;
  ipuDecoder.picture_structure = 3;
  ipuFifoInit();
  ResetCommand();
  ipuDmaReset();
}

uint32_t ipuRegisterRead(uint32_t address)
{
  switch (Offset(address))
  {
    case 0x00: return CommandDataRead();
    case 0x10:
    {
      uint32_t& ctrl = ipuCtrl();
      ctrl = (ctrl & ~(IpuCtrl::IfcMask | IpuCtrl::CbpMask)) | ipuBitstream.inCount |
             ((ipuCodedBlockPattern & 0x3F) << IpuCtrl::CbpShift);
      return ctrl;
    }
    case 0x20:
    {
      const uint32_t bp =
        (ipuBitstream.bitPos & 0x7F) | (ipuBitstream.inCount << 8) | (ipuBitstream.windowCount << 16);
      ipuRegister32(IpuReg::Bp) = bp;
      return bp;
    }
    default: return ipuRegister32(address);
  }
}

uint64_t ipuRegisterRead64(uint32_t address)
{
  if (Offset(address) == 0x00)
    CommandDataRead();
  return ipuRegister64(address);
}

bool ipuRegisterWrite(uint32_t address, uint32_t value)
{
  switch (Offset(address))
  {
    case 0x00: StartCommand(value); return false;
    case 0x10: WriteControl(value); return false;
    default: return true;
  }
}

bool ipuRegisterWrite64(uint32_t address, uint64_t value)
{
  if (Offset(address) != 0x00)
    return true;
  StartCommand(static_cast<uint32_t>(value));
  return false;
}

void ipuRunIfBusy()
{
  if (ipuCtrl() & IpuCtrl::Busy)
    ipuWorker();
}

void ipuProcessEvent()
{
  ipuRunIfBusy();
}
