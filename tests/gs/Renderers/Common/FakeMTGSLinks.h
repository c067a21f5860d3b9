#pragma once

#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/MTGSLinks.h"

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

enum class GSVSyncMode : uint8_t;

// What the GS thread queue reaches, recorded: the GS entry layer's calls with their arguments,
// the EE side's registers, three GIF path buffers and a VU1 packet queue the test fills.
class FakeMTGSLinks : public MTGSLinks
{
public:
  struct Vsync
  {
    uint32_t field;
    bool registers_written;
    // From the GS thread's register copy when the vsync ran.
    uint64_t pmode, bgcolor, csr, imr, siglblid;
  };

  FakeMTGSLinks()
  {
    for (std::vector<uint8_t>& buffer : path_buffers)
      buffer.resize(0x10000);
  }

  // Everything recorded so far, under the lock (the GS thread writes while the test reads).
  template <typename F>
  auto Inspect(F f)
  {
    std::lock_guard lock(mutex);
    return f(*this);
  }

  bool GSopen(const VemuxConfig::GraphicsOptions&, GSRendererType, GSPrivilegedRegs* regs, GSVSyncMode,
              bool) override
  {
    std::lock_guard lock(mutex);
    calls.push_back("open");
    gs_regs = regs;
    return open_result;
  }
  void GSTearDown() override { Record("teardown"); }
  void GSvsync(uint32_t field, bool registers_written) override
  {
    if (on_vsync)
      on_vsync();
    std::lock_guard lock(mutex);
    vsyncs.push_back({field, registers_written, gs_regs->PMODE, gs_regs->BGCOLOR, gs_regs->CSR, gs_regs->IMR,
                      gs_regs->SIGLBLID});
  }
  int32_t GSSaveOrLoadState(int32_t mode, GSFreezeData* data) override
  {
    if (on_freeze)
      return on_freeze(mode, data);
    std::lock_guard lock(mutex);
    calls.push_back("freeze " + std::to_string(mode));
    freeze_regs = *gs_regs;
    return data && data->size == 0 ? -1 : 0;
  }
  void GSResetState(bool hardware) override { Record(hardware ? "reset hardware" : "reset soft"); }
  void GSResetGifPaths(uint32_t mask) override { Record("gif paths " + std::to_string(mask)); }
  void GSTransferGif(const uint8_t* data, uint32_t quadwords) override
  {
    if (on_transfer)
      return on_transfer(data, quadwords);
    std::lock_guard lock(mutex);
    transfers.emplace_back(data, data + size_t{quadwords} * 16);
  }
  void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords) override
  {
    for (uint32_t i = 0; i < quadwords * 2; i++)
      destination[i] = 0xF1F0000000000000ull + i;
    Record("read fifo " + std::to_string(quadwords));
  }
  void GSReadLocalMemoryNow(uint64_t* destination, uint32_t quadwords, uint64_t bitbltbuf, uint64_t trxpos,
                            uint64_t trxreg) override
  {
    for (uint32_t i = 0; i < quadwords * 2; i++)
      destination[i] = 0xAAAA000000000000ull + i;
    Record("read now " + std::to_string(quadwords) + " " + std::to_string(bitbltbuf) + " " +
           std::to_string(trxpos) + " " + std::to_string(trxreg));
  }
  void GSRedisplayCurrentFrame() override { Record("redisplay"); }
  void GSPacePresentation() override { Record("pace"); }
  bool GSHasOutputWindow() override { return true; }
  void GSGameChanged() override { Record("game changed"); }
  void GSUpdateConfig(const VemuxConfig::GraphicsOptions& options) override
  {
    Record("update config " + std::to_string(options.VsyncQueueSize));
  }
  void GSApplyVSyncMode(GSVSyncMode mode, bool allow) override
  {
    Record("vsync mode " + std::to_string(static_cast<int>(mode)) + (allow ? " throttle" : ""));
  }
  void GSSetSoftwareRendering(bool software, GSInterlaceMode interlace) override
  {
    Record(std::string(software ? "software" : "hardware") + " " + std::to_string(static_cast<int>(interlace)));
  }
  bool GSCaptureFrameToMemory(uint32_t width, uint32_t height, bool, bool, uint32_t* out_width, uint32_t* out_height,
                              std::vector<uint32_t>* pixels) override
  {
    if (capture_fails)
      return false;
    *out_width = width;
    *out_height = height;
    pixels->assign(size_t{width} * height, 0xFF00FF00u);
    return true;
  }
  void GSResizeOutputWindow(uint32_t width, uint32_t height, float) override
  {
    Record("resize " + std::to_string(width) + "x" + std::to_string(height));
  }
  void GSRecreateOutputWindow() override { Record("recreate window"); }

  bool IsVMRunning() override { return vm_running.load(); }
  bool IsVMPaused() override { return !vm_running.load(); }
  GSVSyncMode EffectiveVSyncMode() override { return static_cast<GSVSyncMode>(0); }
  bool PresentThrottleAllowed() override { return false; }

  GSPrivilegedRegs& EERegisters() override { return ee_regs; }
  void EETransferRegisters(uint64_t* bitbltbuf, uint64_t* trxpos, uint64_t* trxreg) override
  {
    *bitbltbuf = 0x11, *trxpos = 0x22, *trxreg = 0x33;
  }
  std::atomic<int32_t>& GifPathQueuedBytes(uint32_t path) override { return queued_bytes[path]; }
  const uint8_t* GifPathBuffer(uint32_t path) override { return path_buffers[path].data(); }

  bool TryTakeVU1PacketCount() override { return vu1_semaphore.try_acquire(); }
  void WaitVU1PacketCount() override { vu1_semaphore.acquire(); }
  bool PeekVU1Packet(uint32_t* offset, uint32_t* size, uint32_t* extra) override
  {
    std::lock_guard lock(vu1_mutex);
    if (vu1_queue.empty())
      return false;
    *offset = vu1_queue.front()[0], *size = vu1_queue.front()[1], *extra = vu1_queue.front()[2];
    return true;
  }
  void PopVU1Packet() override
  {
    std::lock_guard lock(vu1_mutex);
    vu1_queue.pop_front();
  }
  uint32_t VU1PacketsOutstanding() override
  {
    std::lock_guard lock(vu1_mutex);
    return static_cast<uint32_t>(vu1_queue.size());
  }
  // The VU1 thread's side: queue a descriptor, then post the semaphore.
  void PushVU1Packet(uint32_t offset, uint32_t size, uint32_t extra)
  {
    {
      std::lock_guard lock(vu1_mutex);
      vu1_queue.push_back({offset, size, extra});
    }
    vu1_semaphore.release();
  }

  void Record(std::string call)
  {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }

  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<Vsync> vsyncs;
  std::vector<std::vector<uint8_t>> transfers;
  GSPrivilegedRegs freeze_regs{};
  GSPrivilegedRegs* gs_regs = nullptr;
  bool open_result = true;
  std::atomic<bool> vm_running{true};
  // Run on the GS thread outside the lock: at the start of every vsync, and in place of the
  // recording of transfers and state requests.
  std::function<void()> on_vsync;
  std::function<void(const uint8_t*, uint32_t)> on_transfer;
  std::function<int32_t(int32_t, GSFreezeData*)> on_freeze;
  // The frame capture answers that the GS has no picture.
  bool capture_fails = false;

  GSPrivilegedRegs ee_regs{};
  std::array<std::atomic<int32_t>, 3> queued_bytes{};
  std::array<std::vector<uint8_t>, 3> path_buffers;

  std::mutex vu1_mutex;
  std::deque<std::array<uint32_t, 3>> vu1_queue;
  std::counting_semaphore<> vu1_semaphore{0};
};
