// The IDENTIFY DEVICE data block, rebuilt from the image size and the current settings.
#include "vemux/DEV9/ATA/AtaDrive.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kChsSectorLimit = 16514064; // 16383 cylinders, 16 heads, 63 sectors
constexpr uint64_t kLba28Limit = 0x0FFFFFFF;
constexpr uint64_t kLba48Limit = 0xFFFFFFFFFFFF;

void SetWord(uint8_t* data, int word, uint16_t value)
{
  data[word * 2] = static_cast<uint8_t>(value);
  data[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

// ATA strings hold two characters a word, the first in the high byte, padded with spaces.
void SetString(uint8_t* data, int firstWord, int words, const char* text)
{
  const size_t length = std::strlen(text);
  for (int i = 0; i < words * 2; i++)
  {
    const char c = static_cast<size_t>(i) < length ? text[i] : ' ';
    data[firstWord * 2 + (i ^ 1)] = static_cast<uint8_t>(c);
  }
}

} // namespace

void AtaDrive::CreateHDDinfo(uint64_t sizeSectors)
{
  const uint64_t chsSectors = std::min(sizeSectors, kChsSectorLimit);
  const uint64_t capacity = std::min(sizeSectors, lba48Supported ? kLba48Limit : kLba28Limit);
  // A guest may have set zero heads or sectors through INITIALIZE DEVICE PARAMETERS.
  const uint64_t perCylinder = static_cast<uint64_t>(curHeads) * curSectors;
  curCylinders = static_cast<uint16_t>(perCylinder ? std::min<uint64_t>(chsSectors / perCylinder, 0xFFFF) : 0);
  LogVerbose("DEV9: ATA: HddSize : %i", static_cast<int>(sizeSectors / 2048));
  LogVerbose("DEV9: ATA: sizeSectors : %i", static_cast<int>(sizeSectors));

  uint8_t* d = identifyData;
  std::memset(d, 0, sizeof(identifyData));
  SetWord(d, 0, 0x0040);
  SetWord(d, 1, static_cast<uint16_t>(chsSectors / 1008));
  SetWord(d, 2, 0xC837);
  SetWord(d, 3, 16);
  SetWord(d, 4, 0x7E00);
  SetWord(d, 5, 0x0200);
  SetWord(d, 6, 63);
  SetString(d, 10, 10, "VEMUX-DEV9-ATA-HDD");
  SetString(d, 23, 4, "FIRM100");
  SetString(d, 27, 20, "VEMUX-DEV9-ATA-HDD");
  SetWord(d, 47, 0x8080);
  SetWord(d, 49, 0x0B00);
  SetWord(d, 50, 0x4000);
  SetWord(d, 51, static_cast<uint16_t>(pioMode < 3 ? 512 : pioMode * 256));
  SetWord(d, 53, 7);
  SetWord(d, 54, curCylinders);
  SetWord(d, 55, curHeads);
  SetWord(d, 56, curSectors);
  const uint32_t current = static_cast<uint32_t>(curCylinders) * curHeads * curSectors;
  SetWord(d, 57, static_cast<uint16_t>(current));
  SetWord(d, 58, static_cast<uint16_t>(current >> 16));
  SetWord(d, 59, static_cast<uint16_t>(0x100 + curMultipleSectorsSetting));
  const uint64_t lba28 = std::min(sizeSectors, kLba28Limit);
  SetWord(d, 60, static_cast<uint16_t>(lba28));
  SetWord(d, 61, static_cast<uint16_t>(lba28 >> 16));
  SetWord(d, 63, static_cast<uint16_t>(7 | (mdmaMode >= 0 ? 0x100 << mdmaMode : 0)));
  SetWord(d, 64, 3);
  for (int w = 65; w <= 68; w++)
    SetWord(d, w, 120);
  SetWord(d, 80, 0x0070);
  SetWord(d, 81, 0x0018);
  SetWord(d, 82, 0x4021);
  SetWord(d, 83, static_cast<uint16_t>(0x7000 | (lba48Supported ? 0x0400 : 0)));
  SetWord(d, 84, 0x4003);
  SetWord(d, 85, static_cast<uint16_t>(0x4000 | (smartEnabled ? 1 : 0) | (writeCacheEnabled ? 0x20 : 0)));
  SetWord(d, 86, static_cast<uint16_t>(0x3000 | (lba48Supported ? 0x0400 : 0)));
  SetWord(d, 87, 0x4003);
  SetWord(d, 88, static_cast<uint16_t>(0x7F | (udmaMode >= 0 ? 0x100 << udmaMode : 0)));
  SetWord(d, 93, (regSelect & 0x10) ? 0x4300 : 0x400B);
  if (lba48Supported)
    for (int i = 0; i < 4; i++)
      SetWord(d, 100 + i, static_cast<uint16_t>(capacity >> (16 * i)));
  SetWord(d, 106, 0x4000);
  CreateHDDinfoCsum();
}

void AtaDrive::CreateHDDinfoCsum()
{
  identifyData[510] = 0xA5;
  uint8_t sum = 0;
  for (int i = 0; i < 511; i++)
    sum = static_cast<uint8_t>(sum + identifyData[i]);
  identifyData[511] = static_cast<uint8_t>(-sum);
}
