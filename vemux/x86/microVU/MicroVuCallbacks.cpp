#include "vemux/x86/microVU/MicroVuCallbacks.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/VU/VuXgkick.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <algorithm>

namespace {

constexpr uint32_t kVu1MemorySize = 0x4000;

void ResetSavedState(MicroVuUnit& unit)
{
  if (!unit.cleared)
    unit.savedState = {};
}

} // namespace

void VEMUX_JIT_CALL mVUXgkickTransfer(uint32_t address)
{
  const uint8_t* const memory = vu1Regs.dataMem;
  const uint32_t start = (address & 0x3FF) * 16;
  const uint32_t to_end = kVu1MemorySize - start;
  const uint32_t size = gifUnit.Path1PacketSizeFor(true, memory, start, 0xFFFFFFFF, false) & 0xFFFF;
  if (size > to_end)
  {
    gifUnit.paths[0].AppendPacketData(memory + start, to_end);
    gifUnit.TransferPacket(kGifTransferXgkick, memory, size - to_end);
  }
  else if (size != 0)
  {
    gifUnit.TransferPacket(kGifTransferXgkick, memory + start, size);
  }
  // The chain is out, or there was nothing to send (an oversize chain): VIF1 waiting for the GIF
  // goes on.
  vu1EndXgkick();
}

void VEMUX_JIT_CALL mVUXgkickStep(bool flush)
{
  VuRegisters& regs = vu1Regs;
  if (!regs.xgkickEnabled)
    return;
  const bool partial_appends = g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
  bool flush_measured = false;
  while (regs.xgkickEnabled)
  {
    if (!flush && regs.xgkickCycleCount < 2)
      return;
    if (regs.xgkickSizeRemaining == 0)
    {
      flush_measured = flush;
      if (!vu1XgkickMeasureNext(true, flush))
        return;
    }
    uint32_t chunk = regs.xgkickSizeRemaining;
    if (!flush)
      chunk = std::min(chunk, 8 * regs.xgkickCycleCount);
    chunk = std::min(chunk, regs.xgkickBytesToEnd);
    const uint8_t* const data = regs.dataMem + regs.xgkickAddress;
    if (partial_appends && chunk < regs.xgkickSizeRemaining)
      gifUnit.paths[0].AppendPacketData(data, chunk);
    else
      gifUnit.TransferPacket(kGifTransferXgkick, data, chunk);
    if (flush)
      regs.cycle += chunk / 8;
    regs.xgkickCycleCount -= std::min(regs.xgkickCycleCount, chunk / 8);
    regs.xgkickAddress = (regs.xgkickAddress + chunk) % kVu1MemorySize;
    regs.xgkickSizeRemaining -= chunk;
    regs.xgkickBytesToEnd = kVu1MemorySize - regs.xgkickAddress;
    // A flush also ends with a chain it measured itself whose end was not marked, so that it
    // cannot walk round VU1 memory for ever. The end lets VIF1 waiting for the GIF go on.
    if (regs.xgkickSizeRemaining == 0 && (regs.xgkickEndPacket || flush_measured))
      vu1EndXgkick();
  }
}

void VEMUX_JIT_CALL mVUResetSavedState0()
{
  ResetSavedState(mvuUnit0);
}

void VEMUX_JIT_CALL mVUResetSavedState1()
{
  ResetSavedState(mvuUnit1);
}

void VEMUX_JIT_CALL mVUWaitVu1Thread()
{
  mtvuThread.WaitUntilIdle();
}
