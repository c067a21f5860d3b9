#include "vemux/VM/Files/BiosImage.h"

#include "vemux/EE/EeRegisters.h"

#include <algorithm>

uint8_t osdTimeZoneLocation = 0;

namespace {

BiosNvmLinks s_default_nvm_links;
BiosNvmLinks* s_nvm_links = &s_default_nvm_links;

} // namespace

BiosNvmLinks::~BiosNvmLinks() = default;

void BiosNvmLinks::ReadOsdConfig(uint8_t config[16])
{
  std::fill(config, config + 16, uint8_t{0});
}

namespace Bios {

void SetNvmLinks(BiosNvmLinks* links)
{
  s_nvm_links = links ? links : &s_default_nvm_links;
}

BiosNvmLinks& NvmLinks()
{
  return *s_nvm_links;
}

} // namespace Bios

void ReadOsdSettingsFromNvm()
{
  if (osdConfigFromNvmRead)
    return;
  osdConfigFromNvmRead = true;

  uint8_t c[16];
  Bios::NvmLinks().ReadOsdConfig(c);

  // Bits 21-31 together are the signed time-zone offset in minutes.
  osdConfigParam = (c[1] & 0x1Fu) | (uint32_t{c[0]} << 5) | (((c[2] >> 5) & 7u) << 13) | ((c[2] & 0x1Fu) << 16) |
                   (uint32_t{c[4]} << 21) | ((c[3] & 7u) << 29);
  osdTimeZoneLocation = static_cast<uint8_t>((osdTimeZoneLocation & 0x80) | (c[6] & 0x7F));

  // Byte 1: daylight saving (bit 4) and the 12-hour clock (bit 5), then the date format in bits
  // 6-7: 2 day first, 1 month first, 0 year first.
  const uint8_t date_format = (c[3] & 0x40) ? 2 : (c[3] & 0x20) ? 1 : 0;
  osdConfigParam2[1] = static_cast<uint8_t>((((c[3] >> 3) & 3) << 4) | (date_format << 6));
  osdConfigParam2[2] = 2;
  osdConfigParam2[3] = c[2] & 0x1F;
}
