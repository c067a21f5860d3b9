// dev9-host-adapters: prints the host adapter records as JSON, one object per adapter, and the
// name of the adapter the automatic choice takes (null when none qualifies):
// {"adapters": [{"name", "index", "up", "loopback", "mac", "ipv4": [[address, netmask]],
//   "gateways", "dns"}], "auto": name}
#include "vemux/DEV9/HostAdapters.h"

#include <cstdio>
#include <string>

namespace {

std::string Quoted(const std::string& text)
{
  return "\"" + text + "\"";
}

std::string AddressList(const std::vector<IPv4Address>& addresses)
{
  std::string out = "[";
  for (size_t i = 0; i < addresses.size(); i++)
    out += (i ? ", " : "") + Quoted(addresses[i].ToString());
  return out + "]";
}

std::string Mac(const std::vector<uint8_t>& bytes)
{
  std::string out;
  for (size_t i = 0; i < bytes.size(); i++)
  {
    char part[4];
    std::snprintf(part, sizeof(part), "%s%02x", i ? ":" : "", bytes[i]);
    out += part;
  }
  return out;
}

} // namespace

int main()
{
  std::printf("{\"adapters\": [");
  const std::vector<HostAdapter> adapters = GetAllWin32Adapters(false);
  for (size_t i = 0; i < adapters.size(); i++)
  {
    const HostAdapter& a = adapters[i];
    std::string ipv4 = "[";
    for (size_t j = 0; j < a.unicast.size(); j++)
      ipv4 += (j ? ", [" : "[") + Quoted(a.unicast[j].address.ToString()) + ", " + Quoted(a.unicast[j].netmask.ToString()) + "]";
    ipv4 += "]";
    std::printf("%s\n  {\"name\": %s, \"index\": %u, \"up\": %s, \"loopback\": %s, \"mac\": %s, \"ipv4\": %s, "
                "\"gateways\": %s, \"dns\": %s}",
                i ? "," : "", Quoted(a.name).c_str(), a.index, a.up ? "true" : "false", a.loopback ? "true" : "false",
                Quoted(Mac(a.hardwareAddress)).c_str(), ipv4.c_str(), AddressList(GetGateways(&a)).c_str(),
                AddressList(GetDnsServers(&a)).c_str());
  }
  HostAdapter chosen;
  const bool found = GetWin32AdapterAuto(&chosen);
  std::printf("],\n \"auto\": %s}\n", found ? Quoted(chosen.name).c_str() : "null");
  return 0;
}
