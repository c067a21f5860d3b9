#include "platform/cdrom/CdromDevice.h"

#include "common/Error.h"

#include <fmt/format.h>

#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>

namespace cdrom {
namespace {

constexpr unsigned kReadCdTimeoutMs = 5000;
// The drive speed unit of CDROM_SELECT_SPEED, in KB/s.
constexpr uint32_t kSpeedUnit = 177;

// ioctl with EINTR retried: 0 or the errno value. Requests that answer with the result itself
// store it in `value`.
template <typename Arg>
int Control(int fd, unsigned long request, Arg arg, int* value = nullptr)
{
  for (;;)
  {
    const int result = ioctl(fd, request, arg);
    if (result >= 0)
    {
      if (value)
        *value = result;
      return 0;
    }
    if (errno != EINTR)
      return errno;
  }
}

std::string ReadAttribute(const std::filesystem::path& path)
{
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

class LinuxDevice final : public Device
{
public:
  explicit LinuxDevice(int fd) : m_fd(fd) {}
  ~LinuxDevice() override { close(m_fd); }
  LinuxDevice(const LinuxDevice&) = delete;
  LinuxDevice& operator=(const LinuxDevice&) = delete;

  int QueryMedia(MediaState* state) override
  {
    int status = 0;
    if (const int error = Control(m_fd, CDROM_DRIVE_STATUS, CDSL_CURRENT, &status))
      return error;
    // A drive that cannot tell its tray state may still know whether a disc is in.
    if (status == CDS_NO_INFO)
    {
      if (Control(m_fd, CDROM_DISC_STATUS, 0, &status) != 0 || status == CDS_NO_INFO)
      {
        *state = MediaState::Unknown;
        return 0;
      }
      *state = status == CDS_NO_DISC ? MediaState::NoDisc : MediaState::DiscOk;
      return 0;
    }
    switch (status)
    {
      case CDS_NO_DISC: *state = MediaState::NoDisc; break;
      case CDS_TRAY_OPEN: *state = MediaState::TrayOpen; break;
      case CDS_DRIVE_NOT_READY: *state = MediaState::NotReady; break;
      case CDS_DISC_OK: *state = MediaState::DiscOk; break;
      default: *state = MediaState::Unknown; break;
    }
    return 0;
  }

  int ReadDvdLayer(uint8_t layer, DvdLayer* out) override
  {
    dvd_struct request{};
    request.type = DVD_STRUCT_PHYSICAL;
    request.physical.layer_num = layer;
    if (layer >= DVD_LAYERS)
      return EINVAL;
    if (const int error = Control(m_fd, DVD_READ_STRUCT, &request))
      return error;
    const dvd_layer& answer = request.physical.layer[layer];
    out->layers = answer.nlayers;
    out->trackPath = answer.track_path;
    out->startSector = answer.start_sector;
    out->endSector = answer.end_sector;
    out->endSectorLayer0 = answer.end_sector_l0;
    return 0;
  }

  int ReadTocHeader(TocHeader* out) override
  {
    cdrom_tochdr header{};
    if (const int error = Control(m_fd, CDROMREADTOCHDR, &header))
      return error;
    out->firstTrack = header.cdth_trk0;
    out->lastTrack = header.cdth_trk1;
    return 0;
  }

  int ReadTocEntry(uint8_t track, TocEntry* out) override
  {
    cdrom_tocentry entry{};
    entry.cdte_track = track;
    entry.cdte_format = CDROM_LBA;
    if (const int error = Control(m_fd, CDROMREADTOCENTRY, &entry))
      return error;
    out->control = entry.cdte_ctrl;
    out->adr = entry.cdte_adr;
    out->lba = static_cast<uint32_t>(entry.cdte_addr.lba);
    return 0;
  }

  int ReadCooked(uint32_t first, uint32_t count, uint8_t* buffer, size_t* bytes_read) override
  {
    // pread carries its own position, so concurrent reads need no lock.
    const size_t wanted = static_cast<size_t>(count) * kCookedSectorBytes;
    const off_t offset = static_cast<off_t>(first) * kCookedSectorBytes;
    size_t done = 0;
    while (done < wanted)
    {
      const ssize_t got = pread(m_fd, buffer + done, wanted - done, offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
      {
        *bytes_read = done;
        return errno;
      }
      if (got == 0)
        break;
      done += static_cast<size_t>(got);
    }
    *bytes_read = done;
    return 0;
  }

  int ReadRaw(uint32_t lsn, uint8_t* buffer, Sense* sense) override
  {
    // READ CD of one sector of any type, with sync, all headers, user data and EDC/ECC: the
    // whole 2352-byte sector, no sub-channel.
    uint8_t cdb[12] = {0xBE, 0x00, static_cast<uint8_t>(lsn >> 24), static_cast<uint8_t>(lsn >> 16),
                       static_cast<uint8_t>(lsn >> 8), static_cast<uint8_t>(lsn), 0x00, 0x00, 0x01, 0xF8, 0x00, 0x00};
    *sense = Sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof(cdb);
    io.mx_sb_len = sizeof(sense->bytes);
    io.dxfer_len = kRawSectorBytes;
    io.dxferp = buffer;
    io.cmdp = cdb;
    io.sbp = sense->bytes;
    io.timeout = kReadCdTimeoutMs;
    const int error = Control(m_fd, SG_IO, &io);
    sense->length = io.sb_len_wr;
    if (error)
      return error;
    if (io.status != 0 || io.host_status != 0 || io.driver_status != 0 || io.resid != 0)
      return EIO;
    return 0;
  }

  int ReadPosition(QPosition* out) override
  {
    cdrom_subchnl q{};
    q.cdsc_format = CDROM_LBA;
    if (const int error = Control(m_fd, CDROMSUBCHNL, &q))
      return error;
    out->control = q.cdsc_ctrl;
    out->adr = q.cdsc_adr;
    out->track = q.cdsc_trk;
    out->index = q.cdsc_ind;
    return 0;
  }

  int SelectSpeed(uint32_t kb_per_second) override
  {
    const long speed = static_cast<long>((kb_per_second + kSpeedUnit / 2) / kSpeedUnit);
    return Control(m_fd, CDROM_SELECT_SPEED, speed);
  }

private:
  int m_fd;
};

class LinuxHost final : public Host
{
public:
  // Block devices of the SCSI CD-ROM driver that the kernel marks removable and of SCSI device
  // type 5 (CD/DVD).
  std::vector<std::string> ListDrives() override
  {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", ec))
    {
      const std::string name = entry.path().filename().string();
      if (name.size() < 3 || name.compare(0, 2, "sr") != 0 ||
          !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      if (ReadAttribute(entry.path() / "removable") != "1" || ReadAttribute(entry.path() / "device" / "type") != "5")
        continue;
      found.emplace_back(std::stoul(name.substr(2)), "/dev/" + name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> drives;
    for (auto& [number, path] : found)
      drives.push_back(std::move(path));
    return drives;
  }

  bool IsDrive(const std::string& path) override
  {
    struct stat wanted{};
    if (path.empty() || stat(path.c_str(), &wanted) != 0 || !S_ISBLK(wanted.st_mode))
      return false;
    for (const std::string& drive : ListDrives())
    {
      struct stat listed{};
      if (stat(drive.c_str(), &listed) == 0 && listed.st_rdev == wanted.st_rdev)
        return true;
    }
    return false;
  }

  std::shared_ptr<Device> Open(const std::string& path, Error* error) override
  {
    // Non-blocking, so that a drive without a disc opens too.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
      Error::ReportErrnoPrefixed(error, fmt::format("Cannot open optical drive {}: ", path), errno);
      return nullptr;
    }
    if (const int failure = Control(fd, CDROM_GET_CAPABILITY, 0))
    {
      close(fd);
      Error::ReportErrnoPrefixed(error, fmt::format("{} is not an optical drive: ", path), failure);
      return nullptr;
    }
    return std::make_shared<LinuxDevice>(fd);
  }
};

LinuxHost g_linux_host;
Host* g_host = &g_linux_host;

} // namespace

Host& CurrentHost()
{
  return *g_host;
}

void SetHost(Host* host)
{
  g_host = host ? host : &g_linux_host;
}

} // namespace cdrom
