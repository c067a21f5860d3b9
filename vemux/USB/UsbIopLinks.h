// The USB host controller on the IOP bus: its registers and its frame clock, as IopLinks the
// machine puts over its bus links and tests over the defaults.
#pragma once

#include "vemux/USB/USBHost.h"

#include <cstdint>

template <class Base>
class UsbIopServices : public Base
{
public:
  uint32_t UsbRead(uint32_t address) override { return USB::ReadOhciRegister(address); }
  void UsbWrite(uint32_t address, uint32_t value) override { USB::WriteOhciRegister(address, value); }
  void UsbAdvanceClock(uint32_t cycles) override { USB::AdvanceClock(cycles); }
};
