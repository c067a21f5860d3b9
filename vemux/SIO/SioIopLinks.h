// The serial ports on the IOP bus: SIO0's registers in page 1, SIO2's in page 8 with its DMA
// block size, as IopLinks the machine puts over its bus links and tests over the defaults.
#pragma once

#include "vemux/SIO/Sio0.h"
#include "vemux/SIO/Sio2.h"

#include <cstdint>

template <class Base>
class SioIopServices : public Base
{
public:
  uint8_t Sio0ReadData() override { return g_Sio0.ReadData(); }
  void Sio0SetTxData(uint8_t value) override { g_Sio0.SetTxData(value); }
  uint16_t Sio0Read(uint32_t offset) override
  {
    switch (offset)
    {
      case 0x44: return g_Sio0.ReadStatus();
      case 0x48: return g_Sio0.ReadMode();
      case 0x4A: return g_Sio0.ReadControl();
      default: return g_Sio0.ReadBaud();
    }
  }
  void Sio0Write(uint32_t offset, uint16_t value) override
  {
    switch (offset)
    {
      case 0x48: g_Sio0.WriteMode(value); break;
      case 0x4A: g_Sio0.WriteControl(value); break;
      default: g_Sio0.WriteBaud(value); break;
    }
  }
  void Sio2SetDmaBlockSize(uint32_t bytes) override { g_Sio2.SetDmaBlockSize(bytes); }
  uint8_t Sio2Read8() override { return g_Sio2.Read(); }
  void Sio2Write8(uint8_t value) override { g_Sio2.Write(value); }
  uint32_t Sio2Read32(uint32_t offset) override { return g_Sio2.ReadRegister(offset); }
  void Sio2Write32(uint32_t offset, uint32_t value) override { g_Sio2.WriteRegister(offset, value); }
};

// Installs the handler of IOP event 6 and the "Sio0", "Sio2" and "Multitap" save-state sections.
void sioInstall();
