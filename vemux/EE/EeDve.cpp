#include "vemux/EE/EeDve.h"

#include "common/Logger.h"

#include <cstring>

uint16_t dveRegisters[kDveRegisterCount];
uint16_t dveTable[kDveRegisterCount];
uint16_t dveTableIndex = 0;
uint8_t dveOffline = 0;
uint8_t dveBusy = 0;

namespace {

constexpr uint32_t kControl = 0;
constexpr uint32_t kCommand = 2;
constexpr uint32_t kStatus = 6;
constexpr uint32_t kPower = 10;
constexpr uint32_t kData = 16;
constexpr uint32_t kStatusAddress = 0x1A000006;
constexpr uint16_t kStartCommand = 0x80;

uint16_t TableEntry(uint32_t index)
{
  return index < kDveRegisterCount ? dveTable[index] : 0;
}

void RunCommand()
{
  const uint16_t letter = dveRegisters[kCommand];
  if (letter == 'O' || letter == 'A')
  {
    LogVerboseWarning("Error running DVE command, Control Reg value set to %x", dveRegisters[kControl]);
    dveOffline = 1;
    return;
  }
  if (!(dveRegisters[kControl] & kStartCommand))
    return;
  const uint32_t count = dveRegisters[kControl] & 0xF;
  if (letter == 'B')
  {
    for (uint32_t i = 0; i < count; ++i)
      dveRegisters[kData + i] = TableEntry(dveTableIndex);
  }
  else if (letter == 'C')
  {
    dveTableIndex = dveRegisters[kData];
    if (count >= 2 && dveTableIndex < kDveRegisterCount)
      dveTable[dveTableIndex] = dveRegisters[kData + count];
  }
  else
  {
    return;
  }
  dveBusy = 1;
  dveOffline = 0;
}

} // namespace

void dveReset()
{
  std::memset(dveRegisters, 0, sizeof(dveRegisters));
  std::memset(dveTable, 0, sizeof(dveTable));
  dveRegisters[kPower] = 1;
  dveTable[126] = 0x1C;
  dveTableIndex = 0;
  dveOffline = 0;
  dveBusy = 0;
}

VEMUX_JIT_CALL uint16_t dveRegisterRead16(uint32_t address)
{
  if (address != kStatusAddress)
    return dveRegisters[address & 0x1F];
  const uint16_t status = dveOffline | (dveRegisters[kStatus] & 2);
  // The command shows as finished (bit 1) on the third status read.
  if (dveRegisters[kStatus] <= 2 && dveBusy)
    dveRegisters[kStatus]++;
  else
    dveBusy = 0;
  return status;
}

VEMUX_JIT_CALL void dveRegisterWrite16(uint32_t address, uint16_t value)
{
  const uint32_t index = address & 0xFF;
  if (index == kStatus)
  {
    dveRegisters[kStatus] &= ~3;
    return;
  }
  if (index >= kDveRegisterCount)
    return;
  dveRegisters[index] = value;
  if (index == kPower)
  {
    dveOffline = value == 0;
    LogVerboseWarning("DVE powered %s", value == 0 ? "off" : "on");
  }
  else if (index == kControl)
  {
    RunCommand();
  }
}
