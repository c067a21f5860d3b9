#include "vemux/VU/VuRegisters.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/VU/VuThread.h"

#include "common/Error.h"

#include <cstring>

alignas(64) VuRegisters vuRegisterFiles[2];
uint8_t* VUmem = nullptr;

uint8_t* vuDataQuadword(VuRegisters& regs, uint32_t address)
{
  if (&regs == &vu0Regs && (address & kVu0Vu1Window))
  {
    // VU1's registers belong to its thread while it has work queued.
    if (vuThreadInUse())
      mtvuThread.WaitUntilIdle();
    return reinterpret_cast<uint8_t*>(vu1Regs.VF) + (address & kVu0Vu1WindowMask);
  }
  return regs.dataMem + (address & kVuLimits[&regs == &vu1Regs].dataMask);
}

void vuResetRegisterFiles()
{
  for (VuRegisters& regs : vuRegisterFiles)
  {
    std::memset(regs.VF, 0, sizeof(regs.VF));
    std::memset(regs.VI, 0, sizeof(regs.VI));
    regs.ACC = VuVector{};
    regs.VF[0].lane[3] = 0x3F800000;
  }
}

bool vuAttachMemory(Error* error)
{
  struct Place
  {
    uint8_t** pointer;
    uint32_t offset;
  };
  const Place places[] = {
      {&vu0Regs.microMem, kVu0MicroOffset},
      {&vu0Regs.dataMem, kVu0DataOffset},
      {&vu1Regs.microMem, kVu1MicroOffset},
      {&vu1Regs.dataMem, kVu1DataOffset},
  };
  for (const Place& place : places)
  {
    uint8_t* memory = vuMemory(place.offset);
    // The VIF, the DMA controller and the GIF address the same memories with aligned accesses.
    if (!memory || reinterpret_cast<uintptr_t>(memory) % 64 != 0)
    {
      Error::ReportText(error, "The VU memory block is not reserved.");
      return false;
    }
  }
  for (const Place& place : places)
    *place.pointer = vuMemory(place.offset);
  return true;
}
