#include "vemux/CDVD/CdvdNvram.h"

#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Host/HostServices.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

uint8_t cdvdNvram[kCdvdNvramSize];
uint32_t cdvdMechaconVersion = 0;

namespace {

constexpr NvmLayout kLayouts[2] = {
  {0x000, 0x280, 0x300, 0x200, 0x1C8, 0x1C0, 0x1A0, 0x180, 0x198},
  {0x146, 0x270, 0x2B0, 0x200, 0x1F0, 0x1E0, 0x1B0, 0x180, 0x198},
};

constexpr uint32_t kDefaultMechaconVersion = 0x00020603;
constexpr uint8_t kDefaultIlinkId[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};
constexpr uint32_t kRegionParamsSize = 12;
constexpr uint32_t kIlinkExtraOffset = 0x1E8;

constexpr const char* kRegionParams[13] = {"JJjpnJJ", "AAengAU", "EEengEE", "EEengEO", "HHengJA", "ERengER", "CCschJC",
                                            "AAspaAM", "",        "",        "",        "HKkorJA", "HHtchJA"};
constexpr uint8_t kOsdJapan[16] = {0x20, 0x20, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30};
constexpr uint8_t kOsdEnglish[16] = {0x30, 0x21, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41};
constexpr uint8_t kOsdChinese[16] = {0x30, 0x2B, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B};
constexpr uint8_t kOsdNone[16] = {};

const uint8_t* OsdDefaults(uint32_t region)
{
  if (region == 0)
    return kOsdJapan;
  if (region == 6)
    return kOsdChinese;
  if (region >= 8)
    return kOsdNone;
  return kOsdEnglish;
}

// Version 0x200 to 0x2FF, except 0x20A, keeps the region parameters in the NVRAM.
bool KeepsRegionParams(uint32_t version)
{
  return version >= 0x200 && version <= 0x2FF && version != 0x20A;
}

std::string FileName(const std::string& path)
{
  return std::string(Path::FileNamePart(path));
}

void FillDefaults()
{
  CdvdLinks& links = Cdvd::Links();
  const uint32_t version = links.BiosVersion();
  const uint32_t region = links.BiosRegion();
  const NvmLayout& layout = cdvdNvmLayout();
  std::memset(cdvdNvram, 0, sizeof(cdvdNvram));
  constexpr uint8_t kIlinkExtra[2] = {0x00, 0x18};
  if (KeepsRegionParams(version))
  {
    if (region < std::size(kRegionParams))
      std::strncpy(reinterpret_cast<char*>(cdvdNvram + layout.regionParams), kRegionParams[region], kRegionParamsSize);
    std::memcpy(cdvdNvram + 0x1E0, kDefaultIlinkId, sizeof(kDefaultIlinkId));
    std::memcpy(cdvdNvram + kIlinkExtraOffset, kIlinkExtra, sizeof(kIlinkExtra));
  }
  else
  {
    std::memcpy(cdvdNvram + layout.ilinkId, kDefaultIlinkId, sizeof(kDefaultIlinkId));
    if (version >= 0x146)
      std::memcpy(cdvdNvram + kIlinkExtraOffset, kIlinkExtra, sizeof(kIlinkExtra));
  }
  std::memcpy(cdvdNvram + layout.config1 + 16, OsdDefaults(region), 16);
}

bool LanguageOrRegionMissing()
{
  const NvmLayout& layout = cdvdNvmLayout();
  const uint8_t* osd = cdvdNvram + layout.config1 + 16;
  if (std::all_of(osd, osd + 16, [](uint8_t b) { return b == 0; }))
    return true;
  const uint8_t* params = cdvdNvram + layout.regionParams;
  return KeepsRegionParams(Cdvd::Links().BiosVersion()) &&
         std::all_of(params, params + kRegionParamsSize, [](uint8_t b) { return b == 0; });
}

// Reads exactly `size` bytes; a short file is a failure with its own message.
bool ReadWhole(const std::string& path, void* buffer, size_t size, Error* error)
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "rb", error);
  if (!file)
    return false;
  if (std::fread(buffer, 1, size, file.get()) != size)
  {
    Error::ReportText(error, "The file is shorter than " + std::to_string(size) + " bytes.");
    return false;
  }
  return true;
}

void LoadMechaconVersion()
{
  const std::string path = cdvdNvmFilePath("mec");
  if (path.empty())
  {
    cdvdMechaconVersion = kDefaultMechaconVersion;
    return;
  }
  Error error;
  uint8_t bytes[4];
  if (ReadWhole(path, bytes, sizeof(bytes), &error))
  {
    cdvdMechaconVersion = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  }
  else
  {
    cdvdMechaconVersion = kDefaultMechaconVersion;
    Logger::FormatAndWrite(1, 12, "Failed to open or read MEC file at {}: {}, creating default.", FileName(path),
                           error.description);
    const uint8_t out[4] = {0x03, 0x06, 0x02, 0x00};
    FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "wb", nullptr);
    if (!file || std::fwrite(out, 1, sizeof(out), file.get()) != sizeof(out))
      Host::ReportErrorAsync("Error", "Failed to write MEC file. Check your BIOS setup/permission settings.");
  }
  Logger::FormatAndWrite(4, 17, "Mechacon version: 0x{:08X}", cdvdMechaconVersion);
}

// The area's offset and its block count; area values above 2 use area 1's offset and no limit.
void ConfigArea(uint32_t* offset, uint32_t* blocks)
{
  const NvmLayout& layout = cdvdNvmLayout();
  switch (cdvdState.cfgArea)
  {
    case 0: *offset = layout.config0; *blocks = 4; break;
    case 1: *offset = layout.config1; *blocks = 2; break;
    case 2: *offset = layout.config2; *blocks = 7; break;
    default: *offset = layout.config1; *blocks = 0x100; break;
  }
}

} // namespace

const NvmLayout& cdvdNvmLayout()
{
  return Cdvd::Links().BiosVersion() >= kLayouts[1].firstBiosVersion ? kLayouts[1] : kLayouts[0];
}

std::string cdvdNvmFilePath(const char* extension)
{
  const std::string bios = Cdvd::Links().BiosPath();
  if (Path::StemPart(bios).empty())
    return {};
  if (Path::StemPart(bios) == Path::FileNamePart(bios))
    return bios + "." + extension;
  return Path::SwapExtension(bios, extension);
}

void cdvdLoadNvram()
{
  const std::string path = cdvdNvmFilePath("nvm");
  Error error;
  if (path.empty())
  {
    Logger::FormatAndWrite(1, 12, "No NVRAM file for the BIOS path '{}', using defaults.", Cdvd::Links().BiosPath());
    FillDefaults();
  }
  else if (ReadWhole(path, cdvdNvram, sizeof(cdvdNvram), &error))
  {
    if (LanguageOrRegionMissing())
    {
      Logger::FormatAndWrite(1, 12, "Language or Region Parameters missing, filling in defaults");
      FillDefaults();
    }
  }
  else
  {
    Logger::FormatAndWrite(1, 12, "Failed to open or read NVRAM at {}: {}", FileName(path), error.description);
    FillDefaults();
  }
  LoadMechaconVersion();
}

void cdvdSaveNvram()
{
  const std::string path = cdvdNvmFilePath("nvm");
  if (path.empty())
  {
    Logger::FormatAndWrite(1, 12, "No NVRAM file for the BIOS path '{}', not saving.", Cdvd::Links().BiosPath());
    return;
  }
  Error error;
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path.c_str(), "r+b", nullptr);
  if (!file)
    file = FileSystem::OpenOwnedStdioFile(path.c_str(), "w+b", &error);
  if (!file)
  {
    Logger::FormatAndWrite(1, 12, "Failed to open NVRAM at {} for updating: {}", FileName(path), error.description);
    return;
  }
  uint8_t stored[kCdvdNvramSize];
  if (std::fread(stored, 1, sizeof(stored), file.get()) == sizeof(stored) &&
      std::memcmp(stored, cdvdNvram, sizeof(stored)) == 0)
  {
    Logger::FormatAndWrite(4, 17, "NVRAM has not changed, not writing to disk.");
    return;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fwrite(cdvdNvram, 1, sizeof(cdvdNvram), file.get()) != sizeof(cdvdNvram) ||
      std::fflush(file.get()) != 0)
  {
    Logger::FormatAndWrite(1, 12, "Failed to save NVRAM to {}: {}", FileName(path), Error::FromErrno(errno).description);
    return;
  }
  Logger::FormatAndWrite(3, 10, "NVRAM saved to {}.", FileName(path));
}

void cdvdReadOsdConfig(uint8_t out[16])
{
  cdvdReadNvm(out, static_cast<int32_t>(cdvdNvmLayout().config1 + 15), 16);
}

void cdvdReadNvm(uint8_t* destination, int32_t offset, int32_t count)
{
  if (offset < 0 || count < 0 || offset + count > kCdvdNvramSize)
  {
    Logger::FormatAndWrite(2, 16, "CDVD: Out of bounds NVRAM read: offset={}, bytes={}", offset, count);
    const int32_t inside = offset < 0 ? 0 : std::clamp(kCdvdNvramSize - offset, 0, std::max(count, 0));
    if (inside > 0)
      std::memcpy(destination, cdvdNvram + offset, static_cast<size_t>(inside));
    if (count > inside)
      std::memset(destination + inside, 0, static_cast<size_t>(count - inside));
    return;
  }
  std::memcpy(destination, cdvdNvram + offset, static_cast<size_t>(count));
}

void cdvdWriteNvm(const uint8_t* source, int32_t offset, int32_t count)
{
  if (offset < 0 || count < 0 || offset + count > kCdvdNvramSize)
  {
    Logger::FormatAndWrite(2, 16, "CDVD: Out of bounds NVRAM write: offset={}, bytes={}", offset, count);
    const int32_t inside = offset < 0 ? 0 : std::clamp(kCdvdNvramSize - offset, 0, std::max(count, 0));
    if (inside > 0)
      std::memcpy(cdvdNvram + offset, source, static_cast<size_t>(inside));
    return;
  }
  std::memcpy(cdvdNvram + offset, source, static_cast<size_t>(count));
}

int32_t cdvdReadConfigBlock(uint8_t* result)
{
  if (cdvdState.cfgWriteMode != 0)
  {
    std::memset(result, 0, 16);
    result[0] = 0x80;
    return 1;
  }
  if (cdvdState.cfgBlockIndex >= cdvdState.cfgBlockCount)
    return 1;
  uint32_t offset = 0, blocks = 0;
  ConfigArea(&offset, &blocks);
  if (cdvdState.cfgBlockIndex >= blocks)
  {
    std::memset(result, 0, 16);
    return 0;
  }
  const uint32_t block = cdvdState.cfgBlockIndex++;
  cdvdReadNvm(result, static_cast<int32_t>(offset + block * 16), 16);
  CdvdLinks& links = Cdvd::Links();
  if (cdvdState.cfgArea == 1 && block == 1 && (links.BiosIsSmallImage() || links.FastBootRequested()))
    result[2] |= 0x80;
  return 0;
}

int32_t cdvdWriteConfigBlock(const uint8_t* params)
{
  if (cdvdState.cfgWriteMode != 1 || cdvdState.cfgBlockIndex >= cdvdState.cfgBlockCount)
    return 1;
  uint32_t offset = 0, blocks = 0;
  ConfigArea(&offset, &blocks);
  if (cdvdState.cfgBlockIndex >= blocks)
    return 0;
  cdvdWriteNvm(params, static_cast<int32_t>(offset + cdvdState.cfgBlockIndex * 16u), 16);
  cdvdState.cfgBlockIndex++;
  return 0;
}
