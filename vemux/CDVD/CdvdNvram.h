// The drive controller's 1024-byte NVRAM with the console's configuration, kept in the "nvm" file
// beside the BIOS image, and the controller version kept in the "mec" file.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kCdvdNvramSize = 1024;
extern uint8_t cdvdNvram[kCdvdNvramSize];
extern uint32_t cdvdMechaconVersion;

// Byte offsets of the NVRAM's parts; the row depends on the BIOS version.
struct NvmLayout
{
  uint32_t firstBiosVersion;
  uint32_t config0;
  uint32_t config1;
  uint32_t config2;
  uint32_t consoleId;
  uint32_t ilinkId;
  uint32_t modelNumber;
  uint32_t regionParams;
  uint32_t mac;
};
const NvmLayout& cdvdNvmLayout();

// The file beside the BIOS image with `extension` ("nvm" or "mec") in place of the image's own;
// appended when the image's name has none, so that the image itself is never the file. Empty when
// the image's name has no base (no BIOS path, or a name such as ".rom"): no such file is used.
std::string cdvdNvmFilePath(const char* extension);

// At VM start: the image from its file (defaults when it is missing, short or lacks the language
// and region settings) and the controller version (the file recreated when missing).
void cdvdLoadNvram();
// At VM shutdown: writes the image back when it differs from the file.
void cdvdSaveNvram();

// The 16 bytes from one before the OSD settings block.
void cdvdReadOsdConfig(uint8_t out[16]);
// Byte access; the part outside the image is logged, not copied (a read zero-fills it).
void cdvdReadNvm(uint8_t* destination, int32_t offset, int32_t count);
void cdvdWriteNvm(const uint8_t* source, int32_t offset, int32_t count);
// The next block of the configuration area S command 0x40 opened: 0 done, 1 refused.
int32_t cdvdReadConfigBlock(uint8_t* result);
int32_t cdvdWriteConfigBlock(const uint8_t* params);
