// The console's BIOS ROM image: recognising an image by its ROM directory and version record,
// finding one when the configured file is missing, loading it with its "rom1" and "rom2"
// companions, copying them into the EE's ROM areas, and the on-screen-display configuration
// packed from the NVM.
#pragma once

// biosIsSmallImage, osdConfigParam and osdConfigParam2 live with the BIOS calls that report them.
#include "vemux/EE/EeBiosCalls.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The loaded image: (major << 8) | minor of its version record, the XOR of the first 4 MiB as
// 32-bit words, the region code and name, the one-line description, up to 15 characters of
// extended information and the file.
extern uint32_t biosVersion;
extern uint32_t biosChecksum;
extern uint32_t biosRegion;
extern std::string biosDescription;
extern std::string biosZone;
extern std::string biosExtInfo;
extern std::string biosPath;
// 4 MiB of the main image, then 4 MiB each for "rom1" and "rom2" when present.
extern std::vector<uint8_t> biosRom;

// The OSD configuration words (osdConfigParam, osdConfigParam2) are packed from the NVM at most
// once per EE reset (osdConfigFromNvmRead); this is the time-zone byte packed with them.
extern uint8_t osdTimeZoneLocation;

// Reads from the file's current position. On success fills every output.
bool IsBiosImageFile(std::FILE* file, uint32_t* version, std::string* description, uint32_t* region,
                     std::string* zone, std::string* ext_info);
bool IsBiosImagePath(const char* path, uint32_t* version, std::string* description, uint32_t* region,
                     std::string* zone);

// The first file of 4 to 8 MiB in the BIOS folder that is an image; empty when none.
std::string FindBiosImage();
// The configured image, or the one found when it is missing.
bool LoadBiosImage();
// "<image>.<name>", else the image's name with the extension `name`, into biosRom at `offset`.
void LoadBiosModuleFile(const char* name, uint32_t offset);
// Copies biosRom into the ROM areas of the EE memory block and the configured IOP module file
// into the ROM's last 256 KiB. Called at every EE memory reset.
void LoadIrxModuleFile();
void ReadOsdSettingsFromNvm();

// What the OSD configuration needs of the CDVD drive: the 16 OSD bytes of the NVM image. The drive
// emulation is built after this layer; the default answers with zeros. Tests install their own.
class BiosNvmLinks
{
public:
  virtual ~BiosNvmLinks();
  virtual void ReadOsdConfig(uint8_t config[16]);
};

namespace Bios {

// Null restores the default links.
void SetNvmLinks(BiosNvmLinks* links);
BiosNvmLinks& NvmLinks();

} // namespace Bios
