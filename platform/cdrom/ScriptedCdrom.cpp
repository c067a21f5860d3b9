#include "platform/cdrom/ScriptedCdrom.h"

#include "common/Error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cdrom {
namespace {

constexpr uint8_t kControlData = 0x4;
constexpr uint8_t kAdrPosition = 0x1;

// Fixed-format sense data: key, additional sense code and qualifier.
void SetSense(Sense* sense, uint8_t key, uint8_t asc, uint8_t ascq)
{
  *sense = Sense{};
  sense->length = 18;
  sense->bytes[0] = 0x70;
  sense->bytes[2] = key;
  sense->bytes[7] = 10;
  sense->bytes[12] = asc;
  sense->bytes[13] = ascq;
}

} // namespace

std::shared_ptr<ScriptedDevice> ScriptedDevice::FromCue(const std::string& cue_path, Error* error)
{
  std::shared_ptr<ScriptedDevice> device(new ScriptedDevice());
  if (!ReadCueSheet(cue_path, &device->m_cue, error))
    return nullptr;
  return device;
}

std::shared_ptr<ScriptedDevice> ScriptedDevice::FromDvd(std::vector<DvdLayer> layers, const std::string& image_path,
                                                        Error* error)
{
  std::shared_ptr<ScriptedDevice> device(new ScriptedDevice());
  device->m_dvd = true;
  device->m_layers = std::move(layers);
  if (!image_path.empty())
  {
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(image_path, ec);
    if (ec)
    {
      Error::ReportText(error, fmt::format("Cannot read DVD image {}", image_path));
      return nullptr;
    }
    device->m_dvd_image = image_path;
    device->m_dvd_sectors = static_cast<uint32_t>(bytes / kCookedSectorBytes);
  }
  return device;
}

void ScriptedDevice::SetMediaPresent(bool present)
{
  std::lock_guard lock(m_mutex);
  m_present = present;
}

void ScriptedDevice::FailSectors(uint32_t first, uint32_t count)
{
  std::lock_guard lock(m_mutex);
  m_failing.emplace_back(first, count);
}

void ScriptedDevice::ClearFailures()
{
  std::lock_guard lock(m_mutex);
  m_failing.clear();
}

uint32_t ScriptedDevice::ReadsOf(uint32_t lsn) const
{
  std::lock_guard lock(m_mutex);
  const auto it = m_reads.find(lsn);
  return it == m_reads.end() ? 0 : it->second;
}

uint32_t ScriptedDevice::TotalReads() const
{
  std::lock_guard lock(m_mutex);
  return m_total_reads;
}

void ScriptedDevice::ResetReadCounts()
{
  std::lock_guard lock(m_mutex);
  m_reads.clear();
  m_total_reads = 0;
}

uint32_t ScriptedDevice::SelectedSpeed() const
{
  std::lock_guard lock(m_mutex);
  return m_speed;
}

uint32_t ScriptedDevice::SectorCount() const
{
  return m_dvd ? m_dvd_sectors : m_cue.totalSectors;
}

bool ScriptedDevice::Failing(uint32_t lsn) const
{
  for (const auto& [first, count] : m_failing)
  {
    if (lsn >= first && lsn - first < count)
      return true;
  }
  return false;
}

const CueSheet::Track* ScriptedDevice::TrackOf(uint32_t lsn) const
{
  const CueSheet::Track* found = nullptr;
  for (const CueSheet::Track& track : m_cue.tracks)
  {
    if (track.start <= lsn)
      found = &track;
  }
  return found;
}

bool ScriptedDevice::ReadImage(const std::string& path, uint64_t offset, uint8_t* buffer, size_t size) const
{
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return file.gcount() == static_cast<std::streamsize>(size);
}

// One raw CD sector, counted; called with the mutex held.
int ScriptedDevice::ReadCdSector(uint32_t lsn, uint8_t* raw)
{
  m_reads[lsn]++;
  m_total_reads++;
  m_last_sector = lsn;
  if (Failing(lsn))
    return EIO;
  for (const CueSheet::File& file : m_cue.files)
  {
    if (lsn >= file.first && lsn - file.first < file.sectors)
      return ReadImage(file.path, uint64_t{lsn - file.first} * kRawSectorBytes, raw, kRawSectorBytes) ? 0 : EIO;
  }
  return EIO;
}

int ScriptedDevice::QueryMedia(MediaState* state)
{
  std::lock_guard lock(m_mutex);
  *state = m_present ? MediaState::DiscOk : MediaState::NoDisc;
  return 0;
}

int ScriptedDevice::ReadDvdLayer(uint8_t layer, DvdLayer* out)
{
  std::lock_guard lock(m_mutex);
  if (!m_present)
    return ENOMEDIUM;
  // A CD in the drive: the drive refuses the DVD structure.
  if (!m_dvd || layer >= m_layers.size())
    return EIO;
  *out = m_layers[layer];
  return 0;
}

int ScriptedDevice::ReadTocHeader(TocHeader* out)
{
  std::lock_guard lock(m_mutex);
  if (!m_present)
    return ENOMEDIUM;
  if (m_dvd)
    return EIO;
  out->firstTrack = m_cue.tracks.front().number;
  out->lastTrack = m_cue.tracks.back().number;
  return 0;
}

int ScriptedDevice::ReadTocEntry(uint8_t track, TocEntry* out)
{
  std::lock_guard lock(m_mutex);
  if (!m_present)
    return ENOMEDIUM;
  if (m_dvd)
    return EIO;
  if (track == kLeadOutTrack)
  {
    *out = {static_cast<uint8_t>(m_cue.tracks.back().kind == CueSheet::TrackKind::Audio ? 0 : kControlData),
            kAdrPosition, m_cue.totalSectors};
    return 0;
  }
  for (const CueSheet::Track& entry : m_cue.tracks)
  {
    if (entry.number == track)
    {
      *out = {static_cast<uint8_t>(entry.kind == CueSheet::TrackKind::Audio ? 0 : kControlData), kAdrPosition,
              entry.start};
      return 0;
    }
  }
  return EINVAL;
}

int ScriptedDevice::ReadCooked(uint32_t first, uint32_t count, uint8_t* buffer, size_t* bytes_read)
{
  std::lock_guard lock(m_mutex);
  *bytes_read = 0;
  if (!m_present)
    return ENOMEDIUM;
  // As a block device does: a read that starts past the end delivers nothing, one that runs
  // over it delivers what there is, and a failure after some sectors is a short read.
  for (uint32_t i = 0; i < count && first + i < SectorCount(); i++)
  {
    const uint32_t lsn = first + i;
    uint8_t* out = buffer + size_t{i} * kCookedSectorBytes;
    int failure = 0;
    if (m_dvd)
    {
      m_reads[lsn]++;
      m_total_reads++;
      m_last_sector = lsn;
      if (Failing(lsn) || !ReadImage(m_dvd_image, uint64_t{lsn} * kCookedSectorBytes, out, kCookedSectorBytes))
        failure = EIO;
    }
    else
    {
      uint8_t raw[kRawSectorBytes];
      const CueSheet::Track* track = TrackOf(lsn);
      failure = ReadCdSector(lsn, raw);
      if (!failure && (!track || track->kind == CueSheet::TrackKind::Audio))
        failure = EIO;
      if (!failure)
        std::memcpy(out, raw + ((raw[15] & 3) == 2 ? 24 : 16), kCookedSectorBytes);
    }
    if (failure)
      return *bytes_read == 0 ? failure : 0;
    *bytes_read += kCookedSectorBytes;
  }
  return 0;
}

int ScriptedDevice::ReadRaw(uint32_t lsn, uint8_t* buffer, Sense* sense)
{
  std::lock_guard lock(m_mutex);
  *sense = Sense{};
  if (!m_present)
  {
    SetSense(sense, 0x02, 0x3A, 0x00);
    return EIO;
  }
  if (m_dvd)
  {
    SetSense(sense, 0x05, 0x64, 0x00);
    return EIO;
  }
  if (lsn >= m_cue.totalSectors)
  {
    SetSense(sense, 0x05, 0x21, 0x00);
    return EIO;
  }
  if (ReadCdSector(lsn, buffer) != 0)
  {
    SetSense(sense, 0x03, 0x11, 0x00);
    return EIO;
  }
  return 0;
}

int ScriptedDevice::ReadPosition(QPosition* out)
{
  std::lock_guard lock(m_mutex);
  if (!m_present)
    return ENOMEDIUM;
  const CueSheet::Track* track = m_dvd ? nullptr : TrackOf(m_last_sector);
  if (!track)
    return EIO;
  *out = {static_cast<uint8_t>(track->kind == CueSheet::TrackKind::Audio ? 0 : kControlData), kAdrPosition,
          track->number, 1};
  return 0;
}

int ScriptedDevice::SelectSpeed(uint32_t kb_per_second)
{
  std::lock_guard lock(m_mutex);
  m_speed = kb_per_second;
  return 0;
}

void ScriptedHost::AddDrive(std::string path, std::shared_ptr<Device> device)
{
  m_drives.emplace_back(std::move(path), std::move(device));
}

std::vector<std::string> ScriptedHost::ListDrives()
{
  std::vector<std::string> paths;
  for (const auto& drive : m_drives)
    paths.push_back(drive.first);
  return paths;
}

bool ScriptedHost::IsDrive(const std::string& path)
{
  for (const auto& drive : m_drives)
  {
    if (drive.first == path)
      return true;
  }
  return false;
}

std::shared_ptr<Device> ScriptedHost::Open(const std::string& path, Error* error)
{
  for (const auto& drive : m_drives)
  {
    if (drive.first == path)
      return drive.second;
  }
  Error::ReportErrnoPrefixed(error, fmt::format("Cannot open optical drive {}: ", path), ENOENT);
  return nullptr;
}

} // namespace cdrom
