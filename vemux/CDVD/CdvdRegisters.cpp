#include "vemux/CDVD/CdvdDrive.h"

#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <cstring>

CdvdState cdvdState;

namespace {

uint8_t Bcd(uint32_t value)
{
  const uint8_t x = static_cast<uint8_t>(value);
  return static_cast<uint8_t>((x / 10) * 16 + x % 10);
}

uint8_t SpeedCode()
{
  if (cdvdState.trayState != kCdvdTrayClosed || !cdvdState.spinning)
    return 0;
  const bool dvd = cdvdIsDvdDisc();
  uint32_t index = cdvdState.spindleCtrl & 0x3F;
  if (index == 0)
    index = dvd ? 3 : 5;
  return static_cast<uint8_t>(dvd ? index + 15 : index - 1);
}

uint8_t MediaRegister()
{
  switch (cdvdState.trayState)
  {
    case kCdvdTrayClosed: return cdvdState.discType;
    case kCdvdTrayDetecting:
    case kCdvdTraySpinningUp: return cdvdMediaStatus();
    default: return 0;
  }
}

uint8_t ReadResultByte()
{
  if ((cdvdState.sCmdStatus & 0x40) || cdvdState.sCmdResultReadPos >= cdvdState.sCmdResultCount)
    return 0;
  const uint8_t value = cdvdState.sCmdResult[cdvdState.sCmdResultReadPos++];
  if (cdvdState.sCmdResultReadPos >= cdvdState.sCmdResultCount)
    cdvdState.sCmdStatus |= 0x40;
  return value;
}

// A save state holds the record raw: positions past the 16-byte arrays would index outside them.
bool PositionsInRange()
{
  return cdvdState.nCmdParamWritePos <= 16 && cdvdState.nCmdParamCount <= 16 && cdvdState.sCmdParamWritePos <= 16 &&
         cdvdState.sCmdParamCount <= 16 && cdvdState.sCmdResultCount <= 16 && cdvdState.sCmdResultReadPos <= 16;
}

} // namespace

bool cdvdIsDvdDisc()
{
  switch (cdvdState.discType)
  {
    case 0x03:
    case 0x04:
    case 0x14:
    case 0xFE: return true;
    default: return false;
  }
}

bool cdvdIsLayeredDisc()
{
  return cdvdState.discType == 0x03 || cdvdState.discType == 0x04 || cdvdState.discType == 0x14;
}

void cdvdPushParam(uint8_t (&params)[16], uint8_t& writePos, uint8_t& count, uint8_t value, const char* overflow)
{
  if (writePos > 15)
  {
    LogVerboseWarning("%s", overflow);
    params[0] = value;
    writePos = 1;
    count = 1;
    return;
  }
  params[writePos++] = value;
  count++;
}

uint8_t cdvdReadRegister(uint8_t reg)
{
  cdvdApplyMediaChange();
  switch (reg)
  {
    case 0x04: return cdvdState.nCmdCode;
    case 0x05: return cdvdState.nCmdStatus;
    case 0x06:
    {
      const uint8_t error = cdvdState.errorCode;
      cdvdState.errorCode = 0;
      return error;
    }
    case 0x07: return 0;
    case 0x08: return cdvdState.irqFlags;
    case 0x0A: return cdvdState.driveStatus;
    case 0x0B: return cdvdState.driveStatusLatch;
    case 0x0C: return Bcd(cdvdState.curSector / 4500);
    // Seconds carry the two-second lead-in unwrapped: 60 and 61 occur.
    case 0x0D: return Bcd((cdvdState.curSector / 75) % 60 + 2);
    case 0x0E: return Bcd(cdvdState.curSector % 75);
    case 0x0F: return MediaRegister();
    case 0x13: return SpeedCode();
    case 0x15: return 0;
    case 0x16: return cdvdState.sCmdCode;
    case 0x17: return cdvdState.sCmdStatus;
    case 0x18: return ReadResultByte();
    default:
      LogError("IOP Unknown 8bit read from addr 0x1f4020%x", reg);
      return 0xFF;
  }
}

void cdvdWriteRegister(uint8_t reg, uint8_t value)
{
  cdvdApplyMediaChange();
  switch (reg)
  {
    case 0x04: cdvdIssueNCommand(value); break;
    case 0x05: cdvdWriteNParam(value); break;
    case 0x06: cdvdState.lastWrite06 = value; break;
    case 0x07:
      if ((cdvdState.nCmdStatus & kCdvdBusyBit) && !cdvdState.abortRequested)
        cdvdState.abortRequested = 1;
      break;
    case 0x08: cdvdState.irqFlags &= static_cast<uint8_t>(~value); break;
    case 0x09:
      if (value != 0)
        LogWarning("8bit write to addr 0x1f402009 = 0x%x", value);
      break;
    case 0x0A: break;
    case 0x0F: LogVerbose("*VEMUX*: CDVD TYPE %x", value); break;
    case 0x14:
      LogWarning(value == 0xFE ? "*VEMUX*: Unimplemented PS1 mode DISC SPEED = FAST"
                               : "*VEMUX*: Unimplemented PS1 mode DISC SPEED = STANDARD");
      break;
    case 0x16: cdvdIssueSCommand(value); break;
    case 0x17: cdvdWriteSParam(value); break;
    case 0x18: LogInfo("*VEMUX* SDATAOUT"); break;
    default: LogWarning("IOP Unknown 8bit write to addr 0x1f4020%02x = 0x%x", reg, value); break;
  }
}

void cdvdSetIrq(uint8_t bits)
{
  if (cdvdState.irqFlags & bits)
  {
    LogVerboseWarning("CDVD trying to double issue IRQ %x", bits);
  }
  else
  {
    iopRaiseIrq(2);
    iopShortenNextEvent(20);
  }
  cdvdState.irqFlags |= bits;
  cdvdState.abortRequested = 0;
}

void cdvdReset()
{
  std::memset(&cdvdState, 0, sizeof(cdvdState));
  cdvdState.sCmdStatus = 0x40;
  cdvdState.nCmdStatus = kCdvdReady;
  cdvdState.driveStatus = kCdvdTrayOpen;
  cdvdState.driveStatusLatch = kCdvdTrayOpen;
  cdvdState.blockSize = 2064;
  cdvdState.speedFactor = 4;
  const float clock = static_cast<float>(iopClockRate);
  cdvdState.sectorTime = static_cast<uint32_t>(clock / 1080.0f);
  cdvdState.rotationTime = static_cast<int32_t>(clock / 1000.0f * 17.68034f);
  Ee::BootLinks().ReadOsdSettingsFromNvm();
  cdvdSetClockAtReset();
  cdvdCtrlTrayClose();
}

void cdvdOnVBlank()
{
  cdvdApplyMediaChange();
  cdvdState.rtcFrameAccumulator += 1.0;
  const double rate = videoModeVerticalRate();
  if (rate > cdvdState.rtcFrameAccumulator)
    return;
  cdvdState.rtcFrameAccumulator -= rate;
  cdvdTrayTick();
  Cdvd::Links().MemcardSecondTick();
  cdvdClockTick();
}

bool cdvdFreeze(SaveStateBase& state)
{
  if (!state.CheckSectionTag("cdvd"))
    return false;
  CdvdState loaded = cdvdState;
  state.TransferBytes(&loaded, sizeof(loaded));
  if (state.HasError())
    return false;
  if (!state.IsLoading())
    return true;
  const CdvdState previous = cdvdState;
  cdvdState = loaded;
  if (!PositionsInRange())
  {
    LogError("CDVD: the save state's parameter or result positions lie outside their buffers");
    cdvdState = previous;
    return false;
  }
  if (cdvdState.readPending)
    cdvdState.readStartResult = cdvdStartSectorRead(cdvdState.atTarget ? cdvdState.curSector : cdvdState.seekTarget,
                                                    static_cast<int32_t>(cdvdState.readMode));
  return true;
}
