#include "vemux/DEV9/Eeprom.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/DEV9/Dev9State.h"

#include <cstring>

namespace {

constexpr const char* kEepromFile = "eeprom.dat";
constexpr size_t kEepromBytes = kEepromWords * 2;

// MAC 76:6D:61:63:30:31, its checksum 0x0207, and the bytes 0x10 at 18, 33 and 48.
uint16_t s_builtInImage[kEepromWords] = {
  0x6D76, 0x6361, 0x3130, 0x0207, 0, 0, 0, 0, 0, 0x0010, 0, 0, 0, 0, 0, 0, // words 0-15
  0x1000, 0, 0, 0, 0, 0, 0, 0, 0x0010,                                     // words 16-24
};
uint16_t s_paddedCopy[kEepromWords];
FileSystem::WritableMappedView s_mapping{nullptr, 0};

} // namespace

void EepromOpenImage()
{
  FileSystem::UnmapWritableFileView(s_mapping);
  s_mapping = FileSystem::MapFileReadWrite(kEepromFile);
  if (!s_mapping.base)
  {
    dev9.eeprom = s_builtInImage;
    return;
  }
  if (s_mapping.size >= kEepromBytes)
  {
    dev9.eeprom = static_cast<uint16_t*>(s_mapping.base);
    return;
  }
  // Words past the end of a short file would lie outside the mapping.
  LogError("DEV9: %s holds only %u bytes; using a padded copy, the file stays unchanged", kEepromFile,
           static_cast<unsigned>(s_mapping.size));
  std::memset(s_paddedCopy, 0, sizeof(s_paddedCopy));
  std::memcpy(s_paddedCopy, s_mapping.base, static_cast<size_t>(s_mapping.size));
  FileSystem::UnmapWritableFileView(s_mapping);
  s_mapping = {nullptr, 0};
  dev9.eeprom = s_paddedCopy;
}
