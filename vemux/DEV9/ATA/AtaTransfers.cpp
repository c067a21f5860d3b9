// The data commands: addressing and the range check, DMA reads and writes through the SPEED's
// FIFO, and PIO reads through the data register.
#include "vemux/DEV9/ATA/AtaDrive.h"

#include "common/Logger.h"
#include "vemux/DEV9/Dev9.h"

#include <algorithm>
#include <cstring>

using namespace ata;

int64_t AtaDrive::HDD_GetLBA()
{
  if (!(regSelect & 0x40))
  {
    regStatus |= kErr;
    regError |= kErrAbrt;
    LogError("DEV9: ATA: Tried to get LBA address while LBA mode disabled");
    return -1;
  }
  if (lba48)
    return static_cast<int64_t>(regHcylHOB) << 40 | static_cast<int64_t>(regLcylHOB) << 32 |
           static_cast<int64_t>(regSectorHOB) << 24 | static_cast<int64_t>(regHcyl) << 16 |
           static_cast<int64_t>(regLcyl) << 8 | regSector;
  return static_cast<int64_t>(regSelect & 0x0F) << 24 | static_cast<int64_t>(regHcyl) << 16 |
         static_cast<int64_t>(regLcyl) << 8 | regSector;
}

void AtaDrive::HDD_SetLBA(int64_t sectorNum)
{
  if (!(regSelect & 0x40))
  {
    LogError("DEV9: ATA: Tried to set LBA address while LBA mode disabled");
    return;
  }
  regSector = static_cast<uint8_t>(sectorNum);
  regLcyl = static_cast<uint8_t>(sectorNum >> 8);
  regHcyl = static_cast<uint8_t>(sectorNum >> 16);
  if (lba48)
  {
    regSectorHOB = static_cast<uint8_t>(sectorNum >> 24);
    regLcylHOB = static_cast<uint8_t>(sectorNum >> 32);
    regHcylHOB = static_cast<uint8_t>(sectorNum >> 40);
  }
  else
  {
    regSelect = static_cast<uint8_t>((regSelect & 0xF0) | ((sectorNum >> 24) & 0x0F));
  }
}

int32_t AtaDrive::SectorCount() const
{
  if (lba48)
  {
    const int32_t count = regNsectorHOB << 8 | regNsector;
    return count == 0 ? 65536 : count;
  }
  return regNsector == 0 ? 256 : regNsector;
}

AtaDrive::Range AtaDrive::CheckRange(int32_t* sectors)
{
  const int64_t lba = HDD_GetLBA();
  if (lba == -1)
    return Range::Outside;
  const int64_t lastSector = hddImageSize / kSectorSize - 1;
  if (lba > lastSector)
  {
    nsector = -1;
    return Range::Outside;
  }
  if (lba + *sectors - 1 > lastSector)
  {
    *sectors = static_cast<int32_t>(lastSector - lba + 1);
    return Range::Cut;
  }
  return Range::Inside;
}

bool AtaDrive::HDD_CanSeek()
{
  int32_t sectors = 0;
  return CheckRange(&sectors) != Range::Outside;
}

bool AtaDrive::HDD_CanAccess(int32_t* sectors)
{
  const Range range = CheckRange(sectors);
  if (range == Range::Inside)
    return true;
  regStatus |= kErr;
  regError |= kErrIdnf;
  if (range == Range::Cut)
  {
    seekStatusOverride = 1;
    return true;
  }
  seekStatusOverride = -1;
  PostCmdNoData();
  return false;
}

bool AtaDrive::StartTransfer(bool isLba48, bool logInvalid)
{
  lba48 = isLba48;
  nsector = SectorCount();
  regStatus &= static_cast<uint8_t>(~kDsc);
  if (HDD_CanSeek())
  {
    regStatus |= kDsc;
    return true;
  }
  if (logInvalid)
    LogError("DEV9: ATA: Transfer from invalid LBA %lu", static_cast<unsigned long>(HDD_GetLBA()));
  nsector = -1;
  regStatus |= kErr;
  seekStatusOverride = -1;
  regError |= kErrIdnf;
  PostCmdNoData();
  return false;
}

void AtaDrive::HDD_ReadDMA(bool isLba48)
{
  LogVerbose(isLba48 ? "DEV9: HDD_ReadDMA48" : "DEV9: HDD_ReadDMA");
  if (!PreCmd() || !StartTransfer(isLba48, true) || !IO_Read())
    return;
  PostCmdDMADataToHost();
}

void AtaDrive::PostCmdDMADataToHost()
{
  rdTransferred = 0;
  regStatus = static_cast<uint8_t>((regStatus & 0x77) | kDrq);
  dmaReady = true;
  DEV9PumpFifo();
}

void AtaDrive::HDD_WriteDMA(bool isLba48)
{
  LogVerbose(isLba48 ? "DEV9: HDD_WriteDMA48" : "DEV9: HDD_WriteDMA");
  if (!PreCmd())
    return;
  if (TakeWriteFault() || !StartTransfer(isLba48, true) || !HDD_CanAccess(&nsector))
    return;
  currentWriteLength = nsector * static_cast<int32_t>(kSectorSize);
  TakeWriteBuffer(currentWriteLength);
  currentWriteLba = HDD_GetLBA();
  wrTransferred = 0;
  regStatus = static_cast<uint8_t>((regStatus & 0x77) | kDrq);
  dmaReady = true;
  DEV9PumpFifo();
}

void AtaDrive::PostCmdTransferEnd()
{
  if (!(regStatus & kErr))
    return;
  const int64_t lba = HDD_GetLBA() + nsector + 1;
  HDD_SetLBA(lba);
  LogError("DEV9: ATA: Transfer from invalid LBA %lu", static_cast<unsigned long>(lba));
}

int32_t AtaDrive::ReadDMA8Mem(uint8_t* buffer, int32_t length)
{
  if (length <= 0 || (mdmaMode == -1 && udmaMode == -1) || nsector <= 0 || !dmaReady || currentWrite)
    return 0;
  const int32_t total = nsector * static_cast<int32_t>(kSectorSize);
  const int32_t n = std::min(total - rdTransferred, length);
  for (int32_t moved = 0; moved < n;)
  {
    int32_t piece = n - moved;
    const uint8_t* source = TransferBytes(rdTransferred, &piece);
    if (!source)
      return moved;
    std::memcpy(buffer + moved, source, static_cast<size_t>(piece));
    moved += piece;
    rdTransferred += piece;
  }
  if (rdTransferred >= total)
  {
    PostCmdTransferEnd();
    nsector = 0;
    rdTransferred = 0;
    regStatus &= static_cast<uint8_t>(~(kBsy | kDrq));
    dmaReady = false;
    RaiseInterrupt();
  }
  return n;
}

int32_t AtaDrive::WriteDMA8Mem(const uint8_t* buffer, int32_t length)
{
  if (length <= 0 || (mdmaMode == -1 && udmaMode == -1) || nsector <= 0 || !dmaReady || !currentWrite)
    return 0;
  const int32_t n = std::min(currentWriteLength - wrTransferred, length);
  std::memcpy(currentWrite.get() + wrTransferred, buffer, static_cast<size_t>(n));
  wrTransferred += n;
  if (wrTransferred >= currentWriteLength)
  {
    PostCmdTransferEnd();
    nsector = 0;
    wrTransferred = 0;
    dmaReady = false;
    regStatus &= static_cast<uint8_t>(~kDrq);
    if (writeCacheEnabled)
      PostCmdNoData();
    else
      awaitFlush = true;
    EnqueueWrite();
  }
  return n;
}

void AtaDrive::HDD_ReadPIO(bool isLba48, int32_t perInterrupt)
{
  if (!PreCmd())
    return;
  sectorsPerInterrupt = perInterrupt;
  if (perInterrupt == 0)
  {
    CmdNoDataAbort();
    return;
  }
  if (!StartTransfer(isLba48, false) || !IO_Read())
    return;
  rdTransferred = 0;
  if (PostCmdPIODataToHost())
    RaiseInterrupt();
}

bool AtaDrive::PostCmdPIODataToHost()
{
  int32_t length = sizeof(pioBuffer);
  const uint8_t* source = TransferBytes(rdTransferred, &length);
  if (!source)
  {
    pioEndOfBlockSet = false;
    return false;
  }
  std::memcpy(pioBuffer, source, sizeof(pioBuffer));
  pioPtr = 0;
  pioEnd = 256;
  pioEndOfBlockSet = true;
  regStatus = static_cast<uint8_t>((regStatus & 0x77) | kDrq);
  return true;
}

void AtaDrive::PioEndOfBlock()
{
  rdTransferred += static_cast<int32_t>(kSectorSize);
  const int32_t done = rdTransferred / static_cast<int32_t>(kSectorSize);
  if (done < nsector)
  {
    if (PostCmdPIODataToHost() && done % sectorsPerInterrupt == 0)
      RaiseInterrupt();
    return;
  }
  pioEndOfBlockSet = false;
  PostCmdTransferEnd();
  nsector = 0;
  rdTransferred = 0;
  regStatus &= static_cast<uint8_t>(~(kBsy | kDrq));
}

void AtaDrive::ReadFailed()
{
  nsector = -1;
  dmaReady = false;
  regStatus = static_cast<uint8_t>((regStatus & ~kDrq) | kErr);
  regError |= kErrUnc;
  PostCmdNoData();
}
