// PINE round trips over loopback against a plain loopback echo thread with the same message
// sizes, both measured in the same run. One round trip: a batch of 10,000 Read32 (a 50,004-byte
// request) and its 40,005-byte reply. Reports both rates and echo / server as "ratio", the
// factor by which the server is slower.
#include "vemux/EE/Vtlb.h"
#include "vemux/PINE/PINEServer.h"
#include "vemux/VM/VMManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRoundTrips = 300;
constexpr uint32_t kReads = 10000;
constexpr size_t kReplySize = 5 + 4 * kReads;

sockaddr_in Loopback(int port)
{
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

int FreePort()
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

bool ReceiveAll(int fd, uint8_t* at, size_t count)
{
  while (count > 0)
  {
    const ssize_t n = recv(fd, at, count, 0);
    if (n <= 0)
      return false;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const uint8_t* at, size_t count)
{
  while (count > 0)
  {
    const ssize_t n = send(fd, at, count, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> Request()
{
  std::vector<uint8_t> request(4);
  for (uint32_t i = 0; i < kReads; ++i)
  {
    const uint32_t address = 0x00100000 + 4 * (i % 1024);
    request.push_back(2);
    request.insert(request.end(), reinterpret_cast<const uint8_t*>(&address),
                   reinterpret_cast<const uint8_t*>(&address) + 4);
  }
  const uint32_t size = static_cast<uint32_t>(request.size());
  std::memcpy(request.data(), &size, 4);
  return request;
}

double RoundTrips(int port)
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in sa = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0)
    return 0;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  const std::vector<uint8_t> request = Request();
  std::vector<uint8_t> reply(kReplySize);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundTrips; ++i)
  {
    if (!SendAll(fd, request.data(), request.size()) || !ReceiveAll(fd, reply.data(), reply.size()))
      return 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  return kRoundTrips / seconds;
}

// Reads each whole request and answers with a reply of the server's size.
double EchoRoundTrips()
{
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(0);
  bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
  listen(listener, 1);
  std::thread echo([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    std::vector<uint8_t> buffer(650000);
    std::vector<uint8_t> reply(kReplySize);
    for (;;)
    {
      uint32_t size;
      if (!ReceiveAll(fd, buffer.data(), 4))
        break;
      std::memcpy(&size, buffer.data(), 4);
      if (!ReceiveAll(fd, buffer.data() + 4, size - 4) || !SendAll(fd, reply.data(), reply.size()))
        break;
    }
    close(fd);
  });
  const double rate = RoundTrips(ntohs(sa.sin_port));
  echo.join();
  close(listener);
  return rate;
}

void BM_PineRead32Batches(benchmark::State& state)
{
  std::vector<int64_t> virtual_map(kVtlbVirtualPages);
  alignas(64) static std::array<uint8_t, kVtlbPageSize> page{};
  vtlbVirtualMap = virtual_map.data();
  vtlbResetTables();
  vtlbMapVirtualToBuffer(0x00100000, page.data(), kVtlbPageSize);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  const int port = FreePort();
  if (!PINEServer::Start(port))
  {
    state.SkipWithError("the server did not start");
    return;
  }
  double server = 0, baseline = 0;
  for (auto _ : state)
  {
    server += RoundTrips(port);
    baseline += EchoRoundTrips();
  }
  PINEServer::Stop();
  VMManager::Internal::StoreVMState(VMRunState::None);
  vtlbVirtualMap = nullptr;
  const double n = static_cast<double>(state.iterations());
  state.counters["pine_round_trips_per_s"] = server / n;
  state.counters["echo_round_trips_per_s"] = baseline / n;
  state.counters["ratio"] = baseline > 0 ? baseline / server : 0;
}

} // namespace

BENCHMARK(BM_PineRead32Batches)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
