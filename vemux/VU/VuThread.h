// VU1 on a thread of its own ("MTVU"): the EE queues program starts, VU1 memory writes, VIF1 row
// and column copies and VIF1 unpacks into a single-producer, single-consumer command ring; the
// thread replays them in order, hands each program's GS data to the GS thread and posts what the
// EE must see (SIGNAL, FINISH, LABEL, program end, stop by a D or T bit) in an atomic event word
// that the EE applies.
#pragma once

#include "common/Threading.h"
#include "common/WorkerGate.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/VIF/VifState.h"

#include <atomic>
#include <cstdint>

class SaveStateBase;

// Zero words behind an unpack's data in the ring, so that reads past its end stay inside the
// command.
inline constexpr uint32_t kVuThreadUnpackPadWords = 4;

class VU_Thread final : public GifVu1ThreadEvents
{
public:
  static constexpr uint32_t kRingWords = 0x400000;

  // Command codes, each followed by its payload words in the ring.
  enum Command : uint32_t
  {
    kExecute = 0,
    kMicroMemoryWrite = 1,
    kDataMemoryWrite = 2,
    kRestoreVi = 3,
    kRestoreVf = 4,
    kColumnWrite = 5,
    kRowWrite = 6,
    kVifUnpack = 7,
    kWrap = 8,
  };

  // Event bits.
  static constexpr uint32_t kEventFinish = 1u << 0;
  static constexpr uint32_t kEventSignal = 1u << 1;
  static constexpr uint32_t kEventLabel = 1u << 2;
  static constexpr uint32_t kEventProgramEnded = 1u << 3;
  static constexpr uint32_t kEventStopped = 1u << 4;

  VU_Thread();
  ~VU_Thread();
  VU_Thread(const VU_Thread&) = delete;
  VU_Thread& operator=(const VU_Thread&) = delete;

  // Starts the thread when it is not running; false when it could not be created.
  bool Open();
  bool IsOpen() const { return m_open; }
  // Stops the thread (pending commands are dropped) and joins it; Open starts it again.
  void Close();

  // Producer side (EE thread). Queueing while the thread is not open is logged and does nothing.
  // `start` is an instruction index, or -1 for VU1's TPC.
  void QueueExecute(int32_t start, uint32_t top, uint32_t itop, uint32_t fbrst);
  void QueueMicroMemoryWrite(uint32_t address, const void* data, uint32_t size);
  void QueueDataMemoryWrite(uint32_t address, const void* data, uint32_t size);
  void QueueColumnWrite(const uint32_t column[4]);
  void QueueRowWrite(const uint32_t row[4]);
  // VIF1's unit state and registers as they stand after an UNPACK's setup, with its data: `size`
  // bytes that the unpack may read.
  void QueueVifUnpack(const VifUnitState& state, const VifRegisters& regs, const uint8_t* data, uint32_t size);
  // A command with its payload words: the save-state reloads of VU1's first VI (2 words) and VF
  // (8 words) registers, the row and column copies (4 words).
  void QueueWords(Command command, const uint32_t* words, uint32_t count);
  // Blocks until the thread has consumed every command; at once when it is not open.
  void WaitUntilIdle();
  void ApplyPendingEvents();
  // Ring positions, the thread's VIF1 copies, the run-cycle history and the events back to 0.
  void Reset();
  void ReserveSpace(uint32_t words);

  // GS thread side: one finished program's packet taken per PATH1 marker. TryTakeRunDone counts
  // the take; when it answers false the caller must WaitRunDone.
  bool TryTakeRunDone();
  void WaitRunDone();

  // Thread side: what the GIF unit and the VU1 code post.
  void PostSignal(uint64_t value) override;
  void PostFinish() override;
  void PostLabel(uint32_t id, uint32_t mask) override;
  void PostProgramEnded();
  void PostStopped();

  // Average of the last four programs' VU1 cycles.
  uint32_t AverageRunCycles() const;

  uint32_t ring[kRingWords];
  alignas(64) std::atomic<int32_t> readPosShared{0};
  alignas(64) std::atomic<int32_t> writePosShared{0};
  alignas(64) int32_t readPos = 0;
  int32_t writePos = 0;
  Threading::WorkerGate gate;
  std::atomic<bool> shutdown{false};
  Threading::Thread thread;
  VifUnitState vifState{};
  VifRegisters vifRegs{};
  Threading::OSSemaphore runDoneSemaphore;
  std::atomic<int32_t> runDoneCount{0};
  std::atomic<uint32_t> runCycles[4];
  uint32_t runCyclesIndex = 0;
  uint32_t fbrst = 0;
  std::atomic<uint32_t> events{0};
  std::atomic<uint64_t> labelValue{0};
  std::atomic<uint64_t> signalValue{0};
  // VU1's run bits of VPU-STAT as the code on the thread sees them; the EE keeps its own view.
  uint32_t runState = 0;

private:
  void RunLoop();
  void ExecuteCommand();
  void RunProgram(uint32_t start, uint32_t top, uint32_t itop, uint32_t fbrstWord);
  void UnpackCommand();
  // False (with a log line once per opening) when the thread is not there to take the command.
  bool CanQueue();
  void Publish();
  void WriteWord(uint32_t word) { ring[writePos++] = word; }
  void WriteBytes(const void* data, uint32_t size);
  void QueueMemoryWrite(Command command, uint32_t address, const void* data, uint32_t size);
  uint32_t ReadWord() { return ring[readPos++]; }

  bool m_open = false;
  bool m_drop_logged = false;
};

extern VU_Thread mtvuThread;

// "EnableVU1" and "vuThread" both on: VU1 runs on its thread.
bool vuThreadInUse();
// Whether the calling thread is the VU1 thread.
bool vuOnVu1Thread();
// The run bits a unit's micro code reads and writes: VPU-STAT, or for VU1 on its thread that
// thread's own copy.
uint32_t& vuRunState(int unit);

// The "MTVU" section, and its installation among the machine's save-state sections.
bool vuFreezeThreadState(SaveStateBase& state);
void vuInstallThreadFreeze();
