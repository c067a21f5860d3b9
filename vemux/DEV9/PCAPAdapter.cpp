#include "vemux/DEV9/PCAPAdapter.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PcapLibrary.h"

#include <algorithm>
#include <cstring>

namespace {

using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;

constexpr int32_t kJumboFrame = 1519;
constexpr int32_t kJumboAfterCut = 1515;

uint16_t EtherType(const NetPacket& packet)
{
  return static_cast<uint16_t>(packet.buffer[12] << 8 | packet.buffer[13]);
}

IPv4Address AddressAt(const NetPacket& packet, int offset)
{
  IPv4Address address;
  std::memcpy(address.bytes.data(), packet.buffer + offset, 4);
  return address;
}

void SetMacAt(NetPacket* packet, int offset, const MacAddress& mac)
{
  std::memcpy(packet->buffer + offset, mac.bytes.data(), 6);
}

// IPv4 frames long enough for the addresses, and ARP frames long enough for IPv4 over Ethernet.
bool IsIPv4(const NetPacket& packet)
{
  return packet.size >= 34 && EtherType(packet) == PacketReader::EthernetPacket::kTypeIPv4;
}
bool IsArp(const NetPacket& packet)
{
  return packet.size >= 42 && EtherType(packet) == PacketReader::EthernetPacket::kTypeARP;
}

// The CRC-32 register of IEEE 802.3 over the bytes, without the final inversion: a frame that
// ends in its own frame check sequence leaves the residue 0xDEBB20E3.
uint32_t CrcRegister(const uint8_t* data, size_t length)
{
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; i++)
  {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return crc;
}

} // namespace

PCAPAdapter::PCAPAdapter()
{
  const VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  if (!options.EthEnable || !LoadPcapLibrary())
    return;
  switched = options.EthApi == NetApi::PCAP_Switched;
  if (!Open())
    return;
  HostAdapter record;
  if (!GetWin32Adapter(options.EthDevice, &record))
  {
    LogError("DEV9: Failed to get adapter information");
    LogError("DEV9: Failed to get MAC address for adapter");
    CloseHandle();
    return;
  }
  const std::optional<MacAddress> mac = GetAdapterMAC(&record);
  if (!mac)
  {
    LogError("DEV9: Failed to get MAC address for adapter");
    CloseHandle();
    return;
  }
  hostMAC = *mac;
  MacAddress guest = ps2MAC;
  guest.bytes[4] = hostMAC.bytes[5];
  guest.bytes[5] = hostMAC.bytes[4];
  setMacAddress(&guest);

  if (switched)
  {
    char filter[128];
    std::snprintf(filter, sizeof(filter), "ether broadcast or ether dst %.2x:%.2x:%.2x:%.2x:%.2x:%.2x", guest.bytes[0],
                  guest.bytes[1], guest.bytes[2], guest.bytes[3], guest.bytes[4], guest.bytes[5]);
    bpf_program program;
    if (Pcap().compile(adhandle, &program, filter, 1, PCAP_NETMASK_UNKNOWN) == -1)
    {
      LogError("DEV9: Error calling pcap_compile: %s", Pcap().geterr(adhandle));
      CloseHandle();
      LogError("DEV9: Can't open Device '%s'", options.EthDevice.c_str());
      return;
    }
    const bool set = Pcap().setfilter(adhandle, &program) != -1;
    if (!set)
      LogError("DEV9: Error setting filter: %s", Pcap().geterr(adhandle));
    Pcap().freecode(&program);
    if (!set)
    {
      CloseHandle();
      LogError("DEV9: Can't open Device '%s'", options.EthDevice.c_str());
      return;
    }
  }
  InitInternalServer(&record);
}

bool PCAPAdapter::Open()
{
  const std::string& device = g_emulator_config.DEV9.EthDevice;
  char errorText[PCAP_ERRBUF_SIZE] = {};
  LogInfo("DEV9: Opening adapter '%s'...", device.c_str());
  adhandle = Pcap().open_live(device.c_str(), 65536, switched ? 1 : 0, 1, errorText);
  if (!adhandle)
  {
    LogError("DEV9: %s", errorText);
    LogError("DEV9: Unable to open the adapter. %s is not supported by pcap", device.c_str());
    LogError("DEV9: Can't open Device '%s'", device.c_str());
    return false;
  }
  if (Pcap().setnonblock(adhandle, 1, errorText) == -1)
  {
    LogError("DEV9: Error setting non-blocking: %s", Pcap().geterr(adhandle));
    LogError("DEV9: Continuing in blocking mode");
    blocking = true;
  }
  const int dlt = Pcap().datalink(adhandle);
  const char* dltName = Pcap().datalink_val_to_name(dlt);
  LogInfo("DEV9: Device uses DLT %d: %s", dlt, dltName ? dltName : "?");
  if (dlt != DLT_EN10MB)
  {
    LogError("ERROR: Unsupported DataLink Type (%d): %s", dlt, dltName ? dltName : "?");
    CloseHandle();
    LogError("DEV9: Unable to open the adapter. %s is not supported by pcap", device.c_str());
    LogError("DEV9: Can't open Device '%s'", device.c_str());
    return false;
  }
  LogInfo("DEV9: Adapter Ok.");
  return true;
}

void PCAPAdapter::CloseHandle()
{
  if (adhandle)
    Pcap().close(adhandle);
  adhandle = nullptr;
}

PCAPAdapter::~PCAPAdapter()
{
  CloseHandle();
}

bool PCAPAdapter::recv(NetPacket* packet)
{
  if (!blocking && NetAdapter::recv(packet))
    return true;
  pcap_pkthdr* header;
  const u_char* data;
  while (Pcap().next_ex(adhandle, &header, &data) > 0)
  {
    if (header->len >= static_cast<bpf_u_int32>(kJumboFrame) || header->caplen < 14)
    {
      if (header->len >= static_cast<bpf_u_int32>(kJumboFrame))
        LogError("DEV9: Dropped jumbo frame of size: %u", header->len);
      continue;
    }
    // A capture cut short by the snapshot length gives only what was captured.
    const int32_t length = static_cast<int32_t>(std::min(header->len, header->caplen));
    std::memcpy(packet->buffer, data, static_cast<size_t>(length));
    packet->size = length;
    if (!switched)
      RewriteForGuest(packet);
    if (!acceptFrame(packet, length))
      continue;
    CutTrailingBytes(packet);
    if (packet->size >= kJumboAfterCut)
    {
      LogError("DEV9: Dropped jumbo frame of size: %u", static_cast<unsigned>(packet->size));
      continue;
    }
    LogReceivedFrame(*packet);
    return true;
  }
  return false;
}

bool PCAPAdapter::send(NetPacket* packet)
{
  LogSentFrame(*packet);
  if (NetAdapter::send(packet))
    return true;
  if (!switched)
    RewriteForHost(packet);
  return Pcap().sendpacket(adhandle, packet->buffer, packet->size) == 0;
}

void PCAPAdapter::reloadSettings()
{
  HostAdapter record;
  const bool found = GetWin32Adapter(g_emulator_config.DEV9.EthDevice, &record);
  ReloadInternalServer(found ? &record : nullptr);
}

void PCAPAdapter::RewriteForHost(NetPacket* packet)
{
  if (packet->size < 14)
    return;
  if (IsIPv4(*packet))
  {
    bridgedGuestIP = AddressAt(*packet, 26);
  }
  else if (IsArp(*packet))
  {
    bridgedGuestIP = AddressAt(*packet, 28);
    SetMacAt(packet, 22, hostMAC);
  }
  SetMacAt(packet, 6, hostMAC);
}

void PCAPAdapter::RewriteForGuest(NetPacket* packet)
{
  const IPv4Address guestIP = bridgedGuestIP;
  if (IsIPv4(*packet) && AddressAt(*packet, 30) == guestIP)
  {
    SetMacAt(packet, 0, ps2MAC);
  }
  else if (IsArp(*packet) && AddressAt(*packet, 38) == guestIP)
  {
    SetMacAt(packet, 0, ps2MAC);
    SetMacAt(packet, 32, ps2MAC);
  }
}

void PCAPAdapter::CutTrailingBytes(NetPacket* packet) const
{
  if (PacketReader::EthernetPacketEditor(packet).GetSourceMac() == hostMAC)
    return;
  int32_t payload = -1;
  if (IsIPv4(*packet))
    payload = packet->buffer[16] << 8 | packet->buffer[17];
  else if (packet->size >= 20 && EtherType(*packet) == PacketReader::EthernetPacket::kTypeARP)
    payload = 8 + 2 * packet->buffer[18] + 2 * packet->buffer[19];
  if (payload >= 0)
  {
    packet->size = std::min(packet->size, PacketReader::EthernetPacket::kHeaderLength + std::max(payload, 46));
    return;
  }
  if (packet->size >= 18 && CrcRegister(packet->buffer, static_cast<size_t>(packet->size)) == 0xDEBB20E3)
    packet->size -= 4;
}

std::vector<NetAdapterEntry> PCAPAdapter::ListAdapters()
{
  std::vector<NetAdapterEntry> entries;
  pcap_if_t* devices = nullptr;
  char errorText[PCAP_ERRBUF_SIZE];
  if (!LoadPcapLibrary() || Pcap().findalldevs(&devices, errorText) == -1)
    return entries;
  for (pcap_if_t* d = devices; d; d = d->next)
  {
    // Capture devices that are no network interface (the "any" device, USB or D-Bus monitors)
    // cannot carry the guest's frames.
    HostAdapter record;
    if (!GetWin32Adapter(d->name, &record))
    {
      LogError("PCAP: Unexpected Device: %s", d->name);
      continue;
    }
    const std::string name =
      !record.friendlyName.empty() ? record.friendlyName : (d->description ? d->description : d->name);
    entries.push_back({NetApi::PCAP_Switched, name, d->name});
    entries.push_back({NetApi::PCAP_Bridged, name, d->name});
  }
  Pcap().freealldevs(devices);
  return entries;
}
