// The EE's memory: the EE memory block (main RAM, scratchpad, the three ROM areas and two dummy
// buffers for DMA), the RAM-size mode, and the reset that lays the whole EE physical and virtual
// address map out on the virtual TLB at every machine start and reset, with the device windows.
#pragma once

#include <cstdint>

class Error;
class SaveStateBase;

// Offsets into the EE memory block (eeMemBase).
inline constexpr uint32_t kEeMemorySize = 0x8E04000;
inline constexpr uint32_t kEeRamMaxSize = 0x8000000;
inline constexpr uint32_t kEeRomOffset = 0x8004000;
inline constexpr uint32_t kEeRom1Offset = 0x8404000;
inline constexpr uint32_t kEeRom2Offset = 0x8804000;
inline constexpr uint32_t kEeRomSize = 0x400000;
// The last 256 KiB of ROM, where the optional IOP module file goes.
inline constexpr uint32_t kEeIrxOffset = 0x83C4000;
// DMA source and target for addresses between the end of RAM and 0x10000000.
inline constexpr uint32_t kEeZeroReadOffset = 0x8C04000;
inline constexpr uint32_t kEeZeroWriteOffset = 0x8D04000;

// The VU memories inside the data area's VU block: VU0 micro and data memory (4 KiB each), VU1
// micro and data memory (16 KiB each).
inline constexpr uint32_t kVu0MicroOffset = 0x0000;
inline constexpr uint32_t kVu0DataOffset = 0x4000;
inline constexpr uint32_t kVu1MicroOffset = 0x8000;
inline constexpr uint32_t kVu1DataOffset = 0xC000;
// Null while no data area is reserved.
uint8_t* vuMemory(uint32_t offset);

// 128 MiB mode; eeRamSize is 32 or 128 MiB, iopRamSize follows it with 2 or 8 MiB.
extern bool eeExtendedRam;
extern uint32_t eeRamSize;
extern uint32_t iopRamSize;
bool eeUsesExtendedRam();
void eeSetExtendedRam(bool extended);

// The accessor-set id of each window of the map, in registration order (ids 3 to 36); -1 until
// eeResetMemory registers them.
struct EeHandlerIds
{
  uint32_t null;
  uint32_t allMiss;
  uint32_t cdvd;
  uint32_t zeroWindow;
  uint32_t dve;
  uint32_t dev9;
  uint32_t spu2;
  uint32_t iopMemory;
  uint32_t vu0Micro;
  uint32_t vu1Micro;
  uint32_t vu1Data;
  uint32_t iopHardware;
  uint32_t iopHardwarePage1;
  uint32_t iopHardwarePage3;
  uint32_t iopHardwarePage8;
  uint32_t hardwarePage[16];
  uint32_t gs;
  uint32_t gsPage0;
  uint32_t gsPage1;
};
extern EeHandlerIds eeHandlerIds;

// What the virtual map shows after eeResetMemory.
enum class EeVirtualSpace
{
  // kuseg's first 512 MiB, kseg0 and kseg1 straight onto the physical map; the rest unmapped.
  Direct,
  // Nothing, for a machine that maps only what its program asks for.
  Unmapped,
};

// Rebuilds the whole map over the reserved machine memory: the accessor sets, the physical and
// virtual maps, the DVE, zeroed memory and the ROM images. Discards every earlier mapping, id and
// memory content. Not while the EE executes.
void eeResetMemory(EeVirtualSpace space = EeVirtualSpace::Direct);
// The physical-map step of eeResetMemory.
void eeMapPhysicalRanges();
// Installs the INTC page's accessors again with or without the "IntcStat" spin reads, once the
// page's id exists.
void rebindIntcPageHandlers();

// One 4 KiB page of the virtual map, for the COP0 TLB.
void vtlbMapVirtualPage(uint32_t vaddr, uint32_t paddr);
void vtlbUnmapVirtualPage(uint32_t vaddr);

// The DVE state and the RAM mode, in the save state's EE section. A state of the other RAM mode
// is refused with the reason in `error`; the mode itself never changes on a load.
bool eeFreezeMemorySize(SaveStateBase& state, Error* error);
