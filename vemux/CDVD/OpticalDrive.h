#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Error;
struct CdvdSubchannelQ;

namespace cdrom {
class Device;
}

// One track of a CD's table of contents: the control nibble in the high half of `control`,
// ADR in the low half.
struct OpticalDriveTocEntry
{
  uint32_t start_sector;
  uint8_t track;
  uint8_t control;
};

// The device paths of the host's optical drives.
std::vector<std::string> listOpticalDrives();
// Keeps a path that names an optical drive, else takes the first drive of the host; empty when
// the host has none.
void resolveOpticalDevicePath(std::string& path);

// One host optical drive: its disc's layout (DVD layers or CD tracks) and its sectors. Reads may
// come from several threads at once; Connect runs while none is in flight.
class OpticalDrive
{
public:
  explicit OpticalDrive(std::string device_path);
  ~OpticalDrive();
  OpticalDrive(const OpticalDrive&) = delete;
  OpticalDrive& operator=(const OpticalDrive&) = delete;

  // (Re)opens the device and reads the disc's layout and sets the spindle speed.
  bool Connect(Error* error);

  // -1 CD, 0 single-layer DVD, 1 dual-layer DVD with parallel track paths, 2 with opposite ones.
  int32_t LayerMode() const;
  // 0 while no disc is known.
  uint32_t TotalSectors() const;
  // Last sector of layer 0 of a dual-layer DVD, counted from the disc's first data sector.
  uint32_t LayerZeroLast() const;
  std::vector<OpticalDriveTocEntry> TocEntries() const;

  bool ReadCookedSectors(uint32_t first, uint32_t count, void* buffer);
  bool ReadRawSectors(uint32_t first, uint32_t count, void* buffer);
  // Control nibble (high half of byte 0), track and index of the drive's current position.
  bool ReadPositionQ(CdvdSubchannelQ* q);
  // Whether a disc is in; a disc found after one was lost has its layout read again.
  bool CheckMediaPresent();

private:
  bool ReadLayout();
  bool QueryDvdLayers();
  bool QueryCdToc();
  void ClearLayout();
  void SetSpindleSpeed();

  const std::string m_device_path;
  std::shared_ptr<cdrom::Device> m_device;
  // Guards the layout, which the media check rewrites while other threads read it.
  mutable std::mutex m_layout_mutex;
  int32_t m_layer_mode = 0;
  uint32_t m_sector_count = 0;
  uint32_t m_layer_zero_last = 0;
  std::vector<OpticalDriveTocEntry> m_toc;
};
