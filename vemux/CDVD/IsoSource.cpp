#include "vemux/CDVD/IsoSource.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/CDVD/CdvdBcd.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/NoDiscSource.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <cstring>

namespace {

constexpr LogColor kLayerColor = 4;
constexpr uint8_t kVolumeDescriptorStart[6] = {0x01, 'C', 'D', '0', '0', '1'};

int32_t g_disc_type = 0;
int32_t g_layer1_start = -1;
bool g_layer1_searched = false;
int32_t g_iso_read_mode = 0;

// Minute, second and frame of a sector number, in BCD.
void WriteIsoMsf(uint8_t* out, uint32_t sector)
{
  out[0] = cdvdToBcd(sector / 4500);
  out[1] = cdvdToBcd((sector / 75) % 60);
  out[2] = cdvdToBcd(sector % 75);
}

// The raw sector, read into a buffer that holds the largest block a layout has.
bool ReadRaw(uint8_t (&raw)[IsoImageFile::kRawBufferBytes], uint32_t lsn)
{
  std::memset(raw, 0, sizeof(raw));
  return isoSourceImage.ReadBlock(raw, lsn) >= static_cast<int>(isoSourceImage.blocksize());
}

// A dual-layer image carries a second primary volume descriptor at the sector named by the
// first one's volume space size.
void FindLayer1()
{
  if (g_layer1_searched)
    return;
  g_layer1_searched = true;

  uint8_t raw[IsoImageFile::kRawBufferBytes];
  const uint8_t* descriptor = raw + isoSourceImage.blockofs();
  if (!ReadRaw(raw, 16) || std::memcmp(descriptor, kVolumeDescriptorStart, 6) != 0)
  {
    Logger::FormatAndWrite(1, 12, "isoFile: Invalid layer0 Primary Volume Descriptor");
    return;
  }
  uint32_t layer0_size;
  std::memcpy(&layer0_size, descriptor + 80, 4);
  if (layer0_size >= isoSourceImage.blocks() || !ReadRaw(raw, layer0_size))
    return;
  if (std::memcmp(descriptor, kVolumeDescriptorStart, 6) == 0)
  {
    g_layer1_start = static_cast<int32_t>(layer0_size);
    LogInfoColoured(kLayerColor, "isoFile: second layer found at sector 0x%08x", layer0_size);
  }
  else
  {
    Logger::FormatAndWrite(1, 12, "isoFile: Invalid layer1 Primary Volume Descriptor");
  }
}

uint32_t FromEnd(uint32_t lsn)
{
  // A negative sector number counts back from the end of the image.
  return static_cast<int32_t>(lsn) < 0 ? lsn + isoSourceImage.blocks() : lsn;
}

void Close()
{
  isoSourceImage.Close();
}

bool IsoPrecache(ProgressCallback* progress, Error* error)
{
  ThreadedFileReader* reader = isoSourceImage.reader();
  if (!reader)
  {
    Error::ReportText(error, "No disc image is open.");
    return false;
  }
  return reader->Precache(progress, error);
}

int32_t IsoStartRead(uint32_t lsn, int32_t mode)
{
  isoSourceImage.QueueBlockRead(FromEnd(lsn));
  g_iso_read_mode = mode;
  return 0;
}

int32_t IsoFetchReadSector(uint8_t* buffer)
{
  return isoSourceImage.CompleteBlockRead(buffer, static_cast<uint32_t>(g_iso_read_mode));
}

int32_t IsoReadSubchannelQ(uint32_t lsn, CdvdSubchannelQ* q)
{
  q->bytes[0] = 0x14;
  q->bytes[1] = 0x01;
  q->bytes[2] = 0x01;
  WriteIsoMsf(q->bytes + 3, lsn + 150);
  q->bytes[6] = 0;
  WriteIsoMsf(q->bytes + 7, lsn + 300);
  return 0;
}

int32_t IsoQueryTrackRange(CdvdTrackRange* range)
{
  range->first = 1;
  range->last = 1;
  return 0;
}

int32_t IsoQueryTrack(uint8_t track, CdvdTrackInfo* info)
{
  if (track == 0)
  {
    info->start_sector = isoSourceImage.blocks();
    return 0;
  }
  info->start_sector = 0;
  info->type = 0x41;
  return 0;
}

void WriteBigEndian(uint8_t* out, uint32_t value)
{
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

int32_t IsoReadToc(uint8_t* buffer)
{
  switch (g_disc_type)
  {
    case CdvdDiscPs2Dvd:
    {
      static constexpr uint8_t kSingleHeader[6] = {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72};
      static constexpr uint8_t kSingleLayout[8] = {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00};
      static constexpr uint8_t kDualHeader[6] = {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95};
      static constexpr uint8_t kDualLayout[8] = {0x01, 0x02, 0x21, 0x10, 0x00, 0x03, 0x00, 0x00};
      std::memset(buffer, 0, 2048);
      FindLayer1();
      const bool dual = g_layer1_start >= 0;
      std::memcpy(buffer, dual ? kDualHeader : kSingleHeader, 6);
      std::memcpy(buffer + 12, dual ? kDualLayout : kSingleLayout, 8);
      WriteBigEndian(buffer + 20, (dual ? static_cast<uint32_t>(g_layer1_start) : isoSourceImage.blocks()) + 0x2FFFF);
      return 0;
    }
    case CdvdDiscAudioCd:
    case CdvdDiscPs1Cd:
    case CdvdDiscPs1CdAudio:
    case CdvdDiscPs2Cd:
    case CdvdDiscPs2CdAudio:
      std::memset(buffer, 0, 1024);
      buffer[0] = 0x41;
      buffer[2] = 0xA0;
      buffer[7] = 0x01; // first track
      buffer[12] = 0xA1;
      buffer[17] = 0x01; // last track
      buffer[22] = 0xA2;
      WriteIsoMsf(buffer + 27, isoSourceImage.blocks() + 150); // lead-out
      // Track n's entry sits at 10 n + 30; track 1 starts at 00:02:00.
      buffer[40] = 0x41;
      buffer[42] = 0x01;
      buffer[47] = 0x00;
      buffer[48] = 0x02;
      buffer[49] = 0x00;
      return 0;
    default:
      return -1;
  }
}

int32_t IsoQueryDiscType()
{
  return g_disc_type;
}

int32_t IsoReadSectorNow(uint8_t* buffer, uint32_t lsn, int32_t mode)
{
  lsn = FromEnd(lsn);
  if (lsn >= isoSourceImage.blocks())
    return -1;
  // Every mode goes through a raw buffer: a layout with sub-channel data reads 2448 bytes, more
  // than a caller's raw sector holds.
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  if (!ReadRaw(raw, lsn))
    return -1;
  switch (mode)
  {
    case CdvdSector2340:
      std::memcpy(buffer, raw + 12, 2340);
      break;
    case CdvdSector2328:
      std::memcpy(buffer, raw + 24, 2328);
      break;
    case CdvdSectorUser:
      std::memcpy(buffer, raw + isoSourceImage.userDataStart(), 2048);
      break;
    default:
      std::memcpy(buffer, raw, 2352);
      break;
  }
  return 0;
}

int32_t IsoQueryLayers(int32_t* dual_type, uint32_t* layer1_start)
{
  FindLayer1();
  if (g_layer1_start < 0)
  {
    *dual_type = 0;
    *layer1_start = isoSourceImage.blocks();
  }
  else
  {
    *dual_type = 1;
    *layer1_start = static_cast<uint32_t>(g_layer1_start);
  }
  return 0;
}

} // namespace

IsoImageFile isoSourceImage;

bool isoSourceOpen(std::string path, Error* error)
{
  isoSourceImage.Close();
  if (path.empty())
  {
    Error::ReportText(error, "No filename specified.");
    return false;
  }
  if (!isoSourceImage.Open(std::move(path), error))
    return false;
  switch (isoSourceImage.type())
  {
    case IsoImageType::Dvd:
      g_disc_type = CdvdDiscPs2Dvd;
      break;
    case IsoImageType::AudioCd:
      g_disc_type = CdvdDiscAudioCd;
      break;
    default:
      g_disc_type = CdvdDiscPs2Cd;
      break;
  }
  g_layer1_start = -1;
  g_layer1_searched = false;
  return true;
}

const CdvdSourceApi isoSourceApi = {
  Close,         isoSourceOpen, IsoPrecache,  IsoStartRead, IsoFetchReadSector,      IsoReadSubchannelQ, IsoQueryTrackRange, IsoQueryTrack,
  IsoReadToc,       IsoQueryDiscType, noDiscSourceZero, noDiscSourceZero, noDiscSourceZero, noDiscSourceIgnoreHandler,
  IsoReadSectorNow, IsoQueryLayers,
};
