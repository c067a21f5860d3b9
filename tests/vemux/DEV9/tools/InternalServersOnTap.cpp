// dev9-internal-servers-tap <tap name> [log file]: makes a TAP device and stands on its far side as the
// guest's SMAP would, through the network adapter base with no host back end: every frame the
// kernel sends goes to the base's `send`, every reply its `recv` gives is written back. So the
// kernel's DHCP and DNS clients talk to the internal servers.
//
// Settings: guest 10.0.7.100/24, gateway 10.0.7.1, DNS1 internal (192.0.2.1), DNS2 none, DHCP
// intercepted; hosts "hosts.test" 10.0.7.50, "loop.test" 127.0.0.1, "off.test" disabled and
// "Caps.test", which no query matches.
// Prints "ready" once the device exists; runs until its standard input closes, then closes the
// adapter and prints "closed in <ms> ms".
#include "common/Logger.h"
#include "tests/vemux/DEV9/tools/TestTap.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/NetPacket.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Options = VemuxConfig::NetworkAdapterOptions;

// The adapter base alone: frames the internal servers do not take go nowhere.
class ServersOnly : public NetAdapter
{
public:
  explicit ServersOnly(const MacAddress& guest)
  {
    setMacAddress(&guest);
    InitInternalServer(nullptr);
  }
  bool isBlocking() override { return false; }
  bool isInitialised() override { return true; }
  bool send(NetPacket* packet) override
  {
    LogSentFrame(*packet);
    return NetAdapter::send(packet);
  }
  void reloadSettings() override {}
};

void Configure()
{
  Options& options = g_emulator_config.DEV9;
  options.InterceptDHCP = true;
  options.EthLogDHCP = true;
  options.EthLogDNS = true;
  options.PS2IP = {10, 0, 7, 100};
  options.Mask = {255, 255, 255, 0};
  options.Gateway = {10, 0, 7, 1};
  options.AutoMask = false;
  options.AutoGateway = false;
  options.ModeDNS1 = Options::DnsMode::Internal;
  options.ModeDNS2 = Options::DnsMode::Manual;
  options.DNS2 = {};
  options.EthHosts = {
    {"hosts.test", "", {10, 0, 7, 50}, true},
    {"loop.test", "", {127, 0, 0, 1}, true},
    {"off.test", "", {10, 0, 7, 51}, false},
    {"Caps.test", "", {10, 0, 7, 52}, true},
  };
}


} // namespace

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 3)
  {
    std::fprintf(stderr, "usage: %s <tap name> [log file]\n", argv[0]);
    return 2;
  }
  if (argc == 3)
    Logger::SetFileSink(4, argv[2]);
  MacAddress guest;
  const int tap = OpenTestTap(argv[1], &guest);
  if (tap < 0)
  {
    std::perror("TAP device");
    return 1;
  }
  Configure();
  auto adapter = std::make_unique<ServersOnly>(guest);
  std::printf("ready\n");
  std::fflush(stdout);

  auto packet = std::make_unique<NetPacket>();
  for (;;)
  {
    pollfd watched[] = {{tap, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(watched, 2, 5);
    if (watched[1].revents)
    {
      char scrap[64];
      if (read(STDIN_FILENO, scrap, sizeof(scrap)) <= 0)
        break;
    }
    if (watched[0].revents & POLLIN)
    {
      const ssize_t length = read(tap, packet->buffer, sizeof(packet->buffer));
      if (length > 0)
      {
        packet->size = static_cast<int32_t>(length);
        adapter->send(packet.get());
      }
    }
    while (adapter->recv(packet.get()))
    {
      if (write(tap, packet->buffer, static_cast<size_t>(packet->size)) != packet->size)
        std::perror("TAP write");
    }
  }

  const auto start = std::chrono::steady_clock::now();
  adapter.reset();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("closed in %lld ms\n", static_cast<long long>(took.count()));
  close(tap);
  return 0;
}
