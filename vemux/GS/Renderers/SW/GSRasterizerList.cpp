#include "vemux/GS/Renderers/SW/GSRasterizerList.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/Threading.h"
#include "common/WorkerGate.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace VEMUX_ISA {

namespace {

struct SWTiming
{
  bool enabled = false;
  std::atomic<uint64_t> draws{0};
  std::atomic<uint64_t> ticks{0};
  std::atomic<uint64_t> pixels{0};
};

SWTiming g_sw_timing;
std::once_flag g_sw_timing_once;

void PrintTiming()
{
  const uint64_t ns = g_sw_timing.ticks.load() * 1000000000u / HostPlatform::TicksPerSecond();
  std::fprintf(stderr, "[vemux-sw] timing draws=%llu pixels=%llu ns=%llu (%s)\n",
               static_cast<unsigned long long>(g_sw_timing.draws.load()),
               static_cast<unsigned long long>(g_sw_timing.pixels.load()), static_cast<unsigned long long>(ns),
               "static");
}

void InitTiming()
{
  const char* v = std::getenv("ZELT_VEMUX_GS_SW_TIMING");
  g_sw_timing.enabled = v && v[0] == '1';
  if (g_sw_timing.enabled)
    std::atexit(PrintTiming);
}

int32_t BandShiftFromOptions()
{
  const uint16_t h = g_gs_active_options.extrathreads_height;
  return h >= 1 && h <= 8 ? h : 4;
}

// Runs first on every worker thread.
void StartWorkerThread(int32_t index, uint64_t affinity)
{
  char name[32];
  std::snprintf(name, sizeof(name), "GS-SW-%d", index);
  Threading::NameCurrentThread(name);
  Threading::OSThreadHandle self = Threading::OSThreadHandle::ForCallingThread();
  if (affinity != 0)
  {
    Logger::FormatAndWrite(3, 10, "Pinning GS thread {} to CPU {} (0x{:x})", index, std::countr_zero(affinity),
                           affinity);
    self.SetAffinity(affinity);
  }
  GSLinks().SetGSWorkerThread(static_cast<uint32_t>(index), std::move(self));
}

} // namespace

GSSingleRasterizer::GSSingleRasterizer()
  : m_ds(std::make_unique<GSDrawScanline>())
  , m_r(std::make_unique<GSRasterizer>(m_ds.get(), 0, 1))
{
}

GSSingleRasterizer::~GSSingleRasterizer() = default;

void GSSingleRasterizer::SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data)
{
  RasterizeTimed(*data);
}

int32_t GSSingleRasterizer::TakePixelCount(bool reset)
{
  return m_r->GetPixels(reset);
}

void GSSingleRasterizer::RasterizeTimed(GSRasterizerData& data)
{
  std::call_once(g_sw_timing_once, InitTiming);
  const uint64_t start = g_sw_timing.enabled ? HostPlatform::CurrentTicks() : 0;
  if (!m_ds->SelectDrawFunctions(data))
    return;
  m_r->Draw(data);
  if (!g_sw_timing.enabled)
    return;
  g_sw_timing.ticks += HostPlatform::CurrentTicks() - start;
  g_sw_timing.pixels += static_cast<uint64_t>(static_cast<int64_t>(data.pixels));
  if (++g_sw_timing.draws % 4096 == 0)
    PrintTiming();
}

GSRasterizerWorker::GSRasterizerWorker(std::function<void()> start, std::function<void(GSRasterizerData&)> draw)
  : m_start(std::move(start))
  , m_draw(std::move(draw))
  , m_started(std::make_unique<Threading::OSSemaphore>())
  , m_ring(std::make_unique<GSRingHeap::SharedPtr<GSRasterizerData>[]>(kRingSize))
  , m_gate(std::make_unique<Threading::WorkerGate>())
{
  m_thread = std::thread([this] { ThreadMain(); });
}

GSRasterizerWorker::~GSRasterizerWorker()
{
  m_exit.store(1, std::memory_order_release);
  m_gate->NotifyOfWork();
  m_thread.join();
  // Packets still queued give their references back with the ring.
}

void GSRasterizerWorker::Push(const GSRingHeap::SharedPtr<GSRasterizerData>& data)
{
  const uint32_t head = m_head.load(std::memory_order_relaxed);
  const uint32_t next = (head + 1) % kRingSize;
  while (next == m_tail.load(std::memory_order_acquire))
    std::this_thread::yield();
  m_ring[head] = data;
  m_head.store(next, std::memory_order_release);
  m_gate->NotifyOfWork();
}

bool GSRasterizerWorker::IsEmpty() const
{
  return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
}

void GSRasterizerWorker::WaitUntilIdle()
{
  m_gate->SpinThenWaitUntilIdle();
}

void GSRasterizerWorker::WaitUntilStarted()
{
  m_started->Wait();
}

void GSRasterizerWorker::ThreadMain()
{
  if (m_start)
    m_start();
  m_started->Signal();

  for (;;)
  {
    m_gate->SpinThenWaitForWork();
    if (m_exit.load(std::memory_order_acquire))
      break;
    uint32_t tail = m_tail.load(std::memory_order_relaxed);
    while (tail != m_head.load(std::memory_order_acquire))
    {
      m_draw(*m_ring[tail]);
      m_ring[tail].reset();
      tail = (tail + 1) % kRingSize;
      m_tail.store(tail, std::memory_order_release);
    }
  }
}

std::unique_ptr<IRasterizer> GSRasterizerList::Create(int32_t thread_count)
{
  if (thread_count <= 0)
    return std::make_unique<GSSingleRasterizer>();
  return std::make_unique<GSRasterizerList>(ClampWorkerCount(thread_count));
}

int32_t GSRasterizerList::ClampWorkerCount(int32_t thread_count)
{
  if (thread_count <= kMaxWorkers)
    return thread_count;
  LogWarning("Software renderer: %d worker threads requested, using %d.", thread_count, kMaxWorkers);
  return kMaxWorkers;
}

std::vector<uint64_t> GSRasterizerList::WorkerAffinities(int32_t count, bool pinning,
                                                        const std::vector<uint32_t>& processors)
{
  std::vector<uint64_t> masks(static_cast<size_t>(std::max(count, 0)), 0);
  if (!pinning)
    return masks;
  if (processors.size() < masks.size())
  {
    Logger::FormatAndWrite(2, 16, "Not pinning SW threads, we need {} processors, but only have {}", count,
                           processors.size());
    return masks;
  }
  // A processor past the 64 a mask can name leaves its worker unpinned.
  for (size_t j = 0; j < masks.size(); j++)
    masks[j] = processors[j] < 64 ? uint64_t{1} << processors[j] : 0;
  return masks;
}

GSRasterizerList::GSRasterizerList(int32_t thread_count)
  : m_ds(std::make_unique<GSDrawScanline>())
  , m_shift(BandShiftFromOptions())
{
  m_band_owner.resize((2048u >> m_shift) + 16);
  for (size_t i = 0; i < m_band_owner.size(); i++)
    m_band_owner[i] = static_cast<uint8_t>(i % static_cast<size_t>(thread_count));
  GSRendererLinks& links = GSLinks();
  links.ResetGSWorkerThreads(static_cast<uint32_t>(thread_count));
  const std::vector<uint64_t> affinity =
    WorkerAffinities(thread_count, g_emulator_config.EnableThreadPinning, links.SoftwareRendererProcessors());
  for (int32_t j = 0; j < thread_count; j++)
  {
    m_r.push_back(std::make_unique<GSRasterizer>(m_ds.get(), j, thread_count));
    GSRasterizer* r = m_r.back().get();
    m_workers.push_back(std::make_unique<GSRasterizerWorker>(
      [j, mask = affinity[static_cast<size_t>(j)]] { StartWorkerThread(j, mask); },
      [r](GSRasterizerData& data) { r->Draw(data); }));
  }
  // The statistics read the worker records on the owner thread; every worker has written its
  // record before the owner goes on.
  for (const auto& w : m_workers)
    w->WaitUntilStarted();
}

GSRasterizerList::~GSRasterizerList()
{
  GSLinks().ResetGSWorkerThreads(0);
  m_workers.clear();
  m_r.clear();
}

void GSRasterizerList::SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data)
{
  if (!m_ds->SelectDrawFunctions(*data))
    return;
  const GSRect& s = data->scissor;
  const int32_t top = std::min(std::max(data->bbox.top, s.top), s.bottom);
  const int32_t bottom = std::min(std::max(data->bbox.bottom, s.top), s.bottom);
  const int32_t first = top >> m_shift;
  const int32_t last = (bottom + (1 << m_shift) - 1) >> m_shift;
  const int32_t end = std::min({first + WorkerCount(), last, static_cast<int32_t>(m_band_owner.size())});
  for (int32_t i = std::max(first, 0); i < end; i++)
    m_workers[m_band_owner[static_cast<size_t>(i)]]->Push(data);
}

bool GSRasterizerList::IsIdle()
{
  return std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->IsEmpty(); });
}

void GSRasterizerList::WaitForIdle()
{
  if (IsIdle())
    return;
  for (const auto& w : m_workers)
    w->WaitUntilIdle();
  g_gs_perf_counters.counters[GSPerfCounters::kTextureUploads] += 1.0;
}

int32_t GSRasterizerList::TakePixelCount(bool reset)
{
  int32_t total = 0;
  for (const auto& r : m_r)
    total += r->GetPixels(reset);
  return total;
}

} // namespace VEMUX_ISA
