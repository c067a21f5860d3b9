// The VU1 thread's side of the ring: it sleeps on the gate until work is announced, then replays
// the commands in order, running programs on VU1 and handing their GS data to the GS thread.
#include "vemux/VU/VuThread.h"

#include "vemux/VIF/VifUnpack.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

thread_local bool tl_on_vu1_thread = false;

constexpr uint32_t kStartIndexMask = 0x7FF;

} // namespace

bool vuOnVu1Thread()
{
  return tl_on_vu1_thread;
}

// Kept out of line: inlined into the interpreter's loop, clang turned the choice into loads of both
// words and a select, so the VU1 thread read VPU-STAT while the EE thread wrote it (the value was
// dropped, but ThreadSanitizer reports the read as a race).
[[gnu::noinline]] uint32_t& vuRunState(int unit)
{
  if (unit == 1 && tl_on_vu1_thread)
    return mtvuThread.runState;
  return vpuStat();
}

void VU_Thread::RunLoop()
{
  Threading::NameCurrentThread("MTVU");
  tl_on_vu1_thread = true;
  for (;;)
  {
    gate.WaitForWork();
    if (shutdown.load(std::memory_order_acquire))
    {
      gate.Shutdown();
      return;
    }
    while (readPos != writePosShared.load(std::memory_order_acquire))
    {
      ExecuteCommand();
      readPosShared.store(readPos, std::memory_order_release);
    }
  }
}

void VU_Thread::ExecuteCommand()
{
  const uint32_t code = ReadWord();
  switch (code)
  {
    case kExecute:
    {
      const uint32_t start = ReadWord();
      const uint32_t top = ReadWord();
      const uint32_t itop = ReadWord();
      RunProgram(start, top, itop, ReadWord());
      break;
    }
    case kMicroMemoryWrite:
    case kDataMemoryWrite:
    {
      const uint32_t address = ReadWord() & (kVu1MemoryBytes - 1);
      const uint32_t size = ReadWord();
      const uint32_t* data = &ring[readPos];
      readPos += static_cast<int32_t>((size + 3) / 4);
      // Only what fits behind the address: the copy never leaves VU1 memory.
      const uint32_t bytes = std::min(size, kVu1MemoryBytes - address);
      if (code == kMicroMemoryWrite)
      {
        activeVu1Cpu->ClearPrograms(address, bytes);
        std::memcpy(vu1Regs.microMem + address, data, bytes);
      }
      else
      {
        std::memcpy(vu1Regs.dataMem + address, data, bytes);
      }
      break;
    }
    case kRestoreVi:
      std::memcpy(vu1Regs.VI, &ring[readPos], 8);
      readPos += 2;
      break;
    case kRestoreVf:
      std::memcpy(vu1Regs.VF, &ring[readPos], 32);
      readPos += 8;
      break;
    case kColumnWrite:
    case kRowWrite:
      std::memcpy(code == kColumnWrite ? vifState.col : vifState.row, &ring[readPos], 16);
      readPos += 4;
      break;
    case kVifUnpack: UnpackCommand(); break;
    case kWrap: readPos = 0; break;
    default:
      // Only this side's producer writes the ring; an unknown code means the rest cannot be read.
      LogError("MTVU: unknown command %u in the ring; the queued commands are dropped", code);
      readPos = writePosShared.load(std::memory_order_acquire);
      break;
  }
}

void VU_Thread::UnpackCommand()
{
  constexpr size_t kStateBytes = offsetof(VifUnitState, dataAlignment) + 1 - offsetof(VifUnitState, cmdAddr);
  std::memcpy(&vifState.cmdAddr, &ring[readPos], kStateBytes);
  readPos += 8;
  for (VifRegisters::Slot* slot : {&vifRegs.cycle, &vifRegs.mode, &vifRegs.num, &vifRegs.mask, &vifRegs.itop,
                                   &vifRegs.top})
    slot->value = ReadWord();
  const uint32_t size = ReadWord();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(&ring[readPos]);
  // The data, then the zero words that keep reads past its end inside the command.
  readPos += static_cast<int32_t>((size + 3) / 4 + kVuThreadUnpackPadWords);
  vifRunUnpack(VifUnpackTarget{1, &vifState, &vifRegs, vu1Regs.dataMem}, data, size);
}

void VU_Thread::RunProgram(uint32_t start, uint32_t top, uint32_t itop, uint32_t fbrstWord)
{
  VuRegisters& regs = vu1Regs;
  regs.cycle = 0;
  vifRegs.top.value = top;
  vifRegs.itop.value = itop;
  fbrst = fbrstWord;
  uint32_t& tpc = vuControl(regs, VuReg::Tpc);
  if (start == 0xFFFFFFFFu)
    start = tpc;
  else
    tpc = start = start & kStartIndexMask;
  runState = (runState & VpuStat::Vu1Xgkick) | VpuStat::Vu1Running;
  activeVu1Cpu->SetStartAddress(start * 8);
  activeVu1Cpu->ExecuteCycles(kVuForceStopCycles);
  if (runState & VpuStat::Vu1Running)
  {
    LogVerboseWarning("Force Stopping VU1, ran for too long");
    runState &= ~VpuStat::Vu1Running;
  }

  gifUnit.paths[0].PushVuPacket();
  if (runDoneCount.fetch_add(1, std::memory_order_acq_rel) < 0)
    runDoneSemaphore.Signal();
  runCycles[runCyclesIndex].store(static_cast<uint32_t>(regs.cycle), std::memory_order_release);
  runCyclesIndex = (runCyclesIndex + 1) % 4;
}
