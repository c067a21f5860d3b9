// The hard-disk drive behind the SPEED's ATA interface as the DEV9 core drives it: its task-file
// registers, its side of the data FIFO, its per-tick work, reset and image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AtaDevice
{
public:
  virtual ~AtaDevice();
  // Task-file registers at 0x10000040-0x1000005F, 8 or 16 bits wide.
  virtual uint16_t Read(uint32_t address, int width) = 0;
  virtual void Write(uint32_t address, uint16_t value, int width) = 0;
  // A DMA transfer is ready to move data through the FIFO.
  virtual bool IsDmaReady() = 0;
  // Copies up to `length` bytes of the current transfer into `buffer`; returns how many it gave.
  virtual int32_t ReadDMA8Mem(uint8_t* buffer, int32_t length) = 0;
  // Takes up to `length` bytes from `buffer`; returns how many it accepted.
  virtual int32_t WriteDMA8Mem(const uint8_t* buffer, int32_t length) = 0;
  virtual void Async(uint32_t cycles) = 0;
  // The reset line, asserted through IF_CTRL.
  virtual void HardReset() = 0;
  // 0 when the image opened.
  virtual int32_t Open(const std::string& path) = 0;
  virtual void Close() = 0;
};

// The bay's hard disk, without an image until Open.
std::unique_ptr<AtaDevice> MakeAtaDevice();
