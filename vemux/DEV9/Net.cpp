// The active adapter's life: building it from the settings, the receive thread that feeds the
// SMAP, stopping and reconfiguring.
#include "vemux/DEV9/Net.h"

#include "common/Logger.h"
#include "common/Threading.h"
#include "platform/posix/ThreadPriority.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PCAPAdapter.h"
#include "vemux/DEV9/Smap.h"
#include "vemux/DEV9/SocketAdapter.h"
#include "vemux/DEV9/TAPAdapter.h"

#include <array>

std::unique_ptr<NetAdapter> nif;

namespace {

using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;

constexpr size_t kApiCount = static_cast<size_t>(NetApi::Sockets) + 1;

// The back ends this build has.
std::array<NetAdapterMaker, kApiCount> BuiltInMakers()
{
  std::array<NetAdapterMaker, kApiCount> makers;
  makers[static_cast<size_t>(NetApi::PCAP_Bridged)] = [] { return std::make_unique<PCAPAdapter>(); };
  makers[static_cast<size_t>(NetApi::PCAP_Switched)] = [] { return std::make_unique<PCAPAdapter>(); };
  makers[static_cast<size_t>(NetApi::TAP)] = [] { return std::make_unique<TAPAdapter>(); };
  makers[static_cast<size_t>(NetApi::Sockets)] = [] { return std::make_unique<SocketAdapter>(); };
  return makers;
}

std::array<NetAdapterMaker, kApiCount> s_makers = BuiltInMakers();
Threading::Thread s_rxThread;
std::atomic<bool> rxRunning{false};
std::mutex s_frameLock;

void NetRxThread()
{
  Threading::NameCurrentThread("DEV9 receive");
  std::string error;
  if (!posix::raiseCurrentThreadPriority(&error))
    LogVerbose("DEV9: The receive thread keeps its priority: %s", error.c_str());

  // A frame taken from the adapter stays here until the SMAP can store it.
  NetPacket packet;
  bool holding = false;
  while (rxRunning.load())
  {
    while (rx_fifo_can_rx() && (holding || (holding = nif->recv(&packet))))
    {
      const std::scoped_lock frame(s_frameLock);
      if (!rx_fifo_can_rx())
      {
        LogError("DEV9: rx_fifo_can_rx() false after nif->recv(), dropping");
        break;
      }
      SmapReceiveFrame(packet);
      holding = false;
    }
    Threading::SleepMs(1);
  }
}

} // namespace

std::mutex& NetFrameLock()
{
  return s_frameLock;
}

void SetNetAdapterMaker(NetApi api, NetAdapterMaker maker)
{
  const size_t index = static_cast<size_t>(api);
  if (index < kApiCount)
    s_makers[index] = std::move(maker);
}

std::unique_ptr<NetAdapter> GetNetAdapter()
{
  const size_t index = static_cast<size_t>(g_emulator_config.DEV9.EthApi);
  if (index >= kApiCount || !s_makers[index])
    return nullptr;
  std::unique_ptr<NetAdapter> adapter = s_makers[index]();
  if (adapter && !adapter->isInitialised())
    adapter.reset();
  return adapter;
}

void StartNetAdapter()
{
  nif = GetNetAdapter();
  if (!nif)
  {
    LogError("DEV9: Failed to GetNetAdapter()");
    g_emulator_config.DEV9.EthEnable = false;
    return;
  }
  rxRunning = true;
  s_rxThread.Start(NetRxThread);
}

void StopNetAdapter()
{
  if (!rxRunning)
    return;
  rxRunning = false;
  nif->close();
  LogInfo("DEV9: Waiting for RX-net thread to terminate..");
  s_rxThread.Join();
  LogInfo("DEV9: Done");
  nif.reset();
}

void ReconfigureNetAdapter(const VemuxConfig& old)
{
  const VemuxConfig::NetworkAdapterOptions& now = g_emulator_config.DEV9;
  if (now.EthEnable)
  {
    if (old.DEV9.EthEnable)
    {
      if (now.EthDevice == old.DEV9.EthDevice && now.EthApi == old.DEV9.EthApi)
      {
        if (nif)
          nif->reloadSettings();
        return;
      }
      StopNetAdapter();
    }
    StartNetAdapter();
  }
  else if (old.DEV9.EthEnable)
  {
    StopNetAdapter();
  }
}

void NetSendToAdapter(NetPacket* packet)
{
  if (nif)
    nif->send(packet);
}

void NetResetAdapter()
{
  if (nif)
    nif->reset();
}
