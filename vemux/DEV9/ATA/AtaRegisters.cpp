// The drive's task-file registers, its reset and its interrupt line (SPEED cause bit 0).
#include "vemux/DEV9/ATA/AtaDrive.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

using namespace ata;

namespace {

bool Device1Selected(uint8_t select)
{
  return (select & 0x10) != 0;
}

} // namespace

AtaDevice::~AtaDevice() = default;

std::unique_ptr<AtaDevice> MakeAtaDevice()
{
  return std::make_unique<AtaDrive>();
}

AtaDrive::AtaDrive()
{
  transferBuffer = AllocateAligned(kTransferPiece);
  HardReset();
}

AtaDrive::~AtaDrive()
{
  Close();
}

void AtaDrive::ClearInterrupt()
{
  dev9.irqCause &= static_cast<uint16_t>(~kIrqAta);
}

void AtaDrive::RaiseInterrupt()
{
  pendingInterrupt = true;
  if (regControlEnableIRQ)
    DEV9RaiseIrq(kIrqAta, 1);
}

void AtaDrive::ResetBegin()
{
  regStatus = static_cast<uint8_t>((regStatus & 0x3F) | kBsy);
  pendingInterrupt = false;
  ClearInterrupt();
}

void AtaDrive::ResetEnd(bool withInterrupt)
{
  pendingInterrupt = false;
  ClearInterrupt();
  regError = 1;
  regNsector = 1;
  regSector = 1;
  regLcyl = 0;
  regHcyl = 0;
  regStatus = static_cast<uint8_t>((regStatus & 0x32) | kDrdy);
  regSelect &= static_cast<uint8_t>(~0x10);
  if (withInterrupt)
    RaiseInterrupt();
}

void AtaDrive::HardReset()
{
  ResetBegin();
  curMultipleSectorsSetting = 128;
  pioMode = 4;
  mdmaMode = 2;
  udmaMode = -1;
  curHeads = 16;
  curSectors = 63;
  curCylinders = 0;
  regStatus |= kDsc;
  seekStatusOverride = 0;
  ResetEnd(false);
  regControlEnableIRQ = false;
}

uint16_t AtaDrive::ReadPioData(int width)
{
  if (width == 8)
    LogError("DEV9:ATA : ATA_R_DATA 8bit read???, Active %s", Device1Selected(regSelect) ? "False" : "True");
  if (pioPtr >= pioEnd)
    return 0xFF;
  const uint16_t value = static_cast<uint16_t>(pioBuffer[pioPtr * 2] | pioBuffer[pioPtr * 2 + 1] << 8);
  pioPtr++;
  if (pioPtr >= pioEnd)
  {
    pioPtr = 0;
    pioEnd = 0;
    if (pioEndOfBlockSet)
    {
      regStatus = static_cast<uint8_t>((regStatus & 0x77) | kBsy);
      PioEndOfBlock();
    }
    else
    {
      regStatus &= static_cast<uint8_t>(~kDrq);
    }
  }
  return value;
}

uint16_t AtaDrive::Read(uint32_t address, int width)
{
  const bool device1 = Device1Selected(regSelect);
  auto taskFile = [&](uint8_t current, uint8_t previous) -> uint16_t {
    return device1 ? 0 : (hob ? previous : current);
  };
  switch (address)
  {
    case kData:
      return ReadPioData(width);
    case kError:
      return taskFile(regError, regError);
    case kNsector:
      return taskFile(regNsector, regNsectorHOB);
    case kSector:
      return taskFile(regSector, regSectorHOB);
    case kLcyl:
      return taskFile(regLcyl, regLcylHOB);
    case kHcyl:
      return taskFile(regHcyl, regHcylHOB);
    case kSelect:
      return regSelect;
    case kStatus:
    case kAltStatus:
    {
      if (address == kStatus)
      {
        pendingInterrupt = false;
        ClearInterrupt();
      }
      if (!g_emulator_config.DEV9.HddEnable)
        return 0xFF7F;
      if (device1)
        return 0;
      if (seekStatusOverride == 0)
        return regStatus;
      uint8_t status = regStatus;
      status = seekStatusOverride > 0 ? (status | kDsc) : (status & ~kDsc);
      if (address == kStatus)
        seekStatusOverride = 0;
      return status;
    }
    default:
      LogError("DEV9: ATA: Unknown %dbit read at address %x", width, address);
      return 0xFF;
  }
}

void AtaDrive::ControlWrite(uint16_t value)
{
  if (value & 0x2)
  {
    ClearInterrupt();
    regControlEnableIRQ = false;
  }
  else
  {
    const bool wasDisabled = !regControlEnableIRQ;
    regControlEnableIRQ = true;
    if (!Device1Selected(regSelect) && wasDisabled && pendingInterrupt)
      DEV9RaiseIrq(kIrqAta, 1);
  }
  if (value & 0x4)
  {
    LogVerbose("DEV9: *ATA_R_CONTROL RESET");
    ResetBegin();
    curHeads = 16;
    curSectors = 63;
    curMultipleSectorsSetting = 128;
    pioMode = 4;
    if (udmaMode == -1)
      mdmaMode = 2;
    regStatus |= kDsc;
    seekStatusOverride = 0;
    ResetEnd(false);
    regControlEnableIRQ = false;
  }
  if (value & 0x80)
    hob = true;
}

void AtaDrive::SelectWrite(uint8_t value)
{
  const bool wasDevice1 = Device1Selected(regSelect);
  const bool nowDevice1 = Device1Selected(value);
  if (nowDevice1 && !wasDevice1)
    ClearInterrupt();
  else if (!nowDevice1 && wasDevice1 && regControlEnableIRQ && pendingInterrupt)
    DEV9RaiseIrq(kIrqAta, 1);
  regSelect = value;
}

void AtaDrive::Write(uint32_t address, uint16_t value, int width)
{
  if (address == kStatus)
  {
    regCommand = static_cast<uint8_t>(value);
    hob = false;
    pendingInterrupt = false;
    ClearInterrupt();
    RunCommand();
    return;
  }
  if (address == kAltStatus)
  {
    ControlWrite(value);
    return;
  }
  if (regStatus & (kBsy | kDrq))
  {
    LogError("DEV9: ATA: DEVICE BUSY, DROPPING WRITE");
    return;
  }
  auto shiftIn = [&](uint8_t& current, uint8_t& previous) {
    hob = false;
    previous = current;
    current = static_cast<uint8_t>(value);
  };
  switch (address)
  {
    case kError:
      shiftIn(regFeature, regFeatureHOB);
      break;
    case kNsector:
      shiftIn(regNsector, regNsectorHOB);
      break;
    case kSector:
      shiftIn(regSector, regSectorHOB);
      break;
    case kLcyl:
      shiftIn(regLcyl, regLcylHOB);
      break;
    case kHcyl:
      shiftIn(regHcyl, regHcylHOB);
      break;
    case kSelect:
      SelectWrite(static_cast<uint8_t>(value));
      break;
    default:
      LogError("DEV9: ATA: Unknown %dbit write at address %x, value %x", width, address, value);
      break;
  }
}
