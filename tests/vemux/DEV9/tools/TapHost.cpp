// dev9-tap-host [--dns-auto] <tap name> <host device> [log file]: makes a TAP device and stands on
// its far side as the guest's SMAP would, in front of the socket adapter on the host device: one
// thread hands every frame the kernel sends to the adapter's `send`, as the emulated CPU does, and
// another polls `recv` as the receive thread does and writes what it gives back. So the kernel
// beyond the TAP is a guest on the host's network.
//
// The internal DHCP server offers the internal DNS server and then the host's name servers, or with
// --dns-auto the host's alone.
// Prints "ready <guest MAC>" once the adapter is open. Standard input: "longest" prints the longest
// `send` call since the last one ("longest send <n> us"), "reset" resets every session; at its end
// the adapter is destroyed in whatever state it is and the longest send is printed.
#include "common/Logger.h"
#include "tests/vemux/DEV9/tools/TestTap.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/SocketAdapter.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The guest's MAC as the adapter made it: the source of the frames it addresses to the guest is
// the gateway, so ask the adapter's ARP answer for its destination.
std::string GuestMac(NetAdapter& adapter)
{
  static const uint8_t request[] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 1, 0x08, 0x06, 0, 1, 0x08, 0, 6, 4, 0, 1,
      0x02, 0, 0, 0, 0, 1, 192, 0, 2, 100, 0, 0, 0, 0, 0, 0, 192, 0, 2, 1};
  auto packet = std::make_unique<NetPacket>();
  std::memcpy(packet->buffer, request, sizeof(request));
  packet->size = sizeof(request);
  adapter.send(packet.get());
  if (!adapter.recv(packet.get()))
    return "";
  char text[18];
  const uint8_t* m = packet->buffer;
  std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

} // namespace

int main(int argc, char** argv)
{
  const bool dnsAuto = argc > 1 && std::strcmp(argv[1], "--dns-auto") == 0;
  // The arguments after the option.
  char** args = argv + (dnsAuto ? 2 : 1);
  const int count = argc - (dnsAuto ? 2 : 1);
  if (count != 2 && count != 3)
  {
    std::fprintf(stderr, "usage: %s [--dns-auto] <tap name> <host device> [log file]\n", argv[0]);
    return 2;
  }
  if (count == 3)
    Logger::SetFileSink(4, args[2]);
  const int tap = OpenTestTap(args[0], nullptr);
  if (tap < 0)
  {
    std::perror("TAP device");
    return 1;
  }
  VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  options.EthEnable = true;
  options.EthApi = VemuxConfig::NetworkAdapterOptions::NetApi::Sockets;
  options.EthDevice = args[1];
  options.InterceptDHCP = true;
  using DnsMode = VemuxConfig::NetworkAdapterOptions::DnsMode;
  options.ModeDNS1 = dnsAuto ? DnsMode::Auto : DnsMode::Internal;
  auto adapter = std::make_unique<SocketAdapter>();
  if (!adapter->isInitialised())
  {
    std::fprintf(stderr, "the socket adapter did not open on %s\n", args[1]);
    return 1;
  }
  std::printf("ready %s\n", GuestMac(*adapter).c_str());
  std::fflush(stdout);

  std::atomic<bool> running{true};
  std::mutex adapterLock;
  std::atomic<long long> longestSend{0};
  std::thread sender([&] {
    auto packet = std::make_unique<NetPacket>();
    while (running)
    {
      pollfd watched{tap, POLLIN, 0};
      if (poll(&watched, 1, 5) <= 0)
        continue;
      const ssize_t length = read(tap, packet->buffer, sizeof(packet->buffer));
      if (length <= 0)
        continue;
      packet->size = static_cast<int32_t>(length);
      const std::lock_guard lock(adapterLock);
      if (!adapter)
        break;
      const auto start = std::chrono::steady_clock::now();
      adapter->send(packet.get());
      const long long took =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      if (took > longestSend)
        longestSend = took;
    }
  });
  std::thread receiver([&] {
    auto packet = std::make_unique<NetPacket>();
    while (running)
    {
      while (running && adapter->recv(packet.get()))
      {
        if (write(tap, packet->buffer, static_cast<size_t>(packet->size)) != packet->size)
          std::perror("TAP write");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  char line[64];
  while (std::fgets(line, sizeof(line), stdin))
  {
    if (std::strncmp(line, "longest", 7) == 0)
    {
      std::printf("longest send %lld us\n", longestSend.exchange(0));
      std::fflush(stdout);
    }
    else if (std::strncmp(line, "reset", 5) == 0)
    {
      const std::lock_guard lock(adapterLock);
      adapter->reset();
      std::printf("reset\n");
      std::fflush(stdout);
    }
  }
  running = false;
  receiver.join();
  {
    const std::lock_guard lock(adapterLock);
    adapter.reset();
  }
  sender.join();
  std::printf("longest send %lld us\n", longestSend.load());
  close(tap);
  return 0;
}
