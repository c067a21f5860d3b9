#pragma once

#include <cstdint>
#include <string>

class Error;
class ProgressCallback;

// Where the drive reads its disc from.
enum class CdvdSourceType : uint8_t
{
  Iso = 0,
  Disc = 1,
  NoDisc = 2,
};

// The disc type byte shared by the sources, the detection and the drive.
enum CdvdDiscType : int32_t
{
  CdvdDiscNone = 0x00,
  CdvdDiscCd = 0x02,
  CdvdDiscDvdSingle = 0x03,
  CdvdDiscDvdDual = 0x04,
  CdvdDiscPs1Cd = 0x10,
  CdvdDiscPs1CdAudio = 0x11,
  CdvdDiscPs2Cd = 0x12,
  CdvdDiscPs2CdAudio = 0x13,
  CdvdDiscPs2Dvd = 0x14,
  CdvdDiscAudioCd = 0xFD,
  CdvdDiscDvdVideo = 0xFE,
  CdvdDiscIllegal = 0xFF,
};

// What a sector read delivers of the 2352-byte raw sector.
enum CdvdSectorMode : int32_t
{
  CdvdSectorRaw = 0,    // 2352 bytes, the whole sector
  CdvdSector2340 = 1,   // from byte 12, the header on
  CdvdSector2328 = 2,   // from byte 24
  CdvdSectorUser = 3,   // the 2048 user bytes
};

struct CdvdTrackRange
{
  uint8_t first;
  uint8_t last;
};

// Track types: 0x01 audio, 0x41 data in sector mode 1, 0x61 data in sector mode 2. For track 0
// the start sector is the sector count of the whole disc.
struct CdvdTrackInfo
{
  uint32_t start_sector;
  uint8_t type;
};

// Control/ADR, track, index, relative M:S:F (BCD), zero, absolute M:S:F (BCD).
struct CdvdSubchannelQ
{
  uint8_t bytes[10];
};

// One disc source. Results are 0 for success and -1 for failure unless stated; a fetch may also
// return -2 for a sector that is not ready yet.
struct CdvdSourceApi
{
  void (*close)();
  bool (*open)(std::string path, Error* error);
  bool (*precache)(ProgressCallback* progress, Error* error);
  int32_t (*startRead)(uint32_t lsn, int32_t mode);
  int32_t (*fetchReadSector)(uint8_t* buffer);
  int32_t (*readSubchannelQ)(uint32_t lsn, CdvdSubchannelQ* q);
  int32_t (*queryTrackRange)(CdvdTrackRange* range);
  int32_t (*queryTrack)(uint8_t track, CdvdTrackInfo* info);
  // 2048 bytes for a DVD, 1024 for a CD.
  int32_t (*readToc)(uint8_t* buffer);
  int32_t (*queryDiscType)();
  // 0 closed, 1 open.
  int32_t (*queryTrayState)();
  int32_t (*openTray)();
  int32_t (*closeTray)();
  void (*setNewDiscHandler)(void (*handler)());
  int32_t (*readSectorNow)(uint8_t* buffer, uint32_t lsn, int32_t mode);
  int32_t (*queryLayers)(int32_t* dual_type, uint32_t* layer1_start);
};
