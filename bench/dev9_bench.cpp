// DEV9's two hot paths against plain baselines measured in the same run, each reporting both rates
// and DEV9 / baseline time as "ratio":
// - storing 10^5 received frames of 1514 bytes into the SMAP (descriptor, FIFO, counters, the
//   locks) against memcpy of the same bytes into a ring of the same size;
// - four producers handing 10^6 values in all to one consumer through LockFreeQueue against a
//   mutex-guarded std::deque.
#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/Smap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 100000;
constexpr int32_t kFrameSize = 1514;
constexpr int kProducers = 4;
constexpr int kValues = 1000000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// Each stored frame is taken by the guest at once (its descriptor handed back, the read pointer
// moved up and the count cleared: three stores), so the ring never fills.
double SmapSeconds(const NetPacket& packet)
{
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFrames; i++)
  {
    SmapReceiveFrame(packet);
    Dev9SetMirror16(kSmapRxBdFirst + 8 * static_cast<uint32_t>(i % kSmapBdCount), kSmapBdEmpty);
    Dev9SetMirror32(kSmapRxFifoRdPtr, dev9.rxFifoWritePos);
    Dev9SetMirror8(kSmapRxFifoFrameCnt, 0);
  }
  return Seconds(Clock::now() - start);
}

// The same bytes into a ring of the receive FIFO's size, in at most two copies each.
double MemcpySeconds(const NetPacket& packet, std::vector<uint8_t>& ring)
{
  const Clock::time_point start = Clock::now();
  size_t position = 0;
  for (int i = 0; i < kFrames; i++)
  {
    const size_t first = std::min<size_t>(kFrameSize, ring.size() - position);
    std::memcpy(ring.data() + position, packet.buffer, first);
    std::memcpy(ring.data(), packet.buffer + first, kFrameSize - first);
    position = (position + kFrameSize) % ring.size();
    benchmark::ClobberMemory();
  }
  return Seconds(Clock::now() - start);
}

void BM_SmapReceiveFrame(benchmark::State& state)
{
  g_emulator_config.DEV9.EthEnable = true;
  DEV9init();
  NetPacket packet{};
  packet.size = kFrameSize;
  for (int32_t i = 0; i < kFrameSize; i++)
    packet.buffer[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> ring(kSmapFifoSize);
  double smap = 0, baseline = 0;
  for (auto _ : state)
  {
    smap += SmapSeconds(packet);
    baseline += MemcpySeconds(packet, ring);
  }
  DEV9shutdown();
  const double bytes = static_cast<double>(state.iterations()) * kFrames * kFrameSize;
  state.counters["smap_MB_per_s"] = bytes / smap / 1e6;
  state.counters["memcpy_MB_per_s"] = bytes / baseline / 1e6;
  state.counters["ratio"] = smap / baseline;
}

// Four producers, one consumer spinning on `take`; the time from start until the last value.
template <typename Take, typename Put>
double HandOver(Put put, Take take)
{
  std::vector<std::thread> producers;
  const Clock::time_point start = Clock::now();
  for (int p = 0; p < kProducers; p++)
    producers.emplace_back([&, p] {
      for (int i = p; i < kValues; i += kProducers)
        put(i);
    });
  int received = 0;
  int value;
  while (received < kValues)
    received += take(value);
  const double seconds = Seconds(Clock::now() - start);
  for (std::thread& producer : producers)
    producer.join();
  return seconds;
}

double QueueSeconds()
{
  LockFreeQueue<int> queue;
  return HandOver([&](int v) { queue.Enqueue(v); }, [&](int& out) { return queue.TryDequeue(out); });
}

double DequeSeconds()
{
  std::mutex mutex;
  std::deque<int> deque;
  return HandOver(
    [&](int v) {
      const std::scoped_lock lock(mutex);
      deque.push_back(v);
    },
    [&](int& out) {
      const std::scoped_lock lock(mutex);
      if (deque.empty())
        return false;
      out = deque.front();
      deque.pop_front();
      return true;
    });
}

void BM_LockFreeQueue(benchmark::State& state)
{
  double queue = 0, baseline = 0;
  for (auto _ : state)
  {
    queue += QueueSeconds();
    baseline += DequeSeconds();
  }
  const double values = static_cast<double>(state.iterations()) * kValues;
  state.counters["queue_values_per_s"] = values / queue;
  state.counters["mutex_deque_values_per_s"] = values / baseline;
  state.counters["ratio"] = queue / baseline;
}

} // namespace

BENCHMARK(BM_SmapReceiveFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LockFreeQueue)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
