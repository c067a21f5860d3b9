// The bridge's cost per GIF packet: the same stream of packets through zelt_vemux_gs_bridge_submit
// and straight into the GS (GSTransferGif), on the GS the bridge opened (the software renderer).
// "x_direct" is the submit time over the direct time, both measured in the same run: 1.0 means
// the bridge adds nothing. The streams draw nothing, so the packet handling is what is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GS.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stream cut into the packets a host submits one by one.
struct PacketStream
{
  std::vector<std::vector<uint64_t>> packets;  // two words per quadword

  static void Qword(std::vector<uint64_t>& p, uint64_t lo, uint64_t hi)
  {
    p.push_back(lo);
    p.push_back(hi);
  }
  static void Tag(std::vector<uint64_t>& p, uint32_t nloop, uint32_t flg, uint64_t regs, uint32_t nreg)
  {
    Qword(p, nloop | uint64_t{1} << 15 | uint64_t{flg} << 58 | uint64_t{nreg & 15} << 60, regs);
  }
};

// The drawing state a game sets between draws, 16 A+D writes to a packet, with nothing drawn.
PacketStream RegisterWrites()
{
  PacketStream s;
  const uint64_t writes[][2] = {
    {0x4C, 0x000A0000}, {0x4E, 0x00000100}, {0x40, 0x01BF0000027F0000}, {0x18, 0x0000800000008000},
    {0x47, 0x00050000}, {0x42, 0x8000000044}, {0x06, 0x00000002A00A4000}, {0x08, 0},
    {0x14, 0x60}, {0x3B, 0x8000000080}, {0x3D, 0x123456}, {0x46, 1},
    {0x45, 0}, {0x49, 0}, {0x4A, 0}, {0x01, 0x80808080},
  };
  for (int block = 0; block < 4096; block++)
  {
    std::vector<uint64_t> p;
    PacketStream::Tag(p, 16, 0, 0xE, 1);
    for (const auto& w : writes)
      PacketStream::Qword(p, w[1] + (w[0] == 0x06 ? static_cast<uint64_t>(block & 0xFF) : 0), w[0]);
    s.packets.push_back(std::move(p));
  }
  return s;
}

// 64 x 64 PSMCT32 uploads, one to a packet, the way textures reach the GS.
PacketStream Uploads()
{
  PacketStream s;
  for (int block = 0; block < 256; block++)
  {
    std::vector<uint64_t> p;
    PacketStream::Tag(p, 4, 0, 0xE, 1);
    PacketStream::Qword(p, uint64_t{0x2000} << 32 | uint64_t{1} << 48, 0x50);
    PacketStream::Qword(p, 0, 0x51);
    PacketStream::Qword(p, 64 | uint64_t{64} << 32, 0x52);
    PacketStream::Qword(p, 0, 0x53);
    PacketStream::Tag(p, 64 * 64 / 4, 2, 0, 0);
    for (uint32_t q = 0; q < 64 * 64 / 4; q++)
      PacketStream::Qword(p, q * 0x9E3779B97F4A7C15ull + block, q * 0xC2B2AE3D27D4EB4Full);
    s.packets.push_back(std::move(p));
  }
  return s;
}

GSBridge* Bridge()
{
  static GSBridge* bridge = [] {
    GSBridgeConfig config{};
    config.size = sizeof(config);
    config.renderer_kind = GSBridgeRendererKind_Software;
    GSBridgeCaps caps{};
    caps.size = sizeof(caps);
    char err[256] = "";
    GSBridge* b = zelt_vemux_gs_bridge_create(&config, &caps, err, sizeof(err));
    if (!b)
      std::fprintf(stderr, "bridge create failed: %s\n", err);
    return b;
  }();
  return bridge;
}

void Submit(benchmark::State& state, PacketStream (*make)())
{
  GSBridge* bridge = Bridge();
  if (!bridge)
  {
    state.SkipWithError("the bridge did not open");
    return;
  }
  const PacketStream s = make();
  size_t bytes = 0;
  for (const auto& p : s.packets)
    bytes += p.size() * 8;

  // The two take turns on short runs of the stream, so that a busy machine slows both alike; which
  // goes first changes from one pass over the stream to the next, so that neither always finds
  // the other's work done.
  constexpr size_t kRun = 32;
  double direct = 0, through_bridge = 0;
  char err[256];
  bool bridge_first = false;
  for (auto _ : state)
  {
    for (size_t first = 0; first < s.packets.size(); first += kRun)
    {
      const size_t last = std::min(first + kRun, s.packets.size());
      for (int turn = 0; turn < 2; turn++)
      {
        const bool use_bridge = (turn == 0) == bridge_first;
        const Clock::time_point start = Clock::now();
        if (use_bridge)
          for (size_t i = first; i < last; i++)
            zelt_vemux_gs_bridge_submit(bridge, 3, s.packets[i].data(), static_cast<uint32_t>(s.packets[i].size() * 8),
                                        err, sizeof(err));
        else
          for (size_t i = first; i < last; i++)
            GSTransferGif(reinterpret_cast<const uint8_t*>(s.packets[i].data()),
                          static_cast<uint32_t>(s.packets[i].size() / 2));
        benchmark::ClobberMemory();
        (use_bridge ? through_bridge : direct) += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    bridge_first = !bridge_first;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations() * 2);
  state.counters["x_direct"] = through_bridge / direct;
  state.counters["packets"] = static_cast<double>(s.packets.size());
}

}  // namespace

BENCHMARK_CAPTURE(Submit, RegisterWrites, RegisterWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Submit, Uploads, Uploads)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
  // The bridge's process set-up makes the emulator's folders under the documents folder.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "bridge-submit-bench-home";
  std::filesystem::create_directories(home / "Documents");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("VEMUX_NOCONSOLE", "1", 1);
  setenv("LP_NUM_THREADS", "2", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (GSBridge* bridge = Bridge())
    zelt_vemux_gs_bridge_destroy(bridge);
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
