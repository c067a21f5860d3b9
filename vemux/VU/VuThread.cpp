// The EE's side of the VU1 thread: opening and closing it, the producer side of the command ring
// with its space reservation, and the program start with the EE time it is charged.
#include "vemux/VU/VuThread.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

VU_Thread mtvuThread;

namespace {

// The producer keeps this many words of distance behind a reader that is ahead of it.
constexpr int32_t kReaderDistance = 0x1000;
constexpr uint32_t kMinimumBusyCycles = 4;
constexpr uint32_t kLargestCharge = 3000;

constexpr uint32_t WordsFor(uint32_t bytes)
{
  return (bytes + 3) / 4;
}

} // namespace

bool vuThreadInUse()
{
  return g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}

VU_Thread::VU_Thread()
{
  Reset();
  gifVu1ThreadEvents = this;
}

VU_Thread::~VU_Thread()
{
  Close();
  gifVu1ThreadEvents = nullptr;
}

bool VU_Thread::Open()
{
  if (m_open)
    return true;
  shutdown.store(false, std::memory_order_relaxed);
  gate.Reset();
  if (!thread.Start([this] { RunLoop(); }))
  {
    LogError("MTVU: the VU1 thread could not be started");
    return false;
  }
  m_open = true;
  m_drop_logged = false;
  return true;
}

void VU_Thread::Close()
{
  if (!m_open)
    return;
  shutdown.store(true, std::memory_order_release);
  gate.NotifyOfWork();
  thread.Join();
  m_open = false;
  // What the thread did not take is gone; the ring starts empty again.
  readPos = writePos = 0;
  readPosShared.store(0, std::memory_order_seq_cst);
  writePosShared.store(0, std::memory_order_seq_cst);
}

void VU_Thread::Reset()
{
  readPos = writePos = 0;
  readPosShared.store(0, std::memory_order_seq_cst);
  writePosShared.store(0, std::memory_order_seq_cst);
  vifState = VifUnitState{};
  vifRegs = VifRegisters{};
  for (std::atomic<uint32_t>& cycles : runCycles)
    cycles.store(0, std::memory_order_relaxed);
  runCyclesIndex = 0;
  events.store(0, std::memory_order_relaxed);
}

bool VU_Thread::CanQueue()
{
  if (m_open)
    return true;
  if (!m_drop_logged)
  {
    LogError("MTVU: a command was queued while the VU1 thread is not open; it is dropped");
    m_drop_logged = true;
  }
  return false;
}

void VU_Thread::ReserveSpace(uint32_t words)
{
  const int32_t n = static_cast<int32_t>(words);
  // While the reader stands in the way the producer sleeps until the thread has run dry; the
  // conditions then hold, since the reader stands on the write position.
  const auto wait_for = [this](auto&& clear) {
    while (!clear(readPosShared.load(std::memory_order_acquire)))
    {
      gate.NotifyOfWork();
      if (!gate.WaitUntilIdle())
        return;
    }
  };
  if (writePos + n >= static_cast<int32_t>(kRingWords))
  {
    // The wrap may not leave the reader on word 0 with commands still ahead of it: the ring would
    // then look empty.
    wait_for([this](int32_t read) { return read <= writePos && read != 0; });
    ring[writePos] = kWrap;
    writePos = 0;
    writePosShared.store(0, std::memory_order_release);
  }
  wait_for([this, n](int32_t read) { return read <= writePos || read > writePos + n + kReaderDistance; });
}

void VU_Thread::Publish()
{
  writePosShared.store(writePos, std::memory_order_release);
  gate.NotifyOfWork();
}

void VU_Thread::WriteBytes(const void* data, uint32_t size)
{
  const uint32_t words = WordsFor(size);
  if (words != 0)
    ring[writePos + words - 1] = 0;
  std::memcpy(&ring[writePos], data, size);
  writePos += static_cast<int32_t>(words);
}

void VU_Thread::QueueExecute(int32_t start, uint32_t top, uint32_t itop, uint32_t fbrstWord)
{
  ApplyPendingEvents();
  if (!CanQueue())
    return;
  // The history of the programs before this one, read before the thread can add this one.
  const uint32_t busy = std::max(AverageRunCycles(), kMinimumBusyCycles);
  ReserveSpace(5);
  WriteWord(kExecute);
  WriteWord(static_cast<uint32_t>(start));
  WriteWord(top);
  WriteWord(itop);
  WriteWord(fbrstWord);
  Publish();

  if (vuThreadInUse())
  {
    gifUnit.paths[0].vuPacketsPending++;
    const uint32_t stat = *gifUnit.gifStat;
    if (!(stat & (kGifStatPse | kGifStatDir)) && !gifUnit.signal.queued)
      gifUnit.RunPaths(false);
  }
  gate.NotifyOfWork();

  const uint64_t charge = uint64_t{std::min(busy, kLargestCharge)} * g_emulator_config.Speedhacks.EECycleSkip;
  eeCpuRegs.cycle += charge;
  vu0Regs.cycle += charge;
  ApplyPendingEvents();
  if (!g_emulator_config.Speedhacks.vu1Instant)
  {
    vpuStat() |= VpuStat::Vu1Running;
    eeScheduleEvent(kEeEventVu1ThreadBusy, static_cast<int32_t>(busy));
  }
}

uint32_t VU_Thread::AverageRunCycles() const
{
  uint64_t sum = 0;
  for (const std::atomic<uint32_t>& cycles : runCycles)
    sum += cycles.load(std::memory_order_acquire);
  return static_cast<uint32_t>(sum / 4);
}

void VU_Thread::QueueMemoryWrite(Command command, uint32_t address, const void* data, uint32_t size)
{
  if (!CanQueue())
    return;
  ReserveSpace(WordsFor(size) + 3);
  WriteWord(command);
  WriteWord(address);
  WriteWord(size);
  WriteBytes(data, size);
  Publish();
}

void VU_Thread::QueueMicroMemoryWrite(uint32_t address, const void* data, uint32_t size)
{
  QueueMemoryWrite(kMicroMemoryWrite, address, data, size);
}

void VU_Thread::QueueDataMemoryWrite(uint32_t address, const void* data, uint32_t size)
{
  QueueMemoryWrite(kDataMemoryWrite, address, data, size);
}

void VU_Thread::QueueWords(Command command, const uint32_t* words, uint32_t count)
{
  if (!CanQueue())
    return;
  ReserveSpace(count + 1);
  WriteWord(command);
  for (uint32_t i = 0; i < count; ++i)
    WriteWord(words[i]);
  Publish();
}

void VU_Thread::QueueColumnWrite(const uint32_t column[4])
{
  QueueWords(kColumnWrite, column, 4);
}

void VU_Thread::QueueRowWrite(const uint32_t row[4])
{
  QueueWords(kRowWrite, row, 4);
}

void VU_Thread::QueueVifUnpack(const VifUnitState& state, const VifRegisters& regs, const uint8_t* data,
                               uint32_t size)
{
  // The unpack's part of the unit state, cmdAddr through dataAlignment, in 8 words.
  constexpr size_t kStateBytes = offsetof(VifUnitState, dataAlignment) + 1 - offsetof(VifUnitState, cmdAddr);
  if (!CanQueue())
    return;
  ReserveSpace(WordsFor(size) + 16 + kVuThreadUnpackPadWords);
  WriteWord(kVifUnpack);
  uint32_t words[8] = {};
  std::memcpy(words, &state.cmdAddr, kStateBytes);
  for (uint32_t word : words)
    WriteWord(word);
  for (const VifRegisters::Slot* slot : {&regs.cycle, &regs.mode, &regs.num, &regs.mask, &regs.itop, &regs.top})
    WriteWord(slot->value);
  WriteWord(size);
  WriteBytes(data, size);
  for (uint32_t i = 0; i < kVuThreadUnpackPadWords; ++i)
    WriteWord(0);
  Publish();
}

void VU_Thread::WaitUntilIdle()
{
  if (!m_open)
    return;
  gate.NotifyOfWork();
  gate.WaitUntilIdle();
}

bool VU_Thread::TryTakeRunDone()
{
  return runDoneCount.fetch_sub(1, std::memory_order_acquire) > 0;
}

void VU_Thread::WaitRunDone()
{
  runDoneSemaphore.Wait();
}
