#include "vemux/EE/EeDeviceWindows.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/EE/EeDve.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kIopWindowMask = 0xE3FFFFFF;
constexpr uint32_t kDev9WindowMask = 0x5BFFFFFF;
constexpr uint32_t kVu0MemoryMask = 0xFFF;
constexpr uint32_t kVu1MemoryMask = 0x3FFF;
constexpr uint32_t kIopHardwareMask = 0xFFFF;

template <typename T>
T LoadFrom(const uint8_t* place)
{
  T value;
  std::memcpy(&value, place, sizeof(T));
  return value;
}

// The byte offset of an access inside a block of `mask` + 1 bytes, aligned to the access's width
// so that it never reaches past the block's end.
template <typename T>
uint32_t OffsetIn(uint32_t address, uint32_t mask)
{
  return address & mask & ~static_cast<uint32_t>(sizeof(T) - 1);
}

// The bytes of a written value, whatever the width's way of passing it.
template <typename T>
const void* BytesOf(const VtlbWriteValue<T>& value)
{
  if constexpr (sizeof(T) == 16)
    return value;
  else
    return &value;
}

// The IOP window: 0x1C000000 + x is IOP address x. Wider accesses are 32-bit accesses in
// ascending address order, each address masked again.
template <typename T>
VEMUX_JIT_CALL T IopWindowRead(uint32_t address)
{
  EeDeviceLinks& iop = Ee::DeviceLinks();
  if constexpr (sizeof(T) == 1)
    return iop.IopRead8(address & kIopWindowMask);
  else if constexpr (sizeof(T) == 2)
    return iop.IopRead16(address & kIopWindowMask);
  else if constexpr (sizeof(T) == 4)
    return iop.IopRead32(address & kIopWindowMask);
  else
  {
    T value;
    uint32_t words[4];
    for (uint32_t i = 0; i < sizeof(T) / 4; ++i)
      words[i] = iop.IopRead32((address + 4 * i) & kIopWindowMask);
    std::memcpy(&value, words, sizeof(T));
    return value;
  }
}

template <typename T>
VEMUX_JIT_CALL void IopWindowWrite(uint32_t address, VtlbWriteValue<T> value)
{
  EeDeviceLinks& iop = Ee::DeviceLinks();
  if constexpr (sizeof(T) == 1)
    iop.IopWrite8(address & kIopWindowMask, value);
  else if constexpr (sizeof(T) == 2)
    iop.IopWrite16(address & kIopWindowMask, value);
  else if constexpr (sizeof(T) == 4)
    iop.IopWrite32(address & kIopWindowMask, value);
  else
  {
    uint32_t words[4];
    std::memcpy(words, BytesOf<T>(value), sizeof(T));
    for (uint32_t i = 0; i < sizeof(T) / 4; ++i)
      iop.IopWrite32((address + 4 * i) & kIopWindowMask, words[i]);
  }
}

// The DEV9 window: 0x14000000 + x is DEV9 address 0x10000000 + x; every access is logged.
template <typename T>
constexpr const char* kDev9ReadFormat = sizeof(T) == 1   ? "DEV9 read8 %8.8lx: %2.2lx" :
                                        sizeof(T) == 2   ? "DEV9 read16 %8.8lx: %4.4lx" :
                                                           "DEV9 read32 %8.8lx: %8.8lx";
template <typename T>
constexpr const char* kDev9WriteFormat = sizeof(T) == 1   ? "DEV9 write8 %8.8lx: %2.2lx" :
                                         sizeof(T) == 2   ? "DEV9 write16 %8.8lx: %4.4lx" :
                                                            "DEV9 write32 %8.8lx: %8.8lx";

template <typename T>
VEMUX_JIT_CALL T Dev9Read(uint32_t address)
{
  const uint32_t dev9 = address & kDev9WindowMask;
  const T value = static_cast<T>(Ee::DeviceLinks().Dev9Read(dev9, 8 * sizeof(T)));
  LogInfo(kDev9ReadFormat<T>, static_cast<unsigned long>(dev9), static_cast<unsigned long>(value));
  return value;
}

template <typename T>
VEMUX_JIT_CALL void Dev9Write(uint32_t address, T value)
{
  const uint32_t dev9 = address & kDev9WindowMask;
  Ee::DeviceLinks().Dev9Write(dev9, 8 * sizeof(T), value);
  LogInfo(kDev9WriteFormat<T>, static_cast<unsigned long>(dev9), static_cast<unsigned long>(value));
}

bool Vu1OnItsThread()
{
  return g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}

template <uint32_t Offset, typename T>
VEMUX_JIT_CALL T VuRead(uint32_t address)
{
  constexpr bool vu1 = Offset != kVu0MicroOffset;
  if (vu1 && Vu1OnItsThread())
    Ee::UnitLinks().WaitVu1ThreadIdle();
  return LoadFrom<T>(vuMemory(Offset) + OffsetIn<T>(address, vu1 ? kVu1MemoryMask : kVu0MemoryMask));
}

// Micro memory: a write that changes the bytes makes the micro-CPU forget code translated from
// them; one that stores what is there already does nothing.
template <uint32_t Offset, typename T>
VEMUX_JIT_CALL void VuWrite(uint32_t address, VtlbWriteValue<T> value)
{
  constexpr bool vu1 = Offset != kVu0MicroOffset;
  const uint32_t offset = OffsetIn<T>(address, vu1 ? kVu1MemoryMask : kVu0MemoryMask);
  const void* bytes = BytesOf<T>(value);
  if (vu1 && Vu1OnItsThread())
  {
    if (Offset == kVu1MicroOffset)
      Ee::UnitLinks().QueueVu1MicroWrite(offset, bytes, sizeof(T));
    else
      Ee::UnitLinks().QueueVu1DataWrite(offset, bytes, sizeof(T));
    return;
  }
  uint8_t* place = vuMemory(Offset) + offset;
  if (Offset != kVu1DataOffset)
  {
    if (std::memcmp(place, bytes, sizeof(T)) == 0)
      return;
    Ee::UnitLinks().DiscardVuMicroCode(vu1 ? 1 : 0, offset, sizeof(T) == 16 ? 16 : 8);
  }
  std::memcpy(place, bytes, sizeof(T));
}

// The IOP hardware window, 8 to 32 bits: page 0 is the hardware register memory itself, pages 1, 3
// and 8 are the register pages the IOP serves.
template <uint32_t Page, typename T>
VEMUX_JIT_CALL T IopHardwareRead(uint32_t address)
{
  EeDeviceLinks& iop = Ee::DeviceLinks();
  if constexpr (Page == 0)
    return LoadFrom<T>(iop.IopHardwareMemory() + OffsetIn<T>(address, kIopHardwareMask));
  else
    return static_cast<T>(iop.IopHardwarePageRead(Page, address, 8 * sizeof(T)));
}

template <uint32_t Page, typename T>
VEMUX_JIT_CALL void IopHardwareWrite(uint32_t address, T value)
{
  EeDeviceLinks& iop = Ee::DeviceLinks();
  if constexpr (Page == 0)
    std::memcpy(iop.IopHardwareMemory() + OffsetIn<T>(address, kIopHardwareMask), &value, sizeof(T));
  else
    iop.IopHardwarePageWrite(Page, address, 8 * sizeof(T), value);
}

template <uint32_t Page>
VtlbAccessorSet IopHardwareSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read8 = IopHardwareRead<Page, uint8_t>;
  set.read16 = IopHardwareRead<Page, uint16_t>;
  set.read32 = IopHardwareRead<Page, uint32_t>;
  set.write8 = IopHardwareWrite<Page, uint8_t>;
  set.write16 = IopHardwareWrite<Page, uint16_t>;
  set.write32 = IopHardwareWrite<Page, uint32_t>;
  return set;
}

VEMUX_JIT_CALL uint8_t CdvdRead8(uint32_t address)
{
  return Ee::DeviceLinks().CdvdRead(static_cast<uint8_t>(address));
}

VEMUX_JIT_CALL void CdvdWrite8(uint32_t address, uint8_t value)
{
  Ee::DeviceLinks().CdvdWrite(static_cast<uint8_t>(address), value);
}

VEMUX_JIT_CALL uint16_t Spu2Read16(uint32_t address)
{
  return Ee::DeviceLinks().Spu2Read(address);
}

VEMUX_JIT_CALL void Spu2Write16(uint32_t address, uint16_t value)
{
  Ee::DeviceLinks().Spu2Write(address, value);
}

VEMUX_JIT_CALL uint16_t ZeroRead16(uint32_t)
{
  return 0;
}

// A set with the accessors of every width of a family of templates.
template <template <typename> class Family>
VtlbAccessorSet FamilySet()
{
  return {Family<uint8_t>::Read,   Family<uint16_t>::Read,  Family<uint32_t>::Read,
          Family<uint64_t>::Read,  Family<u128>::Read,      Family<uint8_t>::Write,
          Family<uint16_t>::Write, Family<uint32_t>::Write, Family<uint64_t>::Write,
          Family<u128>::Write};
}

template <typename T>
struct MissFamily
{
  static constexpr auto Read = deviceWindowMissRead<T>;
  static constexpr auto Write = deviceWindowMissWrite<T>;
};

template <typename T>
struct IopWindowFamily
{
  static constexpr auto Read = IopWindowRead<T>;
  static constexpr auto Write = IopWindowWrite<T>;
};

template <uint32_t Offset>
struct VuFamily
{
  template <typename T>
  struct Of
  {
    static constexpr auto Read = VuRead<Offset, T>;
    static constexpr auto Write = VuWrite<Offset, T>;
  };
};

} // namespace

template <typename T>
VEMUX_JIT_CALL T deviceWindowMissRead(uint32_t address)
{
  cpuTlbMissOnLoad(address, eeCpuRegs.inDelaySlot != 0);
  EeLinks& links = Ee::Links();
  if (links.InterpreterActive())
    links.CancelInstruction();
  return T{};
}

template <typename T>
VEMUX_JIT_CALL void deviceWindowMissWrite(uint32_t address, VtlbWriteValue<T>)
{
  cpuTlbMissOnStore(address, eeCpuRegs.inDelaySlot != 0);
  EeLinks& links = Ee::Links();
  if (links.InterpreterActive())
    links.CancelInstruction();
}

#define EE_DEVICE_WINDOW_MISS(T)                                                                                       \
  template VEMUX_JIT_CALL T deviceWindowMissRead<T>(uint32_t);                                                         \
  template VEMUX_JIT_CALL void deviceWindowMissWrite<T>(uint32_t, VtlbWriteValue<T>);
EE_DEVICE_WINDOW_MISS(uint8_t)
EE_DEVICE_WINDOW_MISS(uint16_t)
EE_DEVICE_WINDOW_MISS(uint32_t)
EE_DEVICE_WINDOW_MISS(uint64_t)
EE_DEVICE_WINDOW_MISS(u128)
#undef EE_DEVICE_WINDOW_MISS

VtlbAccessorSet eeAllMissSet()
{
  return FamilySet<MissFamily>();
}

VtlbAccessorSet eeZeroWindowSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read16 = ZeroRead16;
  return set;
}

VtlbAccessorSet eeCdvdWindowSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read8 = CdvdRead8;
  set.write8 = CdvdWrite8;
  return set;
}

VtlbAccessorSet eeDveWindowSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read16 = dveRegisterRead16;
  set.write16 = dveRegisterWrite16;
  return set;
}

VtlbAccessorSet eeDev9WindowSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read8 = Dev9Read<uint8_t>;
  set.read16 = Dev9Read<uint16_t>;
  set.read32 = Dev9Read<uint32_t>;
  set.write8 = Dev9Write<uint8_t>;
  set.write16 = Dev9Write<uint16_t>;
  set.write32 = Dev9Write<uint32_t>;
  return set;
}

VtlbAccessorSet eeSpu2WindowSet()
{
  VtlbAccessorSet set = eeAllMissSet();
  set.read16 = Spu2Read16;
  set.write16 = Spu2Write16;
  return set;
}

VtlbAccessorSet eeIopWindowSet()
{
  return FamilySet<IopWindowFamily>();
}

VtlbAccessorSet eeVu0MicroSet()
{
  return FamilySet<VuFamily<kVu0MicroOffset>::Of>();
}

VtlbAccessorSet eeVu1MicroSet()
{
  return FamilySet<VuFamily<kVu1MicroOffset>::Of>();
}

VtlbAccessorSet eeVu1DataSet()
{
  return FamilySet<VuFamily<kVu1DataOffset>::Of>();
}

VtlbAccessorSet eeIopHardwareSet(uint32_t page)
{
  switch (page)
  {
    case 1: return IopHardwareSet<1>();
    case 3: return IopHardwareSet<3>();
    case 8: return IopHardwareSet<8>();
    default: return IopHardwareSet<0>();
  }
}

VtlbAccessorSet eeGsWindowSet(uint32_t page)
{
  VtlbAccessorSet set = {gsPrivRead8,  gsPrivRead16,  gsPrivRead32,  gsPrivRead64,  eeGsWindowRead128,
                         gsPrivWrite8, gsPrivWrite16, gsPrivWrite32, gsPrivWrite64, gsPrivWrite128};
  if (page == 0)
    set.write64 = gsPrivWrite64Display;
  else if (page == 1)
  {
    set.write64 = gsPrivWrite64Control;
    set.write128 = gsPrivWrite128Control;
  }
  return set;
}
