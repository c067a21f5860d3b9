#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"

#include "common/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

uint8_t cdvdTransferBuffer[kCdvdTransferBufferSize];

namespace {

// DMA channel 3's registers in iopHwRegs.
constexpr uint32_t kDma3Madr = 0x10B0;
constexpr uint32_t kDma3Bcr = 0x10B4;
constexpr uint32_t kDma3Chcr = 0x10B8;
constexpr uint32_t kDmaBusy = 1u << 24;
constexpr uint32_t kDriveDmaMode = 0x41000200;
constexpr uint32_t kDvdFrameSize = 2064;

enum class ReadKind
{
  Cd,
  CdDa,
  Dvd,
};

// The parameter bytes each checked command needs; -1 for codes that are not checked.
constexpr int8_t kParamCounts[16] = {0, 0, 0, 0, 0, 4, 11, 11, 11, 1, -1, -1, -1, 2, 11, 1};

void ClearParams()
{
  cdvdState.nCmdParamCount = 0;
  cdvdState.nCmdParamWritePos = 0;
}

uint32_t ParamWord(int offset)
{
  const uint8_t* p = cdvdState.nCmdParams + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A command refused at issue: error, status bit, interrupt.
void Refuse(uint8_t error)
{
  cdvdState.errorCode = error;
  cdvdState.nCmdStatus |= kCdvdErrorBit;
  cdvdSetIrq(kCdvdIrqCommandDone);
  ClearParams();
}

void CompleteWithError(uint8_t error)
{
  cdvdState.nCmdStatus = kCdvdReadyError;
  cdvdState.errorCode = error;
  cdvdSetDriveStatus(kCdvdPaused);
  cdvdState.waitingForDma = 0;
}

void ChannelDone()
{
  const uint32_t chcr = iopHwRead32(kDma3Chcr);
  if (!(chcr & kDmaBusy))
    return;
  iopHwWrite32(kDma3Chcr, chcr & ~kDmaBusy);
  iopRaiseDmaIcrIrq(3);
}

int32_t TransferCycles()
{
  return static_cast<int32_t>(cdvdState.blockSize / 4 * 12);
}

void BadParameter(const char* message, uint32_t previousSpindle)
{
  LogVerboseWarning("%s", message);
  cdvdState.spindleCtrl = previousSpindle;
  cdvdState.pendingAction = kCdvdActionFailed;
  cdvdSetDriveStatus(kCdvdSeeking);
  cdvdState.nCmdStatus = kCdvdBusy;
  cdvdState.errorCode = kCdvdErrBadParameter;
  cdvdScheduleCommand(static_cast<int32_t>(cdvdState.blockSize * 12));
}

// A sector count that is not positive, or a start at or past the disc end.
bool ReadParamsBad()
{
  if (cdvdState.sectorsLeft <= 0)
  {
    LogVerboseWarning("Bad Sector Count Error");
    cdvdState.errorCode = kCdvdErrSectorCount;
    return true;
  }
  if (cdvdState.seekTarget >= cdvdState.maxSector)
  {
    LogVerboseWarning("Error reading past end of disc");
    cdvdState.errorCode = kCdvdErrRead;
    return true;
  }
  return false;
}

struct ReadNames
{
  const char* nominal;
  const char* badParameter;
  // The verbose line's command name and its name for the spindle byte.
  const char* verbose;
  const char* spindle;
};

constexpr ReadNames kCdNames{
  "CDVD: CD Read using Nominal switch from CAV to CLV, unhandled", "CDVD: CD Read Bad Parameter Error",
  "CDRead", "Spindle"};
constexpr ReadNames kCdDaNames{
  "CDVD: CDDA Read using Nominal switch from CAV to CLV, unhandled", "CDVD: CDDA Read Bad Parameter Error",
  "CdAudioRead", "Spindle"};
constexpr ReadNames kDvdNames{
  "CDVD: DVD Read using Nominal switch from CAV to CLV, unhandled", "CDVD: DVD Read Bad Parameter Error",
  "DvdRead", "SpindleCtrl"};

// False for a bad speed index; the speed factor changes only for a good one.
bool TakeSpeed(ReadKind kind, bool dvdDisc)
{
  constexpr uint32_t kFactors[6] = {0, 1, 2, 4, 12, 24};
  const uint32_t index = cdvdState.spindleCtrl & 7;
  const uint32_t highest = kind == ReadKind::CdDa || (kind == ReadKind::Cd && !dvdDisc) ? 5 : 3;
  if (index >= 1 && index <= highest)
  {
    cdvdState.speedFactor = kFactors[index];
    return true;
  }
  if (kind == ReadKind::Cd && (index == 4 || index == 5))
    LogVerboseWarning("CDVD Read invalid DVD Speed %d", index);
  else
    LogError("Unknown CDVD Read Speed SpindleCtrl=%x", cdvdState.spindleCtrl);
  return false;
}

// The read mode byte to the source's sector mode and the bytes delivered per sector.
bool TakeMode(ReadKind kind, uint8_t mode, bool dvdDisc)
{
  switch (kind)
  {
    case ReadKind::Cd:
    {
      constexpr uint32_t kModes[3] = {CdvdSectorUser, CdvdSector2328, CdvdSector2340};
      constexpr uint32_t kSizes[3] = {2048, 2328, 2340};
      if (mode >= 3 || (mode != 0 && dvdDisc))
        return false;
      cdvdState.readMode = kModes[mode];
      cdvdState.blockSize = kSizes[mode];
      return true;
    }
    case ReadKind::CdDa:
      if (mode >= 2)
        return false;
      cdvdState.readMode = mode == 0 ? CdvdSectorRaw : 4;
      cdvdState.blockSize = mode == 0 ? 2352 : 2368;
      return true;
    case ReadKind::Dvd:
      cdvdState.readMode = CdvdSectorUser;
      cdvdState.blockSize = kDvdFrameSize;
      return mode == 0;
  }
  return false;
}

// Commands 0x06, 0x07, 0x0E and 0x08. False when the parameters are to stay for the next command.
bool StartRead(ReadKind kind)
{
  const bool dvdDisc = cdvdIsDvdDisc();
  if ((kind == ReadKind::CdDa && dvdDisc) || (kind == ReadKind::Dvd && !dvdDisc))
  {
    LogVerboseWarning("CDVD: DVD Read when CD Error");
    cdvdState.nCmdStatus = kCdvdReadyError;
    cdvdState.errorCode = kCdvdErrWrongDisc;
    cdvdSetIrq(kCdvdIrqCommandDone);
    return false;
  }
  const ReadNames& names = kind == ReadKind::Cd ? kCdNames : kind == ReadKind::CdDa ? kCdDaNames : kDvdNames;
  const uint8_t* p = cdvdState.nCmdParams;
  cdvdState.seekTarget = ParamWord(0);
  cdvdState.sectorsLeft = static_cast<int32_t>(ParamWord(4));
  cdvdState.retryLimit = p[8] ? p[8] : 256;
  const uint32_t previousSpindle = cdvdState.spindleCtrl;
  const uint32_t defaultIndex = kind == ReadKind::CdDa || (kind == ReadKind::Cd && !dvdDisc) ? 5 : 3;
  cdvdState.spindleCtrl = (p[9] & 0x3F) ? p[9] : (p[9] & 0x80u) + defaultIndex;
  if (p[9] & 0x40)
    LogVerboseWarning("%s", names.nominal);
  const bool speedGood = TakeSpeed(kind, dvdDisc);
  if (!TakeMode(kind, p[10], dvdDisc) || !speedGood)
  {
    BadParameter(names.badParameter, previousSpindle);
    return true;
  }
  if (kind != ReadKind::CdDa && ReadParamsBad())
  {
    cdvdState.pendingAction = kCdvdActionFailed;
    cdvdSetDriveStatus(kCdvdSeeking);
    cdvdState.nCmdStatus = kCdvdBusy;
    cdvdScheduleCommand(cdvdRotationTime(dvdDisc));
    return true;
  }
  if (g_emulator_config.CdvdVerboseReads)
    LogInfoColoured(7, "%s: Reading Sector %07u (%03d Blocks of Size %u) at Speed=%ux(%s) %s=%x", names.verbose,
                    kind == ReadKind::CdDa ? cdvdState.curSector : cdvdState.seekTarget, cdvdState.sectorsLeft,
                    cdvdState.blockSize, cdvdState.speedFactor, (cdvdState.spindleCtrl & 0x80) ? "CAV" : "CLV",
                    names.spindle, cdvdState.spindleCtrl);
  const bool toClv = !(cdvdState.spindleCtrl & 0x80) && (previousSpindle & 0x80);
  const bool seekDvd = kind == ReadKind::Dvd || (kind == ReadKind::Cd && dvdDisc);
  cdvdScheduleRead(cdvdStartSeek(cdvdState.seekTarget, seekDvd, toClv));
  cdvdState.readStartResult = cdvdStartSectorRead(cdvdState.seekTarget, static_cast<int32_t>(cdvdState.readMode));
  cdvdState.readPending = 1;
  return true;
}

void ReadToc()
{
  LogVerbose("CDGetToc Param[0]=%d, Param[1]=%d", cdvdState.nCmdParams[0], cdvdState.nCmdParams[1]);
  uint8_t toc[2048] = {};
  cdvdCurrentSource().readToc(toc);
  iopDmaCopyToRam(iopHwRead32(kDma3Madr), toc, cdvdIsDvdDisc() ? 2048 : 1024);
  cdvdSetIrq(kCdvdIrqCommandDone);
  ChannelDone();
  cdvdState.nCmdStatus = kCdvdReady;
  cdvdSetDriveStatus(kCdvdPaused);
  cdvdState.sectorsBuffered = 0;
  cdvdScheduleSectorReady(static_cast<int32_t>(cdvdState.sectorTime));
}

// Runs command `code`; false when the parameters are to stay.
bool RunCommand(uint8_t code)
{
  switch (code)
  {
    case 0x00:
      cdvdState.nCmdStatus = kCdvdReady;
      cdvdSetIrq(kCdvdIrqCommandDone);
      return true;
    case 0x01:
      LogInfo("CDVD: Reset NCommand");
      cdvdState.nCmdStatus = kCdvdReady;
      cdvdState.sCmdParamCount = 0;
      cdvdState.sCmdParamWritePos = 0;
      cdvdState.driveStatus = kCdvdStopped;
      cdvdState.spinning = 0;
      std::memset(cdvdState.sCmdResult, 0, sizeof(cdvdState.sCmdResult));
      cdvdSetIrq(kCdvdIrqCommandDone);
      return true;
    case 0x02:
      LogVerboseWarning("CdStandby : %d", 2);
      cdvdScheduleCommand(cdvdStartSeek(0, cdvdIsDvdDisc(), false));
      cdvdSetDriveStatus(kCdvdSeeking);
      cdvdState.pendingAction = kCdvdActionStandby;
      return true;
    case 0x03:
      LogVerboseWarning("CdStop : %d", 3);
      cdvdState.nCmdStatus = kCdvdBusy;
      cdvdState.sectorsBuffered = 0;
      cdvdCancelEvent(kIopEventCdvdSectorReady);
      cdvdSetDriveStatus(kCdvdSpinningDown);
      cdvdScheduleCommand(static_cast<int32_t>(iopClockRate / 6));
      cdvdState.pendingAction = kCdvdActionStop;
      return true;
    case 0x04:
      cdvdCancelEvent(kIopEventCdvdCommand);
      cdvdState.nCmdStatus = kCdvdReady;
      cdvdSetIrq(kCdvdIrqCommandDone);
      cdvdSetDriveStatus(kCdvdPaused);
      cdvdState.sectorsBuffered = 0;
      cdvdScheduleSectorReady(static_cast<int32_t>(cdvdState.sectorTime));
      return true;
    case 0x05:
      cdvdState.pendingAction = kCdvdActionSeek;
      cdvdScheduleCommand(cdvdStartSeek(ParamWord(0), cdvdIsDvdDisc(), false));
      cdvdSetDriveStatus(kCdvdSeeking);
      return true;
    case 0x06: return StartRead(ReadKind::Cd);
    case 0x07:
    case 0x0E: return StartRead(ReadKind::CdDa);
    case 0x08: return StartRead(ReadKind::Dvd);
    case 0x09: ReadToc(); return true;
    case 0x0F:
      LogInfo("sceCdChgSpdlCtrl(%d)", cdvdState.nCmdParams[0]);
      cdvdSetIrq(kCdvdIrqCommandDone);
      return true;
    default:
      LogWarning("NCMD Unknown %x", code);
      cdvdSetIrq(kCdvdIrqCommandDone);
      return true;
  }
}

// Collects the started source read into the transfer buffer, waiting while the source's reader
// is not ready yet.
int32_t CollectSector()
{
  int32_t result = cdvdState.readStartResult;
  if (result != 0)
    return result;
  while ((result = cdvdGetReadSector(cdvdTransferBuffer)) == -2)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  return result;
}

// The DVD data frame: identification (layer byte, 24-bit big-endian sector number), IED, CPR_MAI,
// the 2048 user bytes and the EDC, the unset fields zero.
void BuildDvdFrame(uint8_t* frame)
{
  int32_t dual = 0;
  uint32_t layer1 = 0;
  cdvdCurrentSource().queryLayers(&dual, &layer1);
  uint8_t layer = 0x20;
  uint32_t number = cdvdState.curSector + 0x30000;
  if (dual == 1 && cdvdState.curSector >= layer1)
  {
    layer = 0x21;
    number = cdvdState.curSector - layer1 + 0x30000;
  }
  else if (dual == 2 && cdvdState.curSector >= layer1)
  {
    layer = 0x21;
    number = 0xFFFD0000u - layer1;
  }
  std::memset(frame, 0, kDvdFrameSize);
  frame[0] = layer;
  frame[1] = static_cast<uint8_t>(number >> 16);
  frame[2] = static_cast<uint8_t>(number >> 8);
  frame[3] = static_cast<uint8_t>(number);
  std::memcpy(frame + 12, cdvdTransferBuffer, 2048);
}

} // namespace

void cdvdWriteNParam(uint8_t value)
{
  cdvdPushParam(cdvdState.nCmdParams, cdvdState.nCmdParamWritePos, cdvdState.nCmdParamCount, value,
                "CDVD: NCMD Overflow");
}

void cdvdIssueNCommand(uint8_t code)
{
  if (!(cdvdState.nCmdStatus & kCdvdAcceptsCommand))
  {
    LogVerboseWarning("CDVD: Error drive not ready on command issue");
    Refuse(kCdvdErrNotReady);
    return;
  }
  cdvdState.nCmdCode = code;
  cdvdState.abortRequested = 0;
  if (code != 0 && (cdvdState.discType == CdvdDiscNone || (cdvdState.driveStatus & kCdvdTrayOpen)))
  {
    Refuse(cdvdState.discType == CdvdDiscNone ? kCdvdErrNoDisc : kCdvdErrTrayOpen);
    return;
  }
  if (code < 16 && kParamCounts[code] >= 0 && cdvdState.nCmdParamCount != kParamCounts[code])
  {
    LogVerboseWarning("CDVD: Error in command parameter length, expecting %d got %d", kParamCounts[code],
                      cdvdState.nCmdParamCount);
    Refuse(kCdvdErrBadParameter);
    return;
  }
  if (RunCommand(code))
    ClearParams();
}

void cdvdScheduleCommand(int32_t cycles)
{
  if (cycles != 0)
    iopScheduleEvent(kIopEventCdvdCommand, cycles);
  else
    cdvdOnCommandEvent();
}

void cdvdOnCommandEvent()
{
  uint8_t status = kCdvdReady;
  if (cdvdState.abortRequested)
  {
    LogWarning("Action Abort %d", cdvdState.pendingAction);
    CompleteWithError(kCdvdErrAborted);
    cdvdState.sectorsBuffered = 0;
    cdvdCancelEvent(kIopEventCdvdCommand);
    cdvdCancelEvent(kIopEventCdvdSectorReady);
    status = kCdvdReadyError;
  }
  switch (cdvdState.pendingAction)
  {
    case kCdvdActionStop:
      cdvdState.spinning = 0;
      cdvdState.nCmdStatus = status;
      cdvdState.curSector = 0;
      cdvdState.driveStatus = kCdvdStopped;
      break;
    case kCdvdActionStandby:
      LogVerboseWarning("CDVD Standby Call");
      cdvdState.sectorsBuffered = 0;
      [[fallthrough]];
    case kCdvdActionSeek:
      cdvdState.spinning = 1;
      cdvdState.nCmdStatus = status;
      cdvdState.curSector = cdvdState.seekTarget;
      cdvdSetDriveStatus(kCdvdPaused);
      cdvdScheduleSectorReady(static_cast<int32_t>(cdvdState.sectorTime));
      break;
    default:
      cdvdState.nCmdStatus = kCdvdReadyError;
      cdvdSetDriveStatus(kCdvdPaused);
      break;
  }
  cdvdState.pendingAction = kCdvdActionNone;
  cdvdSetIrq(kCdvdIrqCommandDone);
}

void cdvdOnReadEvent()
{
  cdvdState.nCmdStatus = kCdvdBusy;
  cdvdSetDriveStatus(kCdvdReading);
  cdvdState.waitingForDma = 0;
  if (!cdvdState.atTarget)
  {
    cdvdState.spinning = 1;
    cdvdState.retryCount = 0;
    cdvdState.atTarget = 1;
    cdvdState.readPending = 1;
    cdvdState.curSector = cdvdState.seekTarget;
  }
  if (cdvdState.abortRequested)
  {
    LogWarning("Read Abort");
    CompleteWithError(kCdvdErrAborted);
    cdvdCancelEvent(kIopEventCdvdSectorReady);
    cdvdState.sectorsBuffered = 0;
    cdvdSetIrq(kCdvdIrqCommandDone);
    return;
  }
  if (cdvdState.curSector >= cdvdState.maxSector)
  {
    LogVerboseWarning("Read past end of disc Sector %d Max Sector %d", cdvdState.curSector, cdvdState.maxSector);
    CompleteWithError(kCdvdErrReadPastEnd);
    cdvdSetIrq(kCdvdIrqCommandDone);
    return;
  }
  if (cdvdState.readPending)
  {
    const int32_t result = CollectSector();
    cdvdState.readStartResult = result;
    if (result == -1)
    {
      if (++cdvdState.retryCount > cdvdState.retryLimit)
      {
        // Out of retries: the command ends as a failed read rather than leaving the guest waiting.
        LogError("CDVD READ ERROR, sector = %u", cdvdState.curSector);
        CompleteWithError(kCdvdErrRead);
        cdvdState.readPending = 0;
        cdvdSetIrq(kCdvdIrqCommandDone);
        return;
      }
      LogError("CDVD read err, retrying... (attempt %d of %d)", cdvdState.retryCount, cdvdState.retryLimit);
      cdvdState.readStartResult =
        cdvdStartSectorRead(cdvdState.curSector, static_cast<int32_t>(cdvdState.readMode));
      cdvdScheduleRead(static_cast<int32_t>(cdvdState.sectorTime));
      return;
    }
    cdvdState.readPending = 0;
  }
  if (cdvdState.sectorsLeft > 0 && cdvdState.sectorsBuffered > 0)
  {
    if (cdvdTransferSector() != 0)
    {
      cdvdSetDriveStatus(kCdvdPaused);
      cdvdState.waitingForDma = 1;
      return;
    }
    cdvdState.sectorsBuffered--;
    cdvdScheduleSectorReady(static_cast<int32_t>(cdvdState.sectorTime));
    cdvdState.seekTarget++;
    cdvdState.curSector++;
    if (--cdvdState.sectorsLeft <= 0)
    {
      cdvdSetIrq(kCdvdIrqCommandDone);
      cdvdState.nCmdStatus = kCdvdReady;
      cdvdState.readPending = 0;
      cdvdSetDriveStatus(cdvdState.sectorsBuffered <= 15 ? kCdvdReading : kCdvdPaused);
      return;
    }
    cdvdState.retryCount = 0;
    cdvdState.readPending = 1;
    cdvdState.readStartResult = cdvdStartSectorRead(cdvdState.curSector, static_cast<int32_t>(cdvdState.readMode));
    const int32_t wait = cdvdState.sectorsBuffered > 0 ? 0 : iopEventCyclesLeft(kIopEventCdvdSectorReady);
    cdvdScheduleRead(wait + TransferCycles());
    return;
  }
  if (cdvdState.sectorsLeft <= 0)
  {
    cdvdSetIrq(kCdvdIrqCommandDone);
    cdvdState.nCmdStatus = kCdvdReady;
    cdvdSetDriveStatus(kCdvdPaused);
    return;
  }
  cdvdScheduleRead(iopEventCyclesLeft(kIopEventCdvdSectorReady) + TransferCycles());
}

int32_t cdvdTransferSector()
{
  const uint32_t bcr = iopHwRead32(kDma3Bcr);
  const uint32_t blockWords = bcr & 0xFFFF;
  const uint32_t blocks = bcr >> 16;
  if (blockWords * blocks * 4 < cdvdState.blockSize)
  {
    ChannelDone();
    return -1;
  }
  if (!(iopHwRead32(kDma3Chcr) & kDmaBusy))
    return -1;
  const uint32_t madr = iopHwRead32(kDma3Madr);
  if (cdvdState.blockSize == kDvdFrameSize)
  {
    uint8_t frame[kDvdFrameSize];
    BuildDvdFrame(frame);
    iopDmaCopyToRam(madr, frame, kDvdFrameSize);
  }
  else
  {
    // A CD-DA block with subchannel data: no source delivers the 16 bytes after the sector.
    if (cdvdState.blockSize > 2352)
      std::memset(cdvdTransferBuffer + 2352, 0, kCdvdTransferBufferSize - 2352);
    iopDmaCopyToRam(madr, cdvdTransferBuffer, std::min(cdvdState.blockSize, kCdvdTransferBufferSize));
  }
  iopHwWrite32(kDma3Madr, madr + cdvdState.blockSize);
  const uint32_t remaining = (blocks - cdvdState.blockSize / (blockWords * 4)) & 0xFFFF;
  iopHwWrite32(kDma3Bcr, (remaining << 16) | blockWords);
  if (remaining == 0)
    ChannelDone();
  return 0;
}

void cdvdDmaStart(uint32_t bcr, uint32_t chcr)
{
  if (chcr != kDriveDmaMode)
  {
    LogVerboseWarning("*** DMA 3 *** NOT READY");
    ChannelDone();
    return;
  }
  if ((bcr >> 16) == 0)
  {
    ChannelDone();
    return;
  }
  if (cdvdState.waitingForDma)
    cdvdScheduleRead(TransferCycles());
}
