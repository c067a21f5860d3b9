#include "vemux/IOP/IopSifRegisters.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kMscom = 0x1000F200;
constexpr uint32_t kSmcom = 0x1000F210;
constexpr uint32_t kMsflg = 0x1000F220;
constexpr uint32_t kSmflg = 0x1000F230;
constexpr uint32_t kCtrl = 0x1000F240;
constexpr uint32_t kBd6 = 0x1000F260;

// Register index: bits 4-7; bit 11 sends a word access to the rows past the mailbox.
uint32_t IndexOf(uint32_t physical)
{
  return (physical >> 4) & 0xF;
}

template <typename T>
void StoreInArea(uint32_t physical, T value)
{
  // The area is 256 bytes; the last offsets of a wide store wrap like the index does.
  uint8_t* area = iopMemBase + kIopSifAreaOffset;
  for (uint32_t i = 0; i < sizeof(T); i++)
    area[(physical + i) & 0xFF] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t HwWord(uint32_t physical)
{
  return iopHwRead32(physical & 0xFFFF);
}

uint16_t HwHalf(uint32_t physical)
{
  uint16_t value;
  std::memcpy(&value, iopHwRegs + (physical & 0xFFFF), sizeof(value));
  return value;
}

// Bits 4-7 toggle as a group; writing bit 5 or 7 first resets the top nibble to bit 13 alone.
uint32_t ApplyControlRule(uint32_t ctrl, uint32_t value)
{
  const uint32_t toggle = value & 0xF0;
  if (value & 0xA0)
    ctrl = (ctrl & ~0xF000u) | 0x2000;
  return (ctrl & toggle) ? (ctrl & ~toggle) : (ctrl | toggle);
}

} // namespace

uint16_t iopSifRead16(uint32_t physical)
{
  switch (IndexOf(physical))
  {
    case 0: return static_cast<uint16_t>(eeHwRegister32(kMscom));
    case 1: return static_cast<uint16_t>(eeHwRegister32(kSmcom));
    case 4: return static_cast<uint16_t>(eeHwRegister32(kCtrl) | 0x0002);
    case 6: return 0;
    default: return HwHalf(physical);
  }
}

uint32_t iopSifRead32(uint32_t physical)
{
  if (physical & 0x800)
    return HwWord(physical);
  switch (IndexOf(physical))
  {
    case 0: return eeHwRegister32(kMscom);
    case 1: return eeHwRegister32(kSmcom);
    case 2: return eeHwRegister32(kMsflg);
    case 3: return eeHwRegister32(kSmflg);
    case 4: return eeHwRegister32(kCtrl) | 0xF0000002;
    case 6: return 0;
    default: return HwWord(physical);
  }
}

void iopSifWrite8(uint32_t physical, uint8_t value)
{
  LogInfo("sw8 [0x%08X]=0x%08X", physical, value);
  StoreInArea<uint8_t>(physical, value);
}

void iopSifWrite16(uint32_t physical, uint16_t value)
{
  const uint32_t index = (physical & 0x800) ? 15 : IndexOf(physical);
  switch (index)
  {
    case 1:
    {
      uint32_t& smcom = eeHwRegister32(kSmcom);
      smcom = (smcom & 0xFFFF0000) | value;
      break;
    }
    case 4:
    {
      uint32_t& ctrl = eeHwRegister32(kCtrl);
      ctrl = (ctrl & 0xFFFF0000) | (ApplyControlRule(ctrl, value) & 0xFFFF);
      break;
    }
    case 6: eeHwRegister32(kBd6) = 0; break;
    default: StoreInArea<uint16_t>(physical, value); break;
  }
}

void iopSifWrite32(uint32_t physical, uint32_t value)
{
  const uint32_t index = (physical & 0x800) ? 15 : IndexOf(physical);
  switch (index)
  {
    case 0: break;
    case 1: eeHwRegister32(kSmcom) = value; break;
    case 2: eeHwRegister32(kMsflg) &= ~value; break;
    case 3: eeHwRegister32(kSmflg) |= value; break;
    case 4: eeHwRegister32(kCtrl) = ApplyControlRule(eeHwRegister32(kCtrl), value); break;
    case 6: eeHwRegister32(kBd6) = 0; break;
    default: StoreInArea<uint32_t>(physical, value); break;
  }
}
