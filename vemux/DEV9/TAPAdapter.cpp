#include "vemux/DEV9/TAPAdapter.h"

#include "common/Logger.h"
#include "platform/netif/Tap.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/NetPacket.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kReadBufferSize = 65536;

} // namespace

bool GetWin32TAPAdapter(const std::string& name, HostAdapter* adapter)
{
  const std::string master = netif::masterInterface(name);
  if (master.empty())
    return GetWin32Adapter(name, adapter);
  LogInfo("DEV9: Current adapter is probably bridged");
  LogInfo("DEV9: Adapter Display name: %s", name.c_str());
  if (!GetWin32Adapter(master, adapter))
    return false;
  LogInfo("DEV9: %s is bridge", master.c_str());
  return true;
}

TAPAdapter::TAPAdapter()
{
  const VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  if (!options.EthEnable)
    return;
  std::string error;
  posix::UniqueFd tap = netif::openTap(options.EthDevice, &error);
  if (!tap.valid())
  {
    LogError("DEV9: Can't open TAP device '%s': %s", options.EthDevice.c_str(), error.c_str());
    return;
  }
  cancel = netif::makeWakeEvent();
  if (!cancel.valid())
  {
    LogError("DEV9: Can't make the TAP adapter's wake event: %s", std::strerror(errno));
    return;
  }
  if (!netif::interfaceUp(options.EthDevice))
    LogWarning("DEV9: TAP interface '%s' is down", options.EthDevice.c_str());
  readBuffer = std::make_unique<uint8_t[]>(kReadBufferSize);

  // The guest's MAC keeps the first four bytes and takes the TAP's last two, swapped.
  if (const auto hostMAC = netif::hardwareAddress(options.EthDevice))
  {
    MacAddress mac = ps2MAC;
    mac.bytes[4] = (*hostMAC)[5];
    mac.bytes[5] = (*hostMAC)[4];
    setMacAddress(&mac);
  }

  HostAdapter record;
  const bool found = GetWin32TAPAdapter(options.EthDevice, &record);
  if (!found)
    LogError("DEV9: Failed to get adapter information");
  htap = std::move(tap);
  InitInternalServer(found ? &record : nullptr);
}

TAPAdapter::~TAPAdapter() = default;

bool TAPAdapter::recv(NetPacket* packet)
{
  if (!netif::waitReadable(htap.get(), cancel.get()))
    return false;
  const long n = netif::readFrame(htap.get(), readBuffer.get(), kReadBufferSize);
  if (n <= 0)
    return false;
  if (n > NetPacket::kMaxSize)
  {
    LogError("DEV9: TAP: Dropped frame of %ld bytes, larger than %d", n, NetPacket::kMaxSize);
    return false;
  }
  std::memcpy(packet->buffer, readBuffer.get(), static_cast<size_t>(n));
  if (!acceptFrame(packet, static_cast<int32_t>(n)))
    return false;
  LogReceivedFrame(*packet);
  return true;
}

bool TAPAdapter::send(NetPacket* packet)
{
  LogSentFrame(*packet);
  if (NetAdapter::send(packet))
    return true;
  return netif::writeFrame(htap.get(), packet->buffer, static_cast<size_t>(packet->size));
}

void TAPAdapter::reloadSettings()
{
  HostAdapter record;
  const bool found = GetWin32TAPAdapter(g_emulator_config.DEV9.EthDevice, &record);
  ReloadInternalServer(found ? &record : nullptr);
}

void TAPAdapter::close()
{
  if (cancel.valid())
    netif::signalWakeEvent(cancel.get());
}

std::vector<NetAdapterEntry> TAPAdapter::ListAdapters()
{
  std::vector<NetAdapterEntry> entries;
  for (const std::string& name : netif::listTapInterfaces())
    entries.push_back({VemuxConfig::NetworkAdapterOptions::NetApi::TAP, name, name});
  return entries;
}
