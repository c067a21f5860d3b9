#include "vemux/CDVD/CdvdSource.h"

#include "common/Logger.h"
#include "vemux/CDVD/ISOReader.h"
#include "vemux/CDVD/OutputIsoFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A single-track disc larger than this many sectors can only be a DVD.
constexpr uint32_t kLargestCdSectors = 452849;
constexpr uint32_t kRawSectorBytes = 2448;

int32_t g_cached_disc_type = -1;

bool Contains(const std::vector<uint8_t>& bytes, std::string_view text)
{
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

void LogCd(const CdvdTrackRange& range)
{
  LogInfo(" * CDVD Disk Open: CD, %d tracks (%d to %d):", range.last - range.first + 1, range.first, range.last);
}

// Sector 16 has just been read as user data; a dump of whole sectors wants it raw.
void DumpSectorSixteen(const CdvdSourceApi& source, const uint8_t* user_data)
{
  if (!cdvdBlockDumpFile.IsOpen())
    return;
  if (cdvdBlockDumpFile.GetBlockSize() != kRawSectorBytes)
  {
    cdvdBlockDumpFile.WriteSector(user_data, 16);
    return;
  }
  uint8_t raw[kRawSectorBytes] = {};
  if (source.readSectorNow(raw, 16, CdvdSectorRaw) == 0)
    cdvdBlockDumpFile.WriteSector(raw, 16);
}

// The disc type from the file system of a disc with data tracks; `base` is the type of a disc
// whose SYSTEM.CNF names BOOT2.
int32_t ContentType(int32_t base, bool audio)
{
  ISOReader iso;
  if (!iso.Open(nullptr))
    return audio ? CdvdDiscAudioCd : CdvdDiscIllegal;

  int32_t content;
  std::vector<uint8_t> cnf;
  if (iso.ReadFile("SYSTEM.CNF", cnf, nullptr))
    content = Contains(cnf, "BOOT2") ? base : Contains(cnf, "BOOT") ? CdvdDiscPs1Cd : CdvdDiscIllegal;
  else if (iso.FileExists("P2L_0100.02", nullptr))
    content = CdvdDiscPs2Dvd;
  else if (iso.FileExists("PSX.EXE", nullptr))
    content = CdvdDiscPs1Cd;
  else if (iso.FileExists("VIDEO_TS/VIDEO_TS.IFO", nullptr))
    content = CdvdDiscDvdVideo;
  else
    return audio ? CdvdDiscAudioCd : CdvdDiscIllegal;

  if (!audio)
    return content;
  if (content == CdvdDiscPs1Cd)
    return CdvdDiscPs1CdAudio;
  if (content == CdvdDiscPs2Cd)
    return CdvdDiscPs2CdAudio;
  return CdvdDiscAudioCd;
}

int32_t Detect(const CdvdSourceApi& source)
{
  if (source.queryTrayState() == 1 || source.queryDiscType() == CdvdDiscNone)
    return CdvdDiscNone;

  CdvdTrackRange range{};
  source.queryTrackRange(&range);
  int32_t provisional = CdvdDiscCd;
  int32_t base = CdvdDiscPs2Cd;
  bool dvd = false;
  if (range.first != range.last)
  {
    LogCd(range);
  }
  else
  {
    CdvdTrackInfo disc{};
    source.queryTrack(0, &disc);
    if (disc.start_sector > kLargestCdSectors)
    {
      dvd = true;
    }
    else
    {
      uint8_t sector[kRawSectorBytes] = {};
      if (source.readSectorNow(sector, 16, CdvdSectorUser) != 0)
      {
        provisional = -1;
        base = CdvdDiscPs2Dvd;
      }
      else
      {
        DumpSectorSixteen(source, sector);
        uint16_t a, b;
        std::memcpy(&a, sector + 166, 2);
        std::memcpy(&b, sector + 171, 2);
        if (a == b)
          LogCd(range);
        else
          dvd = true;
      }
    }
  }
  if (dvd)
  {
    int32_t dual_type = 0;
    uint32_t layer1_start = 0;
    if (source.queryLayers(&dual_type, &layer1_start) != 0 || dual_type <= 0)
    {
      LogInfo(" * CDVD Disk Open: DVD, Single layer or unknown:");
      provisional = CdvdDiscDvdSingle;
    }
    else
    {
      LogInfo(" * CDVD Disk Open: DVD, Double layer:");
      provisional = CdvdDiscDvdDual;
    }
    base = CdvdDiscPs2Dvd;
  }

  bool audio = false;
  bool data = false;
  if (range.first <= range.last)
  {
    for (uint32_t track = range.first; track <= range.last; track++)
    {
      CdvdTrackInfo info{};
      CdvdTrackInfo next{};
      source.queryTrack(static_cast<uint8_t>(track), &info);
      source.queryTrack(track == range.last ? 0 : static_cast<uint8_t>(track + 1), &next);
      const int32_t sectors = static_cast<int32_t>(next.start_sector - info.start_sector);
      if (info.type == 0x01)
      {
        audio = true;
        LogInfo(" * * Track %u: Audio (%d sectors)", track, sectors);
      }
      else
      {
        data = true;
        LogInfo(" * * Track %u: Data (Mode %d) (%d sectors)", track, info.type == 0x41 ? 1 : 2, sectors);
      }
    }
  }
  if (!data)
    return audio ? CdvdDiscAudioCd : provisional;
  return ContentType(base, audio);
}

} // namespace

int32_t cdvdDetectDiscType()
{
  if (g_cached_disc_type >= 0)
    return g_cached_disc_type;
  const int32_t type = cdvdActiveSource ? Detect(*cdvdActiveSource) : CdvdDiscNone;
  // -1 is stored too, so that the next call detects again.
  g_cached_disc_type = type;
  return type;
}

void cdvdResetDiscTypeCache()
{
  g_cached_disc_type = -1;
}
