#include "vemux/CDVD/ChdFileReader.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/ProgressCallback.h"
#include "vemux/CDVD/ChdChain.h"
#include "vemux/CDVD/ChdCoreFile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kMetadataBytes = 256;

struct TrackMetadata
{
  int track = 0;
  int frames = 0;
  int pregap = 0;
  int postgap = 0;
  char type[kMetadataBytes] = {};
  char subtype[kMetadataBytes] = {};
  char pregap_type[kMetadataBytes] = {};
  char pregap_subtype[kMetadataBytes] = {};
};

// The metadata text, NUL-terminated whatever its stored length; false when there is none.
bool ReadMetadata(chd_file* chd, uint32_t tag, uint32_t index, char (&text)[kMetadataBytes + 1])
{
  uint32_t length = 0;
  if (chd_get_metadata(chd, tag, index, text, kMetadataBytes, &length, nullptr, nullptr) != CHDERR_NONE)
    return false;
  text[std::min(length, kMetadataBytes)] = '\0';
  return true;
}

} // namespace

ChdFileReader::~ChdFileReader()
{
  CancelAndWait();
  CloseImage();
}

bool ChdFileReader::OpenImage(std::string path, Error* error)
{
  CloseImage();
  m_filename = std::move(path);
  FileSystem::OwnedFile file =
    FileSystem::OpenOwnedReadableFile(m_filename.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
  if (!file)
    return false;
  m_chd = OpenChdChain(m_filename, file, error, 0);
  if (!m_chd)
    return false;

  const chd_header* header = chd_get_header(m_chd);
  // Sizes that would divide by zero are damage libchdr lets through.
  if (header->hunkbytes == 0 || header->unitbytes == 0)
  {
    Error::ReportText(error, "The CHD's hunk or unit size is zero.");
    CloseImage();
    return false;
  }
  m_hunk_size = header->hunkbytes;
  m_internal_block_size = header->unitbytes;
  if (const std::optional<uint64_t> frames = ParseTrackList())
  {
    m_image_size = uint64_t(header->unitbytes) * *frames;
  }
  else
  {
    LogWarning("Failed to parse CHD TOC, file size may be incorrect.");
    m_image_size = uint64_t(header->unitbytes) * header->unitcount;
  }
  return true;
}

std::optional<uint64_t> ChdFileReader::ParseTrackList()
{
  uint64_t total = 0;
  bool track_one_seen = false;
  for (uint32_t index = 0;; index++)
  {
    char text[kMetadataBytes + 1];
    TrackMetadata track;
    if (ReadMetadata(m_chd, CDROM_TRACK_METADATA2_TAG, index, text))
    {
      if (std::sscanf(text, "TRACK:%d TYPE:%255s SUBTYPE:%255s FRAMES:%d PREGAP:%d PGTYPE:%255s PGSUB:%255s POSTGAP:%d",
                      &track.track, track.type, track.subtype, &track.frames, &track.pregap, track.pregap_type,
                      track.pregap_subtype, &track.postgap) != 8)
      {
        Logger::FormatAndWrite(3, kLogErrorColor, "Invalid track v2 metadata: '{}'", text);
        return std::nullopt;
      }
    }
    else if (ReadMetadata(m_chd, CDROM_TRACK_METADATA_TAG, index, text))
    {
      if (std::sscanf(text, "TRACK:%d TYPE:%255s SUBTYPE:%255s FRAMES:%d", &track.track, track.type, track.subtype,
                      &track.frames) != 4)
      {
        Logger::FormatAndWrite(3, kLogErrorColor, "Invalid track metadata: '{}'", text);
        return std::nullopt;
      }
    }
    else
    {
      if (!track_one_seen)
        return std::nullopt;
      return total;
    }

    Logger::FormatAndWrite(4, 0, "CHD Track {}: frames:{} pregap:{} postgap:{} type:{} sub:{} pgtype:{} pgsub:{}",
                           track.track, track.frames, track.pregap, track.postgap, track.type, track.subtype,
                           track.pregap_type, track.pregap_subtype);
    if (track.frames < 0 || track.pregap < 0 || track.postgap < 0)
    {
      Logger::FormatAndWrite(3, kLogErrorColor, "Invalid track metadata: '{}'", text);
      return std::nullopt;
    }
    if (track.track == 1)
    {
      total += uint64_t(track.pregap) + uint64_t(track.frames) + uint64_t(track.postgap);
      track_one_seen = true;
    }
    else
    {
      Logger::FormatAndWrite(3, kLogWarningColor, "  Ignoring track {} in CHD.", track.track);
    }
  }
}

ThreadedFileReader::Chunk ChdFileReader::LocateChunk(uint64_t offset)
{
  if (offset >= m_image_size || m_hunk_size == 0)
    return {-1, 0, 0};
  const uint64_t id = offset / m_hunk_size;
  return {static_cast<int64_t>(id), id * m_hunk_size, m_hunk_size};
}

int ChdFileReader::LoadChunk(void* destination, int64_t chunk_id)
{
  if (chunk_id < 0 || !m_chd || chunk_id > UINT32_MAX)
    return -1;
  const chd_error status = chd_read(m_chd, static_cast<uint32_t>(chunk_id), destination);
  if (status != CHDERR_NONE)
  {
    Logger::FormatAndWrite(3, kLogErrorColor, "CDVD: chd_read returned error: {}", chd_error_string(status));
    return 0;
  }
  return static_cast<int>(m_hunk_size);
}

int ChdFileReader::CountBlocks()
{
  if (m_internal_block_size == 0 || m_image_size <= m_data_offset)
    return 0;
  return static_cast<int>((m_image_size - m_data_offset) / m_internal_block_size);
}

bool ChdFileReader::PreloadImage(ProgressCallback* progress, Error* error)
{
  ChdCoreFile* core = m_chd ? ChdCoreFile::FromChd(m_chd) : nullptr;
  if (!core)
    return false;
  const uint64_t needed = core->ChainSize();
  if (!CheckPrecacheMemory(needed, error))
    return false;
  progress->SetStepCount(100);
  return core->Precache(progress, error, 0, core->ChainSize());
}

void ChdFileReader::CloseImage()
{
  // libchdr closes the core files of the whole chain, which close the files they own.
  if (m_chd)
    chd_close(m_chd);
  m_chd = nullptr;
}
