#include "vemux/GS/Renderers/Common/MTGS.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/Threading.h"
#include "common/WorkerGate.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/MTGSLinks.h"
#include "vemux/Host/Host.h"

#include <xmmintrin.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

MTGSLinks::~MTGSLinks() = default;

namespace {

constexpr uint32_t kRingMask = MTGS::kRingEntries - 1;
// Entries of a vsync after its command: the first 240 register bytes, CSR/IMR/SIGLBLID, the flag.
constexpr uint32_t kVsyncTrailingEntries = 17;
constexpr uint32_t kVsyncRegisterEntries = 15;
// Queued weight after which a GIF packet wakes the GS thread.
constexpr int32_t kWakeWeight = 8193;
constexpr uint64_t kCsrField = 1u << 13;

struct alignas(16) RingEntry
{
  uint32_t word[4];
};

alignas(64) RingEntry s_ring[MTGS::kRingEntries];
alignas(64) std::atomic<uint32_t> s_write_pos{0};
alignas(64) std::atomic<uint32_t> s_read_pos{0};

alignas(64) GSPrivilegedRegs s_gs_regs;

std::atomic<bool> s_open{false};
std::atomic<bool> s_shutdown{false};
std::atomic<bool> s_ring_full{false};
std::atomic<int32_t> s_space_wait_count{0};
std::atomic<int32_t> s_queued_vsyncs{0};
std::atomic<bool> s_vsync_signal{false};
std::atomic<bool> s_run_idle{false};
int32_t s_entries_since_wake = 0;

MTGSLinks* s_mtgs_links = nullptr;

Threading::WorkerGate s_gate;
Threading::CountingSemaphore s_space_semaphore;
Threading::CountingSemaphore s_vsync_semaphore;
Threading::CountingSemaphore s_open_close_semaphore;
Threading::Thread s_thread;
std::mutex s_serving_mutex;

// Calls queued while no GS thread is open, for the GS owner to run.
std::mutex s_owner_call_mutex;
std::vector<std::function<void()>> s_owner_calls;

void Assert(const char* function, const char* message)
{
  ReportAssertionFailure(__FILE__, __LINE__, function, message);
}

uint64_t LoadPointerWords(const RingEntry& entry)
{
  uint64_t value;
  std::memcpy(&value, &entry.word[2], sizeof(value));
  return value;
}

void StorePointerWords(RingEntry& entry, const void* pointer)
{
  const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
  std::memcpy(&entry.word[2], &value, sizeof(value));
}

uint32_t FreeSpace()
{
  const uint32_t read = s_read_pos.load(std::memory_order_acquire);
  const uint32_t write = s_write_pos.load(std::memory_order_relaxed);
  return read > write ? read - write : read - write + MTGS::kRingEntries;
}

void WakeGSThread()
{
  s_gate.NotifyOfWork();
  s_entries_since_wake = 0;
}

// Never lets the ring fill completely: a full ring would look empty.
void PrepareRingSpace(uint32_t needed)
{
  uint32_t free = FreeSpace();
  if (free > needed)
    return;
  // Sleep until about a quarter of the entries in use have been consumed.
  s_space_wait_count.store(static_cast<int32_t>((MTGS::kRingEntries - free) / 4), std::memory_order_release);
  do
  {
    s_ring_full.store(true, std::memory_order_release);
    WakeGSThread();
    s_space_semaphore.Wait();
    free = FreeSpace();
  } while (free <= needed);
}

RingEntry& EntryAt(uint32_t pos)
{
  return s_ring[pos & kRingMask];
}

// Writes a one-entry command and publishes it.
RingEntry& QueueEntry(MTGS::Command command, uint32_t word1)
{
  PrepareRingSpace(1);
  const uint32_t pos = s_write_pos.load(std::memory_order_relaxed);
  RingEntry& entry = EntryAt(pos);
  entry.word[0] = static_cast<uint32_t>(command);
  entry.word[1] = word1;
  return entry;
}

void Publish(uint32_t entries)
{
  s_write_pos.store((s_write_pos.load(std::memory_order_relaxed) + entries) & kRingMask, std::memory_order_release);
}

void QueuePointerCommand(MTGS::Command command, uint32_t word1, const void* pointer)
{
  RingEntry& entry = QueueEntry(command, word1);
  StorePointerWords(entry, pointer);
  Publish(1);
  s_entries_since_wake++;
}

void ExecuteVsync(uint32_t pos)
{
  uint8_t* regs = reinterpret_cast<uint8_t*>(&s_gs_regs);
  for (uint32_t i = 0; i < kVsyncRegisterEntries; i++)
    std::memcpy(regs + 16 * i, EntryAt(pos + 1 + i).word, 16);
  const RingEntry& status = EntryAt(pos + 16);
  s_gs_regs.CSR = status.word[0];
  s_gs_regs.IMR = status.word[1];
  std::memcpy(&s_gs_regs.SIGLBLID, &status.word[2], sizeof(uint64_t));
  const bool registers_written = EntryAt(pos + 17).word[0] != 0;
  s_mtgs_links->GSvsync((s_gs_regs.CSR & kCsrField) ? 0 : 1, registers_written);
  s_queued_vsyncs.fetch_sub(1, std::memory_order_acq_rel);
  if (s_vsync_signal.exchange(false, std::memory_order_acq_rel))
    s_vsync_semaphore.Post();
}

void ExecuteMTVUPacket(std::unique_lock<std::mutex>& lock)
{
  if (!s_mtgs_links->TryTakeVU1PacketCount())
  {
    lock.unlock();
    s_mtgs_links->WaitVU1PacketCount();
    lock.lock();
  }
  uint32_t offset = 0, size = 0, extra = 0;
  const bool queued = s_mtgs_links->PeekVU1Packet(&offset, &size, &extra);
  if (!queued)
  {
    LogError("MTVU: Expected gsPackQueue to have elements!");
    size = extra = 0;
  }
  if (size != 0)
    s_mtgs_links->GSTransferGif(s_mtgs_links->GifPathBuffer(0) + offset, size / 16);
  s_mtgs_links->GifPathQueuedBytes(0).fetch_sub(static_cast<int32_t>(size + extra), std::memory_order_acq_rel);
  // Only a descriptor that was there is taken: stepping past an empty queue would count the
  // whole queue as outstanding.
  if (queued)
    s_mtgs_links->PopVU1Packet();
}

// Executes the command at pos; returns the entries it used.
uint32_t Execute(uint32_t pos, std::unique_lock<std::mutex>& lock)
{
  const RingEntry& entry = EntryAt(pos);
  switch (static_cast<MTGS::Command>(entry.word[0]))
  {
    case MTGS::Command::Vsync:
      ExecuteVsync(pos);
      return 1 + kVsyncTrailingEntries;
    case MTGS::Command::Freeze:
    {
      MTGS::FreezeRequest* request = reinterpret_cast<MTGS::FreezeRequest*>(LoadPointerWords(entry));
      request->result = s_mtgs_links->GSSaveOrLoadState(static_cast<int32_t>(entry.word[1]), request->freeze_record);
      break;
    }
    case MTGS::Command::Reset: s_mtgs_links->GSResetState(entry.word[1] != 0); break;
    case MTGS::Command::SoftReset: s_mtgs_links->GSResetGifPaths(entry.word[1]); break;
    case MTGS::Command::GIFPathPacket:
    {
      const uint32_t offset = entry.word[1], size = entry.word[2], path = entry.word[3];
      if (offset != MTGS::kNoPacketOffset)
        s_mtgs_links->GSTransferGif(s_mtgs_links->GifPathBuffer(path) + offset, size / 16);
      s_mtgs_links->GifPathQueuedBytes(path).fetch_sub(static_cast<int32_t>(size), std::memory_order_acq_rel);
      break;
    }
    case MTGS::Command::MTVUPacket: ExecuteMTVUPacket(lock); break;
    case MTGS::Command::ReadFIFO:
      s_mtgs_links->GSStartAndReadFifo(reinterpret_cast<uint64_t*>(LoadPointerWords(entry)), entry.word[1]);
      break;
    case MTGS::Command::Call:
    {
      std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(LoadPointerWords(entry)));
      (*call)();
      break;
    }
  }
  return 1;
}

void DrainRing(std::unique_lock<std::mutex>& lock)
{
  for (;;)
  {
    const uint32_t read = s_read_pos.load(std::memory_order_relaxed);
    if (read == s_write_pos.load(std::memory_order_acquire))
      break;
    const uint32_t used = Execute(read, lock);
    // A hardware reset moves the read position onto the write position while a command runs;
    // the discarded commands stay discarded.
    uint32_t expected = read;
    s_read_pos.compare_exchange_strong(expected, (read + used) & kRingMask, std::memory_order_acq_rel);
    if (s_ring_full.load(std::memory_order_acquire) &&
        s_space_wait_count.fetch_sub(static_cast<int32_t>(used), std::memory_order_acq_rel) <= 0)
    {
      s_ring_full.store(false, std::memory_order_release);
      s_space_semaphore.Post();
    }
  }
  if (s_ring_full.exchange(false, std::memory_order_acq_rel))
  {
    s_space_wait_count.store(0, std::memory_order_release);
    s_space_semaphore.Post();
  }
  if (s_vsync_signal.exchange(false, std::memory_order_acq_rel))
    s_vsync_semaphore.Post();
}

void ServeUntilClosed()
{
  std::unique_lock lock(s_serving_mutex);
  for (;;)
  {
    if (s_run_idle.load(std::memory_order_acquire) && !s_mtgs_links->IsVMRunning() &&
        s_mtgs_links->GSHasOutputWindow())
    {
      if (!s_gate.ConsumeWork())
      {
        s_mtgs_links->GSRedisplayCurrentFrame();
        s_mtgs_links->GSPacePresentation();
      }
    }
    else
    {
      lock.unlock();
      s_gate.WaitForWork();
      lock.lock();
    }
    if (!s_open.load(std::memory_order_acquire))
      break;
    DrainRing(lock);
  }

  // Whatever is left in the ring is dropped with the GS.
  s_read_pos.store(s_write_pos.load(std::memory_order_acquire), std::memory_order_release);
  s_gate.Shutdown();
  lock.unlock();
  if (s_open.load(std::memory_order_acquire))
    Assert("MTGS::ThreadEntryPoint", "Open flag is clear on close");
  s_mtgs_links->GSTearDown();
  s_open_close_semaphore.Post();
  s_gate.Reset();
}

void ThreadEntryPoint()
{
  Threading::NameCurrentThread("GS");
  _mm_setcsr(0x1F80);
  for (;;)
  {
    while (!s_open.load(std::memory_order_acquire))
    {
      if (s_shutdown.load(std::memory_order_acquire))
      {
        s_gate.Shutdown();
        return;
      }
      s_gate.WaitForWork();
    }

    std::memcpy(&s_gs_regs, &s_mtgs_links->EERegisters(), sizeof(s_gs_regs));
    const VemuxConfig::GraphicsOptions& options = g_emulator_config.GS;
    const bool opened = s_mtgs_links->GSopen(options, options.Renderer, &s_gs_regs, s_mtgs_links->EffectiveVSyncMode(),
                                        s_mtgs_links->PresentThrottleAllowed());
    s_open.store(opened, std::memory_order_release);
    s_open_close_semaphore.Post();
    if (!opened)
      continue;
    // Calls queued while no GS thread was open are this thread's to run now, before any later one.
    MTGS::RunQueuedGSThreadCalls();
    ServeUntilClosed();
  }
}

// Closes the GS and ends the thread before the statics it uses are destroyed.
struct ThreadExit
{
  ~ThreadExit()
  {
    if (!s_thread.HasHandle())
      return;
    MTGS::CloseGSThread();
    s_shutdown.store(true, std::memory_order_release);
    s_gate.NotifyOfWork();
    s_thread.Join();
  }
} s_thread_exit;

bool HardwareDownloadsUnsynchronized()
{
  return g_emulator_config.GS.HWDownloadMode == 3;
}

void RequireOpen(const char* function, const char* message)
{
  if (!s_open.load(std::memory_order_acquire))
    Assert(function, message);
}

} // namespace

void MTGS::SetLinks(MTGSLinks* links)
{
  s_mtgs_links = links;
}

MTGSLinks* MTGS::InstalledLinks()
{
  return s_mtgs_links;
}

bool MTGS::StartThread()
{
  if (s_open.load(std::memory_order_acquire))
    return true;
  if (!s_thread.HasHandle())
  {
    s_shutdown.store(false, std::memory_order_release);
    if (!s_thread.Start(ThreadEntryPoint))
      return false;
  }
  s_open.store(true, std::memory_order_release);
  WakeGSThread();
  s_open_close_semaphore.Wait();
  if (!s_open.load(std::memory_order_acquire))
  {
    LogError("GS failed to open.");
    return false;
  }
  return true;
}

void MTGS::CloseGSThread()
{
  if (!s_open.load(std::memory_order_acquire))
    return;
  s_open.store(false, std::memory_order_release);
  WakeGSThread();
  s_open_close_semaphore.Wait();
}

bool MTGS::IsGSThreadOpen()
{
  return s_open.load(std::memory_order_acquire);
}

Threading::Thread& MTGS::GetGSThread()
{
  return s_thread;
}

int32_t MTGS::QueuedFrameCount()
{
  return s_queued_vsyncs.load(std::memory_order_acquire);
}

void MTGS::QueueVsync(bool registers_written)
{
  PrepareRingSpace(1 + kVsyncTrailingEntries);
  const uint32_t pos = s_write_pos.load(std::memory_order_relaxed);
  const GSPrivilegedRegs& ee = s_mtgs_links->EERegisters();
  const uint8_t* regs = reinterpret_cast<const uint8_t*>(&ee);
  for (uint32_t i = 0; i < kVsyncRegisterEntries; i++)
    std::memcpy(EntryAt(pos + 1 + i).word, regs + 16 * i, 16);
  RingEntry& status = EntryAt(pos + 16);
  status.word[0] = static_cast<uint32_t>(ee.CSR);
  status.word[1] = static_cast<uint32_t>(ee.IMR);
  std::memcpy(&status.word[2], &ee.SIGLBLID, sizeof(uint64_t));
  EntryAt(pos + 17).word[0] = registers_written ? 1 : 0;
  RingEntry& command = EntryAt(pos);
  command.word[0] = static_cast<uint32_t>(Command::Vsync);
  command.word[1] = kVsyncTrailingEntries;
  Publish(1 + kVsyncTrailingEntries);
  s_entries_since_wake += kVsyncTrailingEntries;
  WakeGSThread();

  const int32_t limit = g_emulator_config.GS.VsyncQueueSize;
  if (s_queued_vsyncs.fetch_add(1, std::memory_order_acq_rel) < limit)
    return;
  s_vsync_signal.store(true, std::memory_order_seq_cst);
  // The GS thread may have executed vsyncs since the count was taken and gone to sleep without
  // seeing the flag: then take the flag back instead of waiting for a post that never comes.
  if (s_queued_vsyncs.load(std::memory_order_seq_cst) <= limit &&
      s_vsync_signal.exchange(false, std::memory_order_seq_cst))
    return;
  s_vsync_semaphore.Wait();
}

void MTGS::QueueGSReset(bool hardware)
{
  if (!hardware)
  {
    QueueEntry(Command::Reset, 0);
    Publish(1);
    s_entries_since_wake++;
    return;
  }
  s_read_pos.store(s_write_pos.load(std::memory_order_relaxed), std::memory_order_release);
  s_queued_vsyncs.store(0, std::memory_order_release);
  s_vsync_signal.store(false, std::memory_order_release);
  QueueEntry(Command::Reset, 1);
  Publish(1);
  WakeGSThread();
}

void MTGS::SendSimplePacket(Command command, uint32_t word1, uint32_t word2, uint32_t word3)
{
  RingEntry& entry = QueueEntry(command, word1);
  entry.word[2] = word2;
  entry.word[3] = word3;
  Publish(1);
  s_entries_since_wake += 1 + static_cast<int32_t>(word2 / 16);
  if (s_entries_since_wake >= kWakeWeight)
    WakeGSThread();
}

void MTGS::QueueGIFPathPacket(GIFPathPacketRange packet, uint32_t path)
{
  s_mtgs_links->GifPathQueuedBytes(path).fetch_add(static_cast<int32_t>(packet.size), std::memory_order_acq_rel);
  SendSimplePacket(Command::GIFPathPacket, packet.offset, packet.size, path);
}

void MTGS::QueueGIFPathRelease(uint32_t size, uint32_t path)
{
  s_mtgs_links->GifPathQueuedBytes(path).fetch_add(static_cast<int32_t>(size), std::memory_order_acq_rel);
  SendSimplePacket(Command::GIFPathPacket, kNoPacketOffset, size, path);
}

void MTGS::QueueMTVUPacket(uint32_t path)
{
  SendSimplePacket(Command::MTVUPacket, 0, 0, path);
}

void MTGS::QueueReadFIFO(uint64_t* destination, uint32_t quadwords)
{
  const uint8_t mode = g_emulator_config.GS.HWDownloadMode;
  if (mode >= 3 && GSRendererIsHardware())
  {
    if (mode == 3)
    {
      uint64_t bitbltbuf, trxpos, trxreg;
      s_mtgs_links->EETransferRegisters(&bitbltbuf, &trxpos, &trxreg);
      s_mtgs_links->GSReadLocalMemoryNow(destination, quadwords, bitbltbuf, trxpos, trxreg);
    }
    else
    {
      std::memset(destination, 0, size_t{quadwords} * 16);
    }
    return;
  }
  QueuePointerCommand(Command::ReadFIFO, quadwords, destination);
  if (s_open.load(std::memory_order_acquire))
    WakeGSThread();
  WaitGS(false, false, false);
}

void MTGS::Freeze(int32_t mode, FreezeRequest* request)
{
  RequireOpen("MTGS::Freeze", "GS thread is open");
  if (mode == 0)
    WaitGS(true, false, false);
  QueuePointerCommand(Command::Freeze, static_cast<uint32_t>(mode), request);
  if (s_open.load(std::memory_order_acquire))
    WakeGSThread();
  WaitGS(false, false, false);
}

void MTGS::WaitGS(bool sync_registers, bool weak, bool mtvu)
{
  if (!s_open.load(std::memory_order_acquire))
    return;
  WakeGSThread();
  if (weak && mtvu)
  {
    const uint32_t outstanding = s_mtgs_links->VU1PacketsOutstanding();
    if (outstanding != 0)
    {
      do
      {
        // The GS thread holds the mutex while it executes: taking it waits for a step. Giving
        // the processor up between tries lets the GS thread take the mutex back.
        {
          std::lock_guard step(s_serving_mutex);
        }
        std::this_thread::yield();
      } while (s_mtgs_links->VU1PacketsOutstanding() == outstanding);
    }
  }
  else if (!s_gate.WaitUntilIdle())
  {
    Assert("MTGS::WaitGS", "MTGS Thread Died");
  }
  if (sync_registers)
    std::memcpy(&s_gs_regs, &s_mtgs_links->EERegisters(), sizeof(s_gs_regs));
}

void MTGS::WaitGSForMTVU(bool mtvu)
{
  WaitGS(false, true, mtvu);
}

void MTGS::QueueGSThreadCall(std::function<void()> call)
{
  if (!s_open.load(std::memory_order_acquire))
  {
    const std::lock_guard lock(s_owner_call_mutex);
    s_owner_calls.push_back(std::move(call));
    return;
  }
  auto* heap_call = new std::function<void()>(std::move(call));
  QueuePointerCommand(Command::Call, 0, heap_call);
  WakeGSThread();
}

void MTGS::RunQueuedGSThreadCalls()
{
  // Taken out of the list first, so a call may queue further calls; those run next time.
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(s_owner_call_mutex);
    calls.swap(s_owner_calls);
  }
  for (std::function<void()>& call : calls)
    call();
}

void MTGS::GameChanged()
{
  RequireOpen("MTGS::GameChanged", "MTGS is running");
  QueueGSThreadCall([] { s_mtgs_links->GSGameChanged(); });
}

void MTGS::ApplySettings()
{
  RequireOpen("MTGS::ApplySettings", "MTGS is running");
  QueueGSThreadCall([options = g_emulator_config.GS] { s_mtgs_links->GSUpdateConfig(options); });
  if (HardwareDownloadsUnsynchronized())
    WaitGS(false, false, false);
}

void MTGS::SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  RequireOpen("MTGS::SetVSyncMode", "MTGS is running");
  QueueGSThreadCall([mode, allow_present_throttle] { s_mtgs_links->GSApplyVSyncMode(mode, allow_present_throttle); });
}

void MTGS::SetSoftwareRendering(bool software, GSInterlaceMode interlace, bool show_message)
{
  RequireOpen("MTGS::SetSoftwareRendering", "MTGS is running");
  if (show_message)
  {
    GSMessages::QueueIconOSDMessage(
      "SwitchRenderer", "\xee\x8b\x8a",
      Host::LookupTranslationAsString("GS", software ? "Switching to Software Renderer..."
                                                     : "Switching to Hardware Renderer..."),
      2.5f);
  }
  QueueGSThreadCall([software, interlace] { s_mtgs_links->GSSetSoftwareRendering(software, interlace); });
  if (HardwareDownloadsUnsynchronized())
    WaitGS(false, false, false);
}

void MTGS::FlipSoftwareRendering()
{
  SetSoftwareRendering(GSRendererIsHardware(), g_emulator_config.GS.deinterlace_mode, true);
}

bool MTGS::SaveMemorySnapshot(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                              uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* out_pixels)
{
  // The call writes into the caller's variables: it is queued only when the GS thread will run
  // it before this function returns.
  if (!s_open.load(std::memory_order_acquire))
    return false;
  bool result = false;
  QueueGSThreadCall([=, &result] {
    result = s_mtgs_links->GSCaptureFrameToMemory(width, height, apply_aspect, crop_borders, out_width, out_height,
                                             out_pixels);
  });
  WaitGS(false, false, false);
  return result;
}

void MTGS::PresentCurrentFrame()
{
  if (s_run_idle.load(std::memory_order_acquire))
    return;
  QueueGSThreadCall([] { s_mtgs_links->GSRedisplayCurrentFrame(); });
}

void MTGS::SetPresentWhileIdle(bool present)
{
  s_run_idle.store(present, std::memory_order_release);
}

void MTGS::ResizeDisplayWindow(uint32_t width, uint32_t height, float scale)
{
  QueueGSThreadCall([width, height, scale] {
    s_mtgs_links->GSResizeOutputWindow(width, height, scale);
    if (s_mtgs_links->IsVMPaused())
      s_mtgs_links->GSRedisplayCurrentFrame();
  });
}

void MTGS::UpdateDisplayWindow()
{
  QueueGSThreadCall([] {
    s_mtgs_links->GSRecreateOutputWindow();
    if (s_mtgs_links->IsVMPaused())
    {
      s_mtgs_links->GSRedisplayCurrentFrame();
      s_mtgs_links->GSRedisplayCurrentFrame();
    }
  });
}
