#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Error;

// The host's optical drives at the level of the kernel's CD-ROM interface: each operation is one
// request to the drive and answers 0 or the errno value of its failure. The Linux host serves
// /dev/srN; tests install a scripted host whose devices answer from disc images.
namespace cdrom {

enum class MediaState : uint8_t
{
  Unknown,  // the drive cannot tell
  NoDisc,
  TrayOpen,
  NotReady,
  DiscOk,
};

// One physical format descriptor of a DVD layer, as the drive returns it.
struct DvdLayer
{
  uint8_t layers = 0;      // number of layers - 1
  uint8_t trackPath = 0;   // 1 = opposite track path
  uint32_t startSector = 0;
  uint32_t endSector = 0;
  uint32_t endSectorLayer0 = 0;
};

struct TocHeader
{
  uint8_t firstTrack = 0;
  uint8_t lastTrack = 0;
};

// One track of the table of contents, its start as a logical block address.
struct TocEntry
{
  uint8_t control = 0;
  uint8_t adr = 0;
  uint32_t lba = 0;
};

// The drive's current sub-channel Q position.
struct QPosition
{
  uint8_t control = 0;
  uint8_t adr = 0;
  uint8_t track = 0;
  uint8_t index = 0;
};

// The sense data a failed raw read returned.
struct Sense
{
  uint8_t length = 0;
  uint8_t bytes[20] = {};
};

inline constexpr uint8_t kLeadOutTrack = 0xAA;
inline constexpr uint32_t kCookedSectorBytes = 2048;
inline constexpr uint32_t kRawSectorBytes = 2352;

class Device
{
public:
  virtual ~Device() = default;

  virtual int QueryMedia(MediaState* state) = 0;
  virtual int ReadDvdLayer(uint8_t layer, DvdLayer* out) = 0;
  virtual int ReadTocHeader(TocHeader* out) = 0;
  // `track` is a track number or kLeadOutTrack.
  virtual int ReadTocEntry(uint8_t track, TocEntry* out) = 0;
  // count × 2048 user bytes from sector `first` on; `*bytes_read` says how many arrived.
  virtual int ReadCooked(uint32_t first, uint32_t count, uint8_t* buffer, size_t* bytes_read) = 0;
  // The whole 2352-byte sector; on failure `sense` holds what the drive reported.
  virtual int ReadRaw(uint32_t lsn, uint8_t* buffer, Sense* sense) = 0;
  virtual int ReadPosition(QPosition* out) = 0;
  // Read speed in KB/s; 0 asks for the drive's fastest.
  virtual int SelectSpeed(uint32_t kb_per_second) = 0;
};

class Host
{
public:
  virtual ~Host() = default;
  // The device paths of the host's optical drives, in number order.
  virtual std::vector<std::string> ListDrives() = 0;
  // Whether the path names one of those drives (through links too).
  virtual bool IsDrive(const std::string& path) = 0;
  // Opens the device at `path` and checks that it is an optical drive; a drive without a disc
  // opens too.
  virtual std::shared_ptr<Device> Open(const std::string& path, Error* error) = 0;
};

// The Linux host unless a test has installed another.
Host& CurrentHost();
// Installs `host` (not owned); null restores the Linux host.
void SetHost(Host* host);

} // namespace cdrom
