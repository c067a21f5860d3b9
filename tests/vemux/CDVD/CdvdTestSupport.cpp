#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/Config/HostSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

std::string CdvdFixture(const std::string& name)
{
  return std::string(CDVD_FIXTURES_DIR) + "/" + name;
}

const std::vector<uint8_t>& CdvdFixtureBytes(const std::string& name)
{
  static std::mutex mutex;
  static std::map<std::string, std::vector<uint8_t>> loaded;
  std::lock_guard lock(mutex);
  auto found = loaded.find(name);
  if (found == loaded.end())
    found = loaded.emplace(name, ReadFileBytes(CdvdFixture(name))).first;
  return found->second;
}

const uint8_t* IsoSector(const std::vector<uint8_t>& iso, uint32_t lsn)
{
  return iso.data() + size_t(lsn) * 2048;
}

MemorySettingsInterface& CdvdBaseSettings()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    return true;
  }();
  (void)installed;
  return base;
}

std::string CdvdScratch::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
  const std::string path = File(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string CdvdScratch::Copy(const std::string& fixture, const std::string& name) const
{
  return Write(name, CdvdFixtureBytes(fixture));
}

std::string PatchedImageOpenError(const CdvdScratch& scratch, const std::string& name,
                                  const std::vector<uint8_t>& image, size_t offset, const std::vector<uint8_t>& patch)
{
  std::vector<uint8_t> bytes = image;
  std::memcpy(bytes.data() + offset, patch.data(), patch.size());
  IsoImageFile opened;
  Error error;
  return opened.Open(scratch.Write(name, bytes), &error) ? std::string() : error.description;
}

uint32_t DvdVolumeSectors()
{
  uint32_t sectors;
  std::memcpy(&sectors, CdvdFixtureBytes("dvd.iso").data() + 16 * 2048 + 80, 4);
  return sectors;
}

std::string BigDvd(const CdvdScratch& scratch, bool layer1)
{
  std::vector<uint8_t> image = CdvdFixtureBytes("dvd.iso");
  const uint32_t layer0 = DvdVolumeSectors();
  if (layer1)
  {
    image.resize(size_t(layer0 + 1) * 2048, 0);
    std::memcpy(image.data() + size_t(layer0) * 2048, image.data() + 16 * 2048, 2048);
  }
  const std::string path = scratch.Write(layer1 ? "dual.iso" : "single.iso", image);
  std::filesystem::resize_file(path, uint64_t(500000) * 2048);
  return path;
}
