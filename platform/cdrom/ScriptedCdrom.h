#pragma once

#include "platform/cdrom/CdromDevice.h"
#include "platform/cdrom/CueSheet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A drive for tests that answers from disc images: a CD from a cue sheet and its 2352-byte
// sector files, or a DVD from layer descriptors and a 2048-byte sector image. Tests take the disc
// out and put it back, make sectors unreadable and count the reads each sector saw; every call
// may come from any thread.
namespace cdrom {

class ScriptedDevice final : public Device
{
public:
  static std::shared_ptr<ScriptedDevice> FromCue(const std::string& cue_path, Error* error);
  // One descriptor per layer, as the drive answers for that layer number. Without an image every
  // read fails.
  static std::shared_ptr<ScriptedDevice> FromDvd(std::vector<DvdLayer> layers, const std::string& image_path,
                                                 Error* error);

  void SetMediaPresent(bool present);
  // Reads that touch any of these sectors fail with a medium error.
  void FailSectors(uint32_t first, uint32_t count);
  void ClearFailures();
  // Cooked and raw reads that delivered or tried the sector, since the last reset.
  uint32_t ReadsOf(uint32_t lsn) const;
  uint32_t TotalReads() const;
  void ResetReadCounts();
  uint32_t SelectedSpeed() const;

  int QueryMedia(MediaState* state) override;
  int ReadDvdLayer(uint8_t layer, DvdLayer* out) override;
  int ReadTocHeader(TocHeader* out) override;
  int ReadTocEntry(uint8_t track, TocEntry* out) override;
  int ReadCooked(uint32_t first, uint32_t count, uint8_t* buffer, size_t* bytes_read) override;
  int ReadRaw(uint32_t lsn, uint8_t* buffer, Sense* sense) override;
  int ReadPosition(QPosition* out) override;
  int SelectSpeed(uint32_t kb_per_second) override;

private:
  ScriptedDevice() = default;
  uint32_t SectorCount() const;
  bool Failing(uint32_t lsn) const;
  const CueSheet::Track* TrackOf(uint32_t lsn) const;
  bool ReadImage(const std::string& path, uint64_t offset, uint8_t* buffer, size_t size) const;
  int ReadCdSector(uint32_t lsn, uint8_t* raw);

  mutable std::mutex m_mutex;
  bool m_dvd = false;
  CueSheet m_cue;
  std::vector<DvdLayer> m_layers;
  std::string m_dvd_image;
  uint32_t m_dvd_sectors = 0;
  bool m_present = true;
  std::vector<std::pair<uint32_t, uint32_t>> m_failing;
  std::map<uint32_t, uint32_t> m_reads;
  uint32_t m_total_reads = 0;
  uint32_t m_last_sector = 0;
  uint32_t m_speed = 0;
};

// A host with the drives a test puts in.
class ScriptedHost final : public Host
{
public:
  void AddDrive(std::string path, std::shared_ptr<Device> device);

  std::vector<std::string> ListDrives() override;
  bool IsDrive(const std::string& path) override;
  std::shared_ptr<Device> Open(const std::string& path, Error* error) override;

private:
  std::vector<std::pair<std::string, std::shared_ptr<Device>>> m_drives;
};

} // namespace cdrom
