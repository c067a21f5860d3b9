#include "vemux/CDVD/OpticalDrive.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "platform/cdrom/CdromDevice.h"
#include "vemux/CDVD/CdvdTypes.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr uint32_t kDvdSpeed = 5540;
constexpr uint32_t kCdSpeed = 3600;
constexpr LogColor kReadErrorColor = 12;

} // namespace

std::vector<std::string> listOpticalDrives()
{
  return cdrom::CurrentHost().ListDrives();
}

void resolveOpticalDevicePath(std::string& path)
{
  if (path.empty() || !cdrom::CurrentHost().IsDrive(path))
  {
    const std::vector<std::string> drives = listOpticalDrives();
    path = drives.empty() ? std::string() : drives.front();
    if (path.empty())
      return;
  }
  std::printf(" * CDVD: Opening drive '%s'...\n", path.c_str());
}

OpticalDrive::OpticalDrive(std::string device_path) : m_device_path(std::move(device_path))
{
}

OpticalDrive::~OpticalDrive()
{
  if (m_device && m_device->SelectSpeed(0) != 0)
    std::puts(" * CDVD: setSpindleSpeed failed!");
}

bool OpticalDrive::Connect(Error* error)
{
  m_device.reset();
  m_device = cdrom::CurrentHost().Open(m_device_path, error);
  if (!m_device)
    return false;
  if (ReadLayout())
    SetSpindleSpeed();
  return true;
}

void OpticalDrive::SetSpindleSpeed()
{
  const uint32_t speed = LayerMode() >= 0 ? kDvdSpeed : kCdSpeed;
  if (m_device->SelectSpeed(speed) == 0)
    std::printf(" * CDVD: setSpindleSpeed success (%uKB/s)\n", speed);
  else
    std::puts(" * CDVD: setSpindleSpeed failed!");
}

int32_t OpticalDrive::LayerMode() const
{
  std::lock_guard lock(m_layout_mutex);
  return m_layer_mode;
}

uint32_t OpticalDrive::TotalSectors() const
{
  std::lock_guard lock(m_layout_mutex);
  return m_sector_count;
}

uint32_t OpticalDrive::LayerZeroLast() const
{
  std::lock_guard lock(m_layout_mutex);
  return m_layer_zero_last;
}

std::vector<OpticalDriveTocEntry> OpticalDrive::TocEntries() const
{
  std::lock_guard lock(m_layout_mutex);
  return m_toc;
}

bool OpticalDrive::ReadLayout()
{
  return QueryDvdLayers() || QueryCdToc();
}

bool OpticalDrive::QueryDvdLayers()
{
  cdrom::DvdLayer layer0;
  if (const int failure = m_device->ReadDvdLayer(0, &layer0))
  {
    // A CD answers with a medium error, an empty drive with no medium: nothing to say then.
    if (failure == ENOTTY || failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP)
      LogWarning("IOCTL_DVD_READ_STRUCTURE not supported");
    else if (failure != EIO && failure != ENOMEDIUM)
      LogWarning("IOCTL Unknown Error %d", failure);
    return false;
  }
  int32_t mode;
  uint32_t layer_zero_last;
  uint32_t count;
  if (layer0.layers == 0)
  {
    mode = 0;
    layer_zero_last = 0;
    count = layer0.endSector - layer0.startSector + 1;
  }
  else if (layer0.trackPath)
  {
    // Layer 1 counts down from the complement of layer 0's end; the sum wraps in 32 bits to the
    // sectors of both layers.
    mode = 2;
    layer_zero_last = layer0.endSectorLayer0 - layer0.startSector;
    count = (layer0.endSectorLayer0 | 0xFF000000u) + layer0.endSector + (layer0.endSectorLayer0 - layer0.startSector) + 3;
  }
  else
  {
    cdrom::DvdLayer layer1;
    if (m_device->ReadDvdLayer(1, &layer1) != 0)
      return false;
    mode = 1;
    layer_zero_last = layer0.endSector - layer0.startSector;
    count = (layer0.endSector - layer0.startSector + 1) + (layer1.endSector - layer1.startSector + 1);
  }
  std::lock_guard lock(m_layout_mutex);
  m_layer_mode = mode;
  m_layer_zero_last = layer_zero_last;
  m_sector_count = count;
  return true;
}

bool OpticalDrive::QueryCdToc()
{
  cdrom::TocHeader header;
  if (m_device->ReadTocHeader(&header) != 0)
    return false;
  std::vector<OpticalDriveTocEntry> toc;
  for (unsigned track = header.firstTrack; track <= header.lastTrack; track++)
  {
    cdrom::TocEntry entry;
    if (m_device->ReadTocEntry(static_cast<uint8_t>(track), &entry) != 0)
      return false;
    toc.push_back({entry.lba, static_cast<uint8_t>(track), static_cast<uint8_t>((entry.control << 4) | (entry.adr & 0x0F))});
  }
  cdrom::TocEntry lead_out;
  if (m_device->ReadTocEntry(cdrom::kLeadOutTrack, &lead_out) != 0)
    return false;
  std::lock_guard lock(m_layout_mutex);
  m_toc = std::move(toc);
  m_sector_count = lead_out.lba;
  m_layer_mode = -1;
  return true;
}

void OpticalDrive::ClearLayout()
{
  std::lock_guard lock(m_layout_mutex);
  m_layer_mode = 0;
  m_sector_count = 0;
  m_layer_zero_last = 0;
}

bool OpticalDrive::ReadCookedSectors(uint32_t first, uint32_t count, void* buffer)
{
  size_t got = 0;
  const size_t wanted = size_t{count} * cdrom::kCookedSectorBytes;
  if (const int failure = m_device->ReadCooked(first, count, static_cast<uint8_t*>(buffer), &got))
  {
    Logger::WriteText(3, kReadErrorColor,
                      fmt::format(" * CDVD ReadFile failed: sectors {}-{}: error {}", first, first + count - 1, failure));
    return false;
  }
  if (got != wanted)
  {
    Logger::WriteText(3, kReadErrorColor,
                      fmt::format(" * CDVD ReadFile: sectors {}-{}: {} bytes read, {} bytes expected", first,
                                  first + count - 1, got, wanted));
    return false;
  }
  return true;
}

bool OpticalDrive::ReadRawSectors(uint32_t first, uint32_t count, void* buffer)
{
  for (uint32_t i = 0; i < count; i++)
  {
    cdrom::Sense sense;
    uint8_t* out = static_cast<uint8_t*>(buffer) + size_t{i} * cdrom::kRawSectorBytes;
    if (m_device->ReadRaw(first + i, out, &sense) != 0)
    {
      std::printf(" * CDVD: SPTI failed reading sector %u; SENSE %u -", first + i, unsigned{sense.length});
      for (const uint8_t byte : sense.bytes)
        std::printf(" %02X", unsigned{byte});
      std::printf("\n");
      return false;
    }
  }
  return true;
}

bool OpticalDrive::ReadPositionQ(CdvdSubchannelQ* q)
{
  cdrom::QPosition position;
  if (const int failure = m_device->ReadPosition(&position))
  {
    LogError("SUB CHANNEL READ ERROR: %d", failure);
    return false;
  }
  q->bytes[0] = static_cast<uint8_t>((q->bytes[0] & 0x0F) | (position.control << 4));
  q->bytes[1] = position.track;
  q->bytes[2] = position.index;
  return true;
}

bool OpticalDrive::CheckMediaPresent()
{
  if (!m_device)
    return false;
  cdrom::MediaState state;
  if (m_device->QueryMedia(&state) != 0 ||
      (state != cdrom::MediaState::DiscOk && state != cdrom::MediaState::Unknown))
  {
    ClearLayout();
    return false;
  }
  if (TotalSectors() != 0)
    return true;
  // The descriptor stays open across disc changes: only the layout is read again.
  if (ReadLayout())
    SetSpindleSpeed();
  return TotalSectors() != 0;
}
