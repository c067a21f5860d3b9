#include "vemux/CDVD/CdvdDrive.h"

#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/DiscSourceIo.h"
#include "vemux/CDVD/OutputIsoFile.h"

#include <cstring>

namespace {

constexpr uint32_t kDumpRawBlockBytes = 2448;

uint32_t ModeBytes(int32_t mode)
{
  switch (mode)
  {
    case CdvdSector2340:
      return 2340;
    case CdvdSector2328:
      return 2328;
    case CdvdSectorUser:
      return 2048;
    default:
      return kDiscRawSectorBytes;
  }
}

// Writes a sector the drive has read to the block dump. A dump of whole sectors takes the raw
// sector, read again when the caller asked for less; it is padded to the dump's block size, as
// the caller's raw sector is shorter.
void DumpSector(const uint8_t* buffer, uint32_t lsn, uint32_t delivered)
{
  if (cdvdBlockDumpFile.GetBlockSize() != kDumpRawBlockBytes)
  {
    cdvdBlockDumpFile.WriteSector(buffer, lsn);
    return;
  }
  uint8_t raw[kDumpRawBlockBytes] = {};
  if (delivered == kDiscRawSectorBytes)
    std::memcpy(raw, buffer, kDiscRawSectorBytes);
  else if (cdvdCurrentSource().readSectorNow(raw, lsn, CdvdSectorRaw) != 0)
    return;
  cdvdBlockDumpFile.WriteSector(raw, lsn);
}

} // namespace

uint32_t cdvdLastReadLsn = 0;
uint32_t cdvdLastReadSize = 0;

int32_t cdvdStartSectorRead(uint32_t lsn, int32_t mode)
{
  cdvdLastReadLsn = lsn;
  if (mode >= CdvdSectorRaw && mode <= CdvdSectorUser)
    cdvdLastReadSize = ModeBytes(mode);
  return cdvdCurrentSource().startRead(lsn, mode);
}

int32_t cdvdGetReadSector(uint8_t* buffer)
{
  const int32_t result = cdvdCurrentSource().fetchReadSector(buffer);
  if (result != 0 || !cdvdBlockDumpFile.IsOpen())
    return result;
  CdvdTrackInfo disc{};
  cdvdCurrentSource().queryTrack(0, &disc);
  if (cdvdLastReadLsn < disc.start_sector)
    DumpSector(buffer, cdvdLastReadLsn, cdvdLastReadSize);
  return 0;
}

int32_t cdvdReadSectorBlocking(uint8_t* buffer, uint32_t lsn, int32_t mode)
{
  const int32_t result = cdvdCurrentSource().readSectorNow(buffer, lsn, mode);
  if (result == 0 && cdvdBlockDumpFile.IsOpen())
    DumpSector(buffer, lsn, ModeBytes(mode));
  return result;
}
