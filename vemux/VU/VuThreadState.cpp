// The "MTVU" section: the run-cycle history and the posted events. Loading rebuilds the thread's
// VU1 memories, VU1's first registers and its VIF1 row and column through the ring, so that they
// are in place before the next program runs.
#include "vemux/VU/VuThread.h"

#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Logger.h"

#include <cstring>

namespace {

// The thread's copies of what the EE side holds, queued in the order the thread applies them.
void RebuildThreadCopies(VU_Thread& vu)
{
  if (!vu.IsOpen())
  {
    // No thread owns the copies: they are set here.
    std::memcpy(vu.vifState.col, vif1State.col, sizeof(vif1State.col));
    std::memcpy(vu.vifState.row, vif1State.row, sizeof(vif1State.row));
    return;
  }
  vu.QueueColumnWrite(vif1State.col);
  vu.QueueRowWrite(vif1State.row);
  vu.QueueMicroMemoryWrite(0, vu1Regs.microMem, kVu1MemoryBytes);
  vu.QueueDataMemoryWrite(0, vu1Regs.dataMem, kVu1MemoryBytes);
  uint32_t vi[2], vf[8];
  std::memcpy(vi, vu1Regs.VI, sizeof(vi));
  std::memcpy(vf, vu1Regs.VF, sizeof(vf));
  vu.QueueWords(VU_Thread::kRestoreVi, vi, 2);
  vu.QueueWords(VU_Thread::kRestoreVf, vf, 8);
}

} // namespace

bool vuFreezeThreadState(SaveStateBase& state)
{
  VU_Thread& vu = mtvuThread;
  if (state.IsWriting())
    vu.WaitUntilIdle();
  if (!state.CheckSectionTag("MTVU"))
    return false;
  uint32_t cycles[4];
  for (int i = 0; i < 4; ++i)
    cycles[i] = vu.runCycles[i].load(std::memory_order_acquire);
  uint32_t events = vu.events.load(std::memory_order_acquire);
  uint64_t signal = vu.signalValue.load(std::memory_order_acquire);
  uint64_t label = vu.labelValue.load(std::memory_order_acquire);
  uint32_t index = vu.runCyclesIndex;
  if (state.IsLoading())
  {
    vu.WaitUntilIdle();
    vu.Reset();
    RebuildThreadCopies(vu);
  }
  state.Transfer(cycles);
  state.Transfer(events);
  state.Transfer(signal);
  state.Transfer(label);
  state.Transfer(index);
  if (state.HasError())
    return false;
  if (state.IsLoading())
  {
    // The index picks the history slot the next program's cycles go to.
    if (index >= 4)
    {
      LogError("MTVU: run-cycle position %u is out of range; state refused", index);
      state.MarkError();
      return false;
    }
    for (int i = 0; i < 4; ++i)
      vu.runCycles[i].store(cycles[i], std::memory_order_release);
    vu.events.store(events, std::memory_order_release);
    vu.signalValue.store(signal, std::memory_order_release);
    vu.labelValue.store(label, std::memory_order_release);
    vu.runCyclesIndex = index;
  }
  return !state.HasError();
}

void vuInstallThreadFreeze()
{
  SaveStateFreezes().vuThreadState = vuFreezeThreadState;
}
