#include "vemux/IOP/IopHwPages.h"

#include "vemux/IOP/IopHwRegisters.h"

#include <cstring>

namespace {

uint32_t PlainRead(uint32_t address, uint32_t width)
{
  uint32_t value = 0;
  std::memcpy(&value, iopHwRegs + (address & 0xFFFF), width / 8);
  return value;
}

void PlainWrite(uint32_t address, uint32_t width, uint32_t value)
{
  std::memcpy(iopHwRegs + (address & 0xFFFF), &value, width / 8);
}

} // namespace

uint32_t iopHwPageRead(uint32_t page, uint32_t address, uint32_t width)
{
  switch (page)
  {
    case 1:
      return width == 8 ? iopHwReadPage1_8(address) : width == 16 ? iopHwReadPage1_16(address) : iopHwReadPage1_32(address);
    case 3: return width == 8 ? iopHwReadPage3_8(address) : PlainRead(address, width);
    case 8:
      return width == 8 ? iopHwReadPage8_8(address) : width == 32 ? iopHwReadPage8_32(address) : PlainRead(address, width);
    default: return PlainRead(address, width);
  }
}

void iopHwPageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value)
{
  switch (page)
  {
    case 1:
      if (width == 8)
        iopHwWritePage1_8(address, static_cast<uint8_t>(value));
      else if (width == 16)
        iopHwWritePage1_16(address, static_cast<uint16_t>(value));
      else
        iopHwWritePage1_32(address, value);
      return;
    case 3:
      if (width == 8)
        iopHwWritePage3_8(address, static_cast<uint8_t>(value));
      else
        PlainWrite(address, width, value);
      return;
    case 8:
      if (width == 8)
        iopHwWritePage8_8(address, static_cast<uint8_t>(value));
      else if (width == 32)
        iopHwWritePage8_32(address, value);
      else
        PlainWrite(address, width, value);
      return;
    default: PlainWrite(address, width, value); return;
  }
}
