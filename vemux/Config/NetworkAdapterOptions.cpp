#include "vemux/Config/Config.h"

#include "common/Logger.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/NumberedSections.h"

#include <fmt/format.h>

namespace {

constexpr const char* kEthSection = "DEV9/Eth";
constexpr const char* kHostsSection = "DEV9/Eth/Hosts";
constexpr const char* kHostSectionPrefix = "DEV9/Eth/Hosts/Host";

using IPv4Address = VemuxConfig::NetworkAdapterOptions::IPv4Address;

std::string FormatAddress(const IPv4Address& address)
{
  return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2], address[3]);
}

// Four decimal numbers of 0-255 separated by dots, each optionally after blanks and a plus sign;
// what follows the fourth number is not examined. A minus sign and numbers beyond a byte are
// refused rather than wrapped.
bool ParseAddress(std::string_view text, IPv4Address* address)
{
  IPv4Address parsed{};
  size_t pos = 0;
  for (size_t part = 0; part < parsed.size(); part++)
  {
    if (part > 0)
    {
      if (pos >= text.size() || text[pos] != '.')
        return false;
      pos++;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
      pos++;
    if (pos < text.size() && text[pos] == '+')
      pos++;
    const size_t digits_start = pos;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
      value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
      if (value > 255)
        return false;
      pos++;
    }
    if (pos == digits_start)
      return false;
    parsed[part] = static_cast<uint8_t>(value);
  }
  *address = parsed;
  return true;
}

// An address goes through its dotted text, which is returned: formatted before a write, parsed
// after a read. A missing key reads as 0.0.0.0, not as the address held before.
std::string SyncAddress(SettingsWrapper& wrap, const char* section, const char* key, IPv4Address& address)
{
  std::string text = wrap.IsWriting() ? FormatAddress(address) : std::string("0.0.0.0");
  wrap.SyncString(section, key, text, text);
  if (wrap.IsReading() && !ParseAddress(text, &address))
  {
    LogError("Invalid IP address in settings file");
    address = {};
  }
  return text;
}

} // namespace

const char* const VemuxConfig::NetworkAdapterOptions::NetApiNames[] = {
  "Unset", "PCAP Bridged", "PCAP Switched", "TAP", "Sockets", nullptr,
};

const char* const VemuxConfig::NetworkAdapterOptions::DnsModeNames[] = {"Manual", "Auto", "Internal", nullptr};

void VemuxConfig::NetworkAdapterOptions::SyncSettings(SettingsWrapper& wrap)
{
  SETTINGS_SYNC_BOOL(wrap, kEthSection, EthEnable);
  SyncEnumField(wrap, kEthSection, "EthApi", NetApiNames, EthApi);
  SETTINGS_SYNC_STRING(wrap, kEthSection, EthDevice);
  SETTINGS_SYNC_BOOL(wrap, kEthSection, EthLogDHCP);
  SETTINGS_SYNC_BOOL(wrap, kEthSection, EthLogDNS);
  SETTINGS_SYNC_BOOL(wrap, kEthSection, InterceptDHCP);

  SyncAddress(wrap, kEthSection, "PS2IP", PS2IP);
  SyncAddress(wrap, kEthSection, "Mask", Mask);
  SyncAddress(wrap, kEthSection, "Gateway", Gateway);
  SyncAddress(wrap, kEthSection, "DNS1", DNS1);
  SyncAddress(wrap, kEthSection, "DNS2", DNS2);

  SETTINGS_SYNC_BOOL(wrap, kEthSection, AutoMask);
  SETTINGS_SYNC_BOOL(wrap, kEthSection, AutoGateway);
  SyncEnumField(wrap, kEthSection, "ModeDNS1", DnsModeNames, ModeDNS1);
  SyncEnumField(wrap, kEthSection, "ModeDNS2", DnsModeNames, ModeDNS2);

  if (wrap.IsReading())
    EthHosts.clear();
  const size_t host_count = SyncNumberedSectionCount(wrap, kHostsSection, EthHosts.size(), kHostSectionPrefix,
                                                     {"Url", "Desc", "Address", "Enabled"});
  for (size_t i = 0; i < host_count; i++)
  {
    const std::string section = NumberedSection(kHostSectionPrefix, i);
    HostEntry entry = wrap.IsWriting() ? EthHosts[i] : HostEntry();
    wrap.SyncString(section.c_str(), "Url", entry.Url, entry.Url);
    wrap.SyncString(section.c_str(), "Desc", entry.Desc, entry.Desc);
    const std::string address_text = SyncAddress(wrap, section.c_str(), "Address", entry.Address);
    wrap.SyncBool(section.c_str(), "Enabled", entry.Enabled, entry.Enabled);
    if (!wrap.IsReading())
      continue;
    if (EthLogDNS && entry.Enabled)
    {
      LogInfo("DEV9: Host entry %i: url %s mapped to %s", static_cast<int>(i), entry.Url.c_str(),
              address_text.c_str());
    }
    EthHosts.push_back(std::move(entry));
  }

  SETTINGS_SYNC_BOOL(wrap, "DEV9/Hdd", HddEnable);
  SETTINGS_SYNC_STRING(wrap, "DEV9/Hdd", HddFile);
}
