#pragma once

#include "common/VectorIsa.h"
#include "vemux/GS/GSRingHeap.h"
#include "vemux/GS/Renderers/Common/GSAlignedClass.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Threading {
class OSSemaphore;
class WorkerGate;
}

namespace VEMUX_ISA {

class GSDrawScanline;
class GSRasterizer;
class GSRasterizerData;

// What the software renderer hands its draw packets to: drawn at once on the calling thread, or
// queued to worker threads that each draw their own bands of rows.
class IRasterizer : public GSAlignedClass<32>
{
public:
  virtual ~IRasterizer() = default;
  virtual void SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data) = 0;
  virtual void WaitForIdle() = 0;
  virtual bool IsIdle() = 0;
  // Pixels drawn since the last reset.
  virtual int32_t TakePixelCount(bool reset) = 0;
  virtual void ReportStats() {}
};

// Draws each packet on the calling thread.
class GSSingleRasterizer final : public IRasterizer
{
public:
  GSSingleRasterizer();
  ~GSSingleRasterizer() override;

  void SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data) override;
  void WaitForIdle() override {}
  bool IsIdle() override { return true; }
  int32_t TakePixelCount(bool reset) override;

  // Chooses the packet's drawing functions and draws it; with ZELT_VEMUX_GS_SW_TIMING=1 the time
  // spent is totalled and reported every 4096 draws and at exit.
  void RasterizeTimed(GSRasterizerData& data);

private:
  std::unique_ptr<GSDrawScanline> m_ds;
  std::unique_ptr<GSRasterizer> m_r;
};

// One worker thread draining a single-producer single-consumer ring of packets.
class GSRasterizerWorker
{
public:
  static constexpr uint32_t kRingSize = 65536;

  // The thread runs `start` once, then draws every packet it is given with `draw`.
  GSRasterizerWorker(std::function<void()> start, std::function<void(GSRasterizerData&)> draw);
  ~GSRasterizerWorker();
  GSRasterizerWorker(const GSRasterizerWorker&) = delete;
  GSRasterizerWorker& operator=(const GSRasterizerWorker&) = delete;

  // Owner thread only. Yields while the ring is full.
  void Push(const GSRingHeap::SharedPtr<GSRasterizerData>& data);
  bool IsEmpty() const;
  void WaitUntilIdle();
  // Returns once the thread has run its start function.
  void WaitUntilStarted();

private:
  void ThreadMain();

  std::function<void()> m_start;
  std::function<void(GSRasterizerData&)> m_draw;
  std::unique_ptr<Threading::OSSemaphore> m_started;
  std::atomic<uint8_t> m_exit{0};
  alignas(64) std::atomic<uint32_t> m_head{0};
  alignas(64) std::atomic<uint32_t> m_tail{0};
  std::unique_ptr<GSRingHeap::SharedPtr<GSRasterizerData>[]> m_ring;
  std::unique_ptr<Threading::WorkerGate> m_gate;
  std::thread m_thread;
};

// One rasterizer per worker thread; a packet goes to the workers that own a band it touches.
class GSRasterizerList final : public IRasterizer
{
public:
  // The band-to-worker table holds one byte per band.
  static constexpr int32_t kMaxWorkers = 256;

  // thread_count <= 0 gives the single front end; more than kMaxWorkers are clamped (logged).
  static std::unique_ptr<IRasterizer> Create(int32_t thread_count);
  static int32_t ClampWorkerCount(int32_t thread_count);
  // The affinity mask of each of `count` workers: worker j on processor j of `processors` when
  // pinning is wanted and the list names enough processors that a 64-bit mask can hold, else 0
  // (logged when the list is too short).
  static std::vector<uint64_t> WorkerAffinities(int32_t count, bool pinning,
                                                const std::vector<uint32_t>& processors);

  // Every worker has named itself, taken its affinity and registered with the statistics by the
  // time the constructor returns.
  explicit GSRasterizerList(int32_t thread_count);
  ~GSRasterizerList() override;

  void SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data) override;
  void WaitForIdle() override;
  bool IsIdle() override;
  int32_t TakePixelCount(bool reset) override;

  int32_t WorkerCount() const { return static_cast<int32_t>(m_workers.size()); }
  int32_t BandShift() const { return m_shift; }
  uint8_t BandOwner(uint32_t band) const { return m_band_owner[band]; }

private:
  std::unique_ptr<GSDrawScanline> m_ds;
  std::vector<std::unique_ptr<GSRasterizer>> m_r;
  std::vector<std::unique_ptr<GSRasterizerWorker>> m_workers;
  std::vector<uint8_t> m_band_owner;
  int32_t m_shift;
};

} // namespace VEMUX_ISA
