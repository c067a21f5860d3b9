#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/CDVD/CdvdBcd.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/DiscSourceIo.h"
#include "vemux/CDVD/OpticalDrive.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

// The physical disc source: a disc in one of the host's optical drives, read in blocks of 16
// sectors by the IO thread (DiscSourceIo.cpp). This file holds the source's table entries, the
// track table and the TOC and sub-channel answers.
namespace {

constexpr uint8_t kTrackAudio = 0x01;
constexpr uint8_t kTrackMode1 = 0x41;
constexpr uint8_t kTrackMode2 = 0x61;

struct TrackTable
{
  uint32_t start[100] = {};
  uint8_t type[100] = {};
  uint8_t first = 1;
  uint8_t last = 0;
};

// Rebuilt by the IO thread when a disc comes back while the caller reads it.
std::mutex g_tracks_mutex;
TrackTable g_tracks;

// The caller's last startRead, and the sector read synchronously while the new-disc handler ran.
uint32_t g_read_lsn = 0;
int32_t g_read_mode = 0;
uint8_t g_direct_sector[kDiscRawSectorBytes];
bool g_direct_valid = false;

void WriteMsf(uint8_t* out, uint32_t sector)
{
  out[0] = cdvdToBcd((sector / 4500) % 100);
  out[1] = cdvdToBcd((sector / 75) % 60);
  out[2] = cdvdToBcd(sector % 75);
}

TrackTable Tracks()
{
  std::lock_guard lock(g_tracks_mutex);
  return g_tracks;
}

// The disc's tracks from the drive: one data track for a DVD, the TOC's tracks for a CD with each
// data track's sector mode read from its first sector.
TrackTable BuildTrackTable()
{
  TrackTable table;
  if (discDrive->TotalSectors() == 0)
  {
    discType = 0;
    return table;
  }
  if (discDrive->LayerMode() >= 0)
  {
    table.type[1] = kTrackMode1;
    table.first = table.last = 1;
    return table;
  }
  table.first = 0xFF;
  table.last = 0;
  for (const OpticalDriveTocEntry& entry : discDrive->TocEntries())
  {
    if (entry.track == 0 || entry.track > 99)
    {
      LogWarning("CDVD: Invalid track index %u, ignoring", unsigned{entry.track});
      continue;
    }
    table.first = std::min(table.first, entry.track);
    table.last = std::max(table.last, entry.track);
    table.start[entry.track] = entry.start_sector;
    if ((entry.control & 0xC0) == 0x40)
    {
      uint8_t sector[kDiscRawSectorBytes];
      const bool read = discDrive->ReadRawSectors(entry.start_sector, 1, sector);
      table.type[entry.track] = read && (sector[15] & 3) == 2 ? kTrackMode2 : kTrackMode1;
    }
    else
    {
      table.type[entry.track] = kTrackAudio;
    }
  }
  return table;
}

bool Open(std::string path, Error* error)
{
  // A drive still open is closed first: its threads must not outlive it.
  discCloseDrive();
  std::string device = path;
  resolveOpticalDevicePath(device);
  if (device.empty())
  {
    Error::ReportText(error, fmt::format("Failed to get drive for {}", path));
    return false;
  }
  discDrive = std::make_unique<OpticalDrive>(device);
  discMediaAbsent = false;
  if (!discDrive->Connect(error))
  {
    discDrive.reset();
    return false;
  }
  try
  {
    discStartIoThread();
    discStartKeepAliveThread();
  }
  catch (const std::system_error& failure)
  {
    discCloseDrive();
    Error::ReportText(error, fmt::format("Cannot start the disc reading threads for {}: {}", device, failure.what()));
    return false;
  }
  discRefreshInfo();
  return true;
}

bool Precache(ProgressCallback*, Error* error)
{
  Error::ReportTextView(error, Host::LookupTranslationAsView("CDVD", "Precaching is not supported for discs."));
  return false;
}

int32_t StartRead(uint32_t lsn, int32_t mode)
{
  g_read_lsn = lsn;
  g_read_mode = mode;
  if (discInsideHandler)
  {
    const int32_t result = discReadSectorDirect(lsn, mode, g_direct_sector);
    if (result == 0)
      g_direct_valid = true;
    return result;
  }
  discRequestBlock(lsn);
  return 0;
}

int32_t FetchReadSector(uint8_t* buffer)
{
  if (!discDrive || g_read_lsn >= discDrive->TotalSectors())
    return 0;
  const uint32_t size = g_read_mode == 1 ? 2340 : g_read_mode == 2 ? 2328 : g_read_mode == 3 ? 2048 : 2352;
  if (g_direct_valid)
  {
    g_direct_valid = false;
    std::memcpy(buffer, g_direct_sector, size);
    return 0;
  }
  // A sector that cannot be read fails the fetch, so that the drive retries rather than deliver
  // what an earlier read left in the buffer.
  const uint8_t* sector = discGetCachedSector(g_read_lsn, g_read_mode);
  if (!sector)
    return -1;
  std::memcpy(buffer, sector, size);
  return 0;
}

int32_t ReadSubchannelQ(uint32_t lsn, CdvdSubchannelQ* q)
{
  if (!discDrive || lsn >= discDrive->TotalSectors())
    return -1;
  const TrackTable tracks = Tracks();
  std::memset(q->bytes, 0, sizeof(q->bytes));
  WriteMsf(q->bytes + 7, lsn + 150);
  uint8_t track = tracks.last;
  for (uint32_t i = tracks.first; i < tracks.last; i++)
  {
    if (lsn < tracks.start[i + 1])
    {
      track = static_cast<uint8_t>(i);
      break;
    }
  }
  WriteMsf(q->bytes + 3, lsn - tracks.start[track]);
  q->bytes[0] = tracks.type[track] & 0x0F;
  if (!discDrive->ReadPositionQ(q))
  {
    q->bytes[0] = static_cast<uint8_t>((q->bytes[0] & 0x0F) | 0x10);
    q->bytes[1] = track;
    q->bytes[2] = 1;
  }
  return 0;
}

int32_t QueryTrackRange(CdvdTrackRange* range)
{
  const TrackTable tracks = Tracks();
  range->first = tracks.first;
  range->last = tracks.last;
  return 0;
}

int32_t QueryTrack(uint8_t track, CdvdTrackInfo* info)
{
  if (track == 0)
  {
    if (!discDrive)
      return -1;
    info->start_sector = discDrive->TotalSectors();
    info->type = 0;
    return 0;
  }
  const TrackTable tracks = Tracks();
  if (track < tracks.first || track > tracks.last)
    return -1;
  info->start_sector = tracks.start[track];
  info->type = tracks.type[track];
  return 0;
}

// The DVD's control data header for each layer mode: its first bytes, the layout bytes at 12 and
// where the end sector goes.
struct DvdTocHead
{
  uint8_t start[6];
  uint8_t layout[8];
  size_t end_at;
};
constexpr DvdTocHead kDvdTocHeads[3] = {
  {{0x04, 0x02, 0xF2, 0x00, 0x86, 0x72}, {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00}, 20},
  {{0x24, 0x02, 0xF2, 0x00, 0x41, 0x95}, {0x01, 0x02, 0x21, 0x10, 0x00, 0x03, 0x00, 0x00}, 20},
  {{0x24, 0x02, 0xF2, 0x00, 0x41, 0x95}, {0x01, 0x02, 0x31, 0x10, 0x00, 0x03, 0x00, 0x00}, 24},
};

int32_t ReadDvdToc(uint8_t* buffer)
{
  std::memset(buffer, 0, 2048);
  const int32_t mode = discDrive->LayerMode();
  if (mode < 0 || mode > 2)
    return -1;
  const DvdTocHead& head = kDvdTocHeads[mode];
  std::memcpy(buffer, head.start, sizeof(head.start));
  std::memcpy(buffer + 12, head.layout, sizeof(head.layout));
  // A single layer names the disc's end, two layers the end of layer 0, as the drive numbers them.
  const uint32_t end = mode == 0 ? discDrive->TotalSectors() + 0x2FFFF : discDrive->LayerZeroLast() + 0x30000;
  uint8_t* at = buffer + head.end_at;
  at[0] = static_cast<uint8_t>(end >> 24);
  at[1] = static_cast<uint8_t>(end >> 16);
  at[2] = static_cast<uint8_t>(end >> 8);
  at[3] = static_cast<uint8_t>(end);
  return 0;
}

int32_t ReadCdToc(uint8_t* buffer)
{
  const TrackTable tracks = Tracks();
  std::memset(buffer, 0, 1024);
  buffer[0] = 0x41;
  buffer[2] = 0xA0;
  buffer[7] = cdvdToBcd(tracks.first);
  buffer[12] = 0xA1;
  buffer[17] = cdvdToBcd(tracks.last);
  buffer[22] = 0xA2;
  const uint32_t end = (discDrive ? discDrive->TotalSectors() : 0) + 150;
  WriteMsf(buffer + 27, end);
  std::fprintf(stderr, "Track 0: %u mins %u secs %u frames\n", (end / 4500) % 100, (end / 75) % 60, end % 75);
  for (uint32_t k = 0; tracks.first + k <= tracks.last; k++)
  {
    const uint32_t track = tracks.first + k;
    uint8_t* entry = buffer + 30 + 10 * k;
    const uint32_t start = tracks.start[track] + 150;
    entry[0] = tracks.type[track];
    entry[2] = cdvdToBcd(track);
    WriteMsf(entry + 7, start);
    std::fprintf(stderr, "Track %u: %u mins %u secs %u frames\n", track, (start / 4500) % 100, (start / 75) % 60,
                 start % 75);
  }
  return 0;
}

int32_t ReadToc(uint8_t* buffer)
{
  switch (discType.load())
  {
    case 3:
    case 4: return discDrive ? ReadDvdToc(buffer) : -1;
    case 2: return ReadCdToc(buffer);
    default: return -1;
  }
}

int32_t QueryDiscType()
{
  return discType;
}

int32_t QueryTrayState()
{
  return discTrayState;
}

int32_t OpenTray()
{
  discTrayState = 1;
  return 0;
}

int32_t CloseTray()
{
  discTrayState = 0;
  return 0;
}

void SetNewDiscHandler(void (*handler)())
{
  discNewDiscHandler = handler;
}

int32_t ReadSectorNow(uint8_t* buffer, uint32_t lsn, int32_t mode)
{
  return discReadSectorDirect(lsn, mode, buffer);
}

int32_t QueryLayers(int32_t* dual_type, uint32_t* layer1_start)
{
  if (!discDrive)
    return -1;
  const int32_t mode = discDrive->LayerMode();
  if (mode < 0 || mode > 2)
    return -1;
  *dual_type = mode;
  *layer1_start = mode == 0 ? 0 : discDrive->LayerZeroLast() + 1;
  return 0;
}

} // namespace

void discRefreshInfo()
{
  TrackTable tracks = BuildTrackTable();
  int32_t type = 0;
  const char* name = "No Disc";
  if (tracks.last != 0 && tracks.last >= tracks.first)
  {
    const int32_t mode = discDrive->LayerMode();
    type = mode < 0 ? 2 : mode == 0 ? 3 : 4;
    name = mode < 0 ? "CD-ROM" : mode == 0 ? "Single-Layer DVD" : "Double-Layer DVD";
  }
  {
    std::lock_guard lock(g_tracks_mutex);
    g_tracks = tracks;
  }
  discType = type;
  discTrayState = 0;
  std::printf(" * CDVD: Disk Type: %s\n", name);
  discClearCache();
}

const CdvdSourceApi discSourceApi = {
  discCloseDrive,
  Open,
  Precache,
  StartRead,
  FetchReadSector,
  ReadSubchannelQ,
  QueryTrackRange,
  QueryTrack,
  ReadToc,
  QueryDiscType,
  QueryTrayState,
  OpenTray,
  CloseTray,
  SetNewDiscHandler,
  ReadSectorNow,
  QueryLayers,
};
