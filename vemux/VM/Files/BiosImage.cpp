#include "vemux/VM/Files/BiosImage.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>

uint32_t biosVersion = 0;
uint32_t biosChecksum = 0;
uint32_t biosRegion = 0;
std::string biosDescription;
std::string biosZone;
std::string biosExtInfo;
std::string biosPath;
std::vector<uint8_t> biosRom;

namespace {

constexpr uint32_t kRomSize = 0x400000;
constexpr int64_t kLargestImage = 0x800000;
constexpr int64_t kSmallImage = 0x25A000;
// The ROM areas of the EE memory block, and where the IOP module file goes in the first.
constexpr uint32_t kEeRomOffset = 0x8004000;
constexpr uint32_t kEeRom1Offset = 0x8404000;
constexpr uint32_t kEeRom2Offset = 0x8804000;
constexpr uint32_t kIrxOffset = 0x3C0000;
constexpr uint32_t kIrxSize = 0x40000;
constexpr size_t kShortestIrxPath = 4;

// Reads min(file size, `limit`) bytes from the start of the file into `dest`.
bool ReadStart(std::FILE* file, int64_t size, uint8_t* dest, uint32_t limit)
{
  const size_t length = static_cast<size_t>(std::min<int64_t>(size, limit));
  return FileSystem::SeekFile64(file, 0, SEEK_SET) == 0 && std::fread(dest, 1, length, file) == length;
}

} // namespace

std::string FindBiosImage()
{
  LogInfo("Searching for a BIOS image in '%s'...", EmuFolders::Bios.c_str());
  std::vector<FileSystem::FoundEntry> entries;
  if (!FileSystem::FindEntries(EmuFolders::Bios.c_str(), "*", FileSystem::FindFiles, &entries))
    return {};
  for (const FileSystem::FoundEntry& entry : entries)
  {
    if (entry.size < kRomSize || entry.size > kLargestImage)
      continue;
    uint32_t version, region;
    std::string description, zone;
    if (IsBiosImagePath(entry.name.c_str(), &version, &description, &region, &zone))
    {
      LogInfo("Using BIOS '%s' (%s %s)", entry.name.c_str(), description.c_str(), zone.c_str());
      return entry.name;
    }
  }
  LogError("Unable to auto locate a BIOS image");
  return {};
}

bool LoadBiosImage()
{
  std::string path = g_emulator_config.FullBiosPath();
  if (path.empty() || !FileSystem::IsRegularFile(path.c_str()))
  {
    if (!path.empty())
      LogWarning("Configured BIOS '%s' does not exist, trying to find an alternative.",
                 g_emulator_config.BiosFile.c_str());
    path = FindBiosImage();
    if (path.empty())
      return false;
  }

  const FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", nullptr);
  if (!file)
    return false;
  const int64_t size = FileSystem::SizeOfOpenFile(file.get());
  if (size < 1)
    return false;

  // Not being an image does not stop the load; the version and description stay those of the
  // previous image then.
  IsBiosImageFile(file.get(), &biosVersion, &biosDescription, &biosRegion, &biosZone, &biosExtInfo);

  // All zeros first, so that a short image is padded with zeros rather than with what a previous
  // image left there.
  biosRom.assign(kRomSize, 0);
  if (!ReadStart(file.get(), size, biosRom.data(), kRomSize))
    return false;

  biosIsSmallImage = size < kSmallImage;
  uint32_t checksum = 0;
  for (size_t i = 0; i < kRomSize; i += 4)
  {
    uint32_t word;
    std::memcpy(&word, &biosRom[i], sizeof(word));
    checksum ^= word;
  }
  biosChecksum = checksum;
  biosPath = path;

  LoadBiosModuleFile("rom1", kRomSize);
  LoadBiosModuleFile("rom2", 2 * kRomSize);
  return true;
}

void LoadBiosModuleFile(const char* name, uint32_t offset)
{
  std::string path = fmt::format("{}.{}", biosPath, name);
  if (FileSystem::SizeOfPath(path.c_str()) < 1)
  {
    path = Path::SwapExtension(biosPath, name);
    if (FileSystem::SizeOfPath(path.c_str()) < 1)
    {
      LogInfoColoured(7, "BIOS %s module not found, skipping...", name);
      return;
    }
  }

  biosRom.resize(size_t{offset} + kRomSize);
  const FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", nullptr);
  const int64_t size = file ? FileSystem::SizeOfOpenFile(file.get()) : -1;
  if (size < 0 || !ReadStart(file.get(), size, &biosRom[offset], kRomSize))
    LogWarning("BIOS Warning: %s could not be read (permission denied?)", name);
}

void LoadIrxModuleFile()
{
  const uint32_t areas[] = {kEeRomOffset, kEeRom1Offset, kEeRom2Offset};
  for (size_t i = 0; i < std::size(areas) && biosRom.size() >= (i + 1) * kRomSize; i++)
    std::memcpy(eeMemBase + areas[i], &biosRom[i * kRomSize], kRomSize);

  const std::string& irx_path = g_emulator_config.CurrentIrxPath;
  if (irx_path.size() >= kShortestIrxPath)
  {
    const FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(irx_path.c_str(), "rb", nullptr);
    const int64_t size = file ? FileSystem::SizeOfOpenFile(file.get()) : -1;
    if (size < 0 || !ReadStart(file.get(), size, eeMemBase + kEeRomOffset + kIrxOffset, kIrxSize))
      LogWarning("IRX Warning: %s could not be read", irx_path.c_str());
  }

  // The debugger looks for the BIOS thread list again.
  eeThreadListAddress = 0;
}
