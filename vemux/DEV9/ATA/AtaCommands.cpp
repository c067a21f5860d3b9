// The drive's command set: the framing every command shares, the commands without data, SET
// FEATURES and SMART. The data commands are in AtaTransfers.cpp.
#include "vemux/DEV9/ATA/AtaDrive.h"

#include "common/Logger.h"

using namespace ata;

bool AtaDrive::PreCmd()
{
  if (!(regStatus & kDrdy))
    return false;
  PreCmdNoDrdy();
  return true;
}

void AtaDrive::PreCmdNoDrdy()
{
  regStatus = static_cast<uint8_t>((regStatus & 0x56) | kBsy);
  regError = 0;
}

void AtaDrive::PostCmdNoData()
{
  regStatus &= static_cast<uint8_t>(~kBsy);
  RaiseInterrupt();
}

void AtaDrive::CmdNoDataAbort()
{
  PreCmdNoDrdy();
  regError |= kErrAbrt;
  seekStatusOverride = (regStatus & kDsc) ? 1 : -1;
  regStatus = static_cast<uint8_t>((regStatus & 0x7E) | kErr);
  PostCmdNoData();
}

bool AtaDrive::TakeWriteFault()
{
  if (!writeFault.exchange(false))
    return false;
  LogError("DEV9: ATA: Reporting an earlier image write failure to the guest");
  CmdNoDataAbort();
  return true;
}

void AtaDrive::RunCommand()
{
  const bool ext = lba48Supported;
  switch (regCommand)
  {
    case 0x00: HDD_Nop(); break;
    case 0x10: HDD_Recalibrate(); break;
    case 0x20: HDD_ReadPIO(false, 1); break;
    case 0x24: ext ? HDD_ReadPIO(true, 1) : HDD_Unk(); break;
    case 0x25: ext ? HDD_ReadDMA(true) : HDD_Unk(); break;
    case 0x29: ext ? HDD_ReadPIO(true, curMultipleSectorsSetting) : HDD_Unk(); break;
    case 0x35: ext ? HDD_WriteDMA(true) : HDD_Unk(); break;
    case 0x40: HDD_ReadVerifySectors(false); break;
    case 0x42: ext ? HDD_ReadVerifySectors(true) : HDD_Unk(); break;
    case 0x70: HDD_SeekCmd(); break;
    case 0x90: HDD_ExecuteDeviceDiag(); break;
    case 0x91: HDD_InitDevParameters(); break;
    case 0xB0: HDD_Smart(); break;
    case 0xC4: HDD_ReadPIO(false, curMultipleSectorsSetting); break;
    case 0xC6: HDD_SetMultipleMode(); break;
    case 0xC8: HDD_ReadDMA(false); break;
    case 0xCA: HDD_WriteDMA(false); break;
    case 0xE1: HDD_Idle(true); break;
    case 0xE3: HDD_Idle(false); break;
    case 0xE7: HDD_FlushCache(); break;
    case 0xEA: ext ? HDD_FlushCache() : HDD_Unk(); break;
    case 0xEC: HDD_IdentifyDevice(); break;
    case 0xEF: HDD_SetFeatures(); break;
    default: HDD_Unk(); break;
  }
}

void AtaDrive::HDD_Unk()
{
  LogError("DEV9: ATA: Unknown cmd %x", regCommand);
  CmdNoDataAbort();
}

void AtaDrive::HDD_Nop()
{
  LogVerbose("DEV9: HDD_Nop");
  if (!PreCmd())
    return;
  CmdNoDataAbort();
}

void AtaDrive::HDD_Recalibrate()
{
  LogVerbose("DEV9: HDD_Recalibrate");
  if (!PreCmd())
    return;
  lba48 = false;
  regSelect &= 0xF0;
  regSector = (regSelect & 0x40) ? 0 : 1;
  regLcyl = 0;
  regHcyl = 0;
  regStatus = static_cast<uint8_t>((regStatus | kDsc) & ~kBsy);
  PostCmdNoData();
}

void AtaDrive::HDD_ReadVerifySectors(bool isLba48)
{
  LogVerbose("DEV9: HDD_ReadVerifySectors");
  if (!PreCmd())
    return;
  lba48 = isLba48;
  nsector = SectorCount();
  if (HDD_CanSeek())
  {
    regStatus |= kDsc;
  }
  else
  {
    regStatus |= kErr;
    regError |= kErrVerify;
    seekStatusOverride = -1;
  }
  int32_t sectors = nsector;
  HDD_CanAccess(&sectors);
  PostCmdNoData();
}

void AtaDrive::HDD_SeekCmd()
{
  LogVerbose("DEV9: HDD_SeekCmd");
  if (!PreCmd())
    return;
  lba48 = false;
  regStatus &= static_cast<uint8_t>(~kDsc);
  if (HDD_CanSeek())
  {
    regStatus |= kDsc;
  }
  else
  {
    regStatus |= kErr;
    regError |= kErrIdnf;
    seekStatusOverride = -1;
  }
  PostCmdNoData();
}

void AtaDrive::HDD_ExecuteDeviceDiag()
{
  ResetEnd(true);
}

void AtaDrive::HDD_InitDevParameters()
{
  LogVerbose("DEV9: HDD_InitDevParameters");
  PreCmdNoDrdy();
  curSectors = regNsector;
  curHeads = static_cast<uint8_t>((regSelect & 0x7) + 1);
  PostCmdNoData();
}

void AtaDrive::HDD_SetMultipleMode()
{
  LogVerbose("DEV9: HDD_SetMultipleMode");
  if (!PreCmd())
    return;
  curMultipleSectorsSetting = regNsector;
  PostCmdNoData();
}

void AtaDrive::HDD_Idle(bool immediate)
{
  if (immediate)
  {
    LogVerbose("DEV9: HDD_IdleImmediate");
  }
  else
  {
    LogVerbose("DEV9: HDD_Idle");
    const int n = regNsector;
    int seconds = 0;
    if (n == 0)
      seconds = 0;
    else if (n <= 240)
      seconds = n * 5;
    else if (n <= 251)
      seconds = (n - 240) * 1800;
    else if (n == 252)
      seconds = 1260;
    else if (n == 253)
      seconds = 36000;
    else if (n == 254)
      seconds = -1;
    else
      seconds = 1275;
    LogVerbose("DEV9: HDD_Idle for %is", seconds);
  }
  if (!PreCmd())
    return;
  PostCmdNoData();
}

void AtaDrive::HDD_FlushCache()
{
  LogVerbose("DEV9: HDD_FlushCache");
  if (!PreCmd())
    return;
  // The flush reports a failure of any write queued before it, so it waits for the queue first.
  if (queuedWrites > 0)
  {
    regStatus |= kDsc;
    awaitFlush = true;
    Async(0);
    return;
  }
  if (!TakeWriteFault())
    PostCmdNoData();
}

void AtaDrive::HDD_IdentifyDevice()
{
  LogVerbose("DEV9: HddidentifyDevice");
  if (!PreCmd())
    return;
  CreateHDDinfo(static_cast<uint64_t>(hddImageSize / kSectorSize));
  std::copy(identifyData, identifyData + 512, pioBuffer);
  pioPtr = 0;
  pioEnd = 256;
  pioEndOfBlockSet = false;
  regStatus = static_cast<uint8_t>((regStatus & 0x77) | kDrq);
  RaiseInterrupt();
}

void AtaDrive::HDD_SetFeatures()
{
  LogVerbose("DEV9: HDD_SetFeatures");
  if (!PreCmd())
    return;
  switch (regFeature)
  {
    case 0x02:
      writeCacheEnabled = true;
      break;
    case 0x82:
      writeCacheEnabled = false;
      awaitFlush = true;
      Async(0);
      return;
    case 0x03:
    {
      const int mode = regNsector & 0x07;
      switch (regNsector >> 3)
      {
        case 0x00:
          LogVerbose("DEV9: PIO Default");
          pioMode = 4;
          mdmaMode = -1;
          udmaMode = -1;
          break;
        case 0x01:
          LogVerbose("DEV9: PIO Mode %i", mode);
          pioMode = mode;
          mdmaMode = -1;
          udmaMode = -1;
          break;
        case 0x04:
          LogVerbose("DEV9: MDMA Mode %i", mode);
          mdmaMode = mode;
          udmaMode = -1;
          break;
        case 0x08:
          LogVerbose("DEV9: UDMA Mode %i", mode);
          udmaMode = mode;
          mdmaMode = -1;
          break;
        default:
          LogError("DEV9: ATA: Unknown transfer mode");
          CmdNoDataAbort();
          return;
      }
      break;
    }
    default:
      LogError("DEV9: ATA: Unknown feature mode");
      break;
  }
  PostCmdNoData();
}

void AtaDrive::HDD_Smart()
{
  LogVerbose("DEV9: HDD_Smart");
  if (!(regStatus & kDrdy))
    return;
  if (regLcyl != 0x4F || regHcyl != 0xC2 || (!smartEnabled && regFeature != 0xD8))
  {
    CmdNoDataAbort();
    return;
  }
  if (!PreCmd())
    return;
  switch (regFeature)
  {
    case 0xD0:
      LogError("DEV9: ATA: SMART_READ_DATA Not Implemented");
      CmdNoDataAbort();
      return;
    case 0xD1:
      LogError("DEV9: ATA: SMART_READ_THRESH Not Implemented");
      CmdNoDataAbort();
      return;
    case 0xD5:
      LogError("DEV9: ATA: SMART_READ_LOG Not Implemented");
      CmdNoDataAbort();
      return;
    case 0xD2:
      if (regSector == 0x00)
        smartAutosave = false;
      else if (regSector == 0xF1)
        smartAutosave = true;
      else
      {
        LogError("DEV9: ATA: Unknown SMART_ATTR_AUTOSAVE command %s", std::to_string(regSector).c_str());
        CmdNoDataAbort();
        return;
      }
      break;
    case 0xD3:
      break;
    case 0xD4:
      switch (regSector)
      {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x81:
        case 0x82:
          smartSelfTestCount = (smartSelfTestCount >= 21 && smartSelfTestCount <= 254) ? 1 : smartSelfTestCount + 1;
          if (regSector >= 0x81)
          {
            regLcyl = 0x4F;
            regHcyl = 0xC2;
          }
          break;
        case 0x7F:
          break;
        default:
          CmdNoDataAbort();
          return;
      }
      break;
    case 0xD8:
      smartEnabled = true;
      break;
    case 0xD9:
      smartEnabled = false;
      break;
    case 0xDA:
      regLcyl = 0x4F;
      regHcyl = 0xC2;
      break;
    default:
      LogError("DEV9: ATA: Unknown SMART command %x", regFeature);
      CmdNoDataAbort();
      return;
  }
  PostCmdNoData();
}
