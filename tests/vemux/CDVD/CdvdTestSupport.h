#pragma once

#include "common/FileContents.h"
#include "vemux/ScratchFiles.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class MemorySettingsInterface;

// The disc images made by scripts/fixtures/make-cdvd-fixtures.sh at build time.
std::string CdvdFixture(const std::string& name);
// The bytes of a fixture file, read once.
const std::vector<uint8_t>& CdvdFixtureBytes(const std::string& name);
// Sector `lsn` of a 2048-byte-sector image.
const uint8_t* IsoSector(const std::vector<uint8_t>& iso, uint32_t lsn);

// The process's base settings layer, installed on first use.
MemorySettingsInterface& CdvdBaseSettings();

// A fresh folder under /tmp, removed with its contents at the end of the scope.
class CdvdScratch
{
public:
  std::string File(const std::string& name) const { return m_dir.File(name.c_str()); }
  const std::filesystem::path& path() const { return m_dir.path(); }
  // Writes `bytes` (or a copy of a fixture) into the folder and returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Copy(const std::string& fixture, const std::string& name) const;

private:
  ScratchDir m_dir;
};

// Whether `text` (a log, an error) holds `part`.
inline bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// The sector count dvd.iso's volume descriptor gives: where layer 0 of BigDvd's two-layer image
// ends.
uint32_t DvdVolumeSectors();
// A DVD-sized image without the disk cost: dvd.iso at the start of a sparse file of 500000
// sectors. With `layer1`, a copy of its volume descriptor where the first one says layer 0 ends.
std::string BigDvd(const CdvdScratch& scratch, bool layer1);

// Opens, under `name` in the folder, a copy of the image with `patch` written at `offset`. The
// open's error text; empty when the image opened.
std::string PatchedImageOpenError(const CdvdScratch& scratch, const std::string& name,
                                  const std::vector<uint8_t>& image, size_t offset, const std::vector<uint8_t>& patch);
