// The expansion-bay device's state: one process-wide block that DEV9init zeroes, the flags kept
// outside it, and the register mirror every register without a field of its own lives in.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

class AtaDevice;

inline constexpr uint32_t kDev9MirrorSize = 0x10000;
inline constexpr uint32_t kSmapFifoSize = 0x4000;
inline constexpr uint32_t kAtaFifoSize = 0x2000;

// SPEED interrupt cause bits (irqCause, irqMask).
inline constexpr uint16_t kIrqAta = 0x0001;
inline constexpr uint16_t kIrqFifoData = 0x0002;
inline constexpr uint16_t kIrqTxNotReady = 0x0004;
inline constexpr uint16_t kIrqTxDone = 0x0010;
inline constexpr uint16_t kIrqRxDone = 0x0020;
inline constexpr uint16_t kIrqFifoEmpty = 0x4000;
inline constexpr uint16_t kIrqFifoFull = 0x8000;

// Everything DEV9init zeroes except the ATA device.
struct Dev9Registers
{
  // Indexed by the low 16 bits of the IOP address. The 4 bytes past the end are reached only by
  // an access wider than the bytes left before 0x10000; nothing else sees them.
  uint8_t mirror[kDev9MirrorSize + 4];

  uint8_t eepromState;
  uint8_t eepromCommand;
  uint8_t eepromAddress;
  // 0xFF marks the dummy bit before the first data bit.
  uint8_t eepromBit;
  uint8_t eepromDirection;
  // The bits of the word the write command is taking in, most significant first.
  uint16_t eepromWriteWord;
  // The 64 little-endian words of the EEPROM image.
  uint16_t* eeprom;

  uint32_t rxBdIndex;
  uint8_t rxFifo[kSmapFifoSize];
  uint16_t rxFifoWritePos;

  uint32_t txBdIndex;
  uint8_t txFifo[kSmapFifoSize];
  uint16_t txFifoReadPos;
  uint8_t bdSwap;
  uint16_t phyRegisters[32];

  uint16_t irqCause;
  uint16_t irqMask;
  uint16_t dmaCtrl;
  uint16_t xfrCtrl;
  uint16_t ifCtrl;
  uint16_t speedPioMode;
  uint16_t speedMdmaMode;
  uint16_t speedUdmaMode;

  // Running byte totals: their difference is the unread count, each modulo the FIFO size its ring
  // position.
  int32_t fifoBytesRead;
  int32_t fifoBytesWrite;
  uint8_t fifo[kAtaFifoSize];

  // The IOP DMA waiting on the ATA FIFO; null when none.
  uint8_t* dmaIopPointer;
  int32_t dmaIopTransferred;
  int32_t dmaIopSize;
};

struct Dev9State : Dev9Registers
{
  std::unique_ptr<AtaDevice> ata;
};

extern Dev9State dev9;
// Set between DEV9open and DEV9close.
extern bool dev9Opened;
// Set by the thread that stored a received frame; the IOP thread raises the interrupt.
extern std::atomic<bool> fireIntR;

// The network or the disk is on; otherwise the window reads 0 and ignores writes.
bool Dev9Enabled();

// Bytes written to the ATA data FIFO and not read yet. The totals may wrap; their difference
// stays right.
inline int32_t Dev9FifoUnread()
{
  return static_cast<int32_t>(static_cast<uint32_t>(dev9.fifoBytesWrite) - static_cast<uint32_t>(dev9.fifoBytesRead));
}

// An address for the "%lx" of the log lines.
inline unsigned long Dev9LogAddress(uint32_t address)
{
  return address;
}

// Little-endian accesses to the mirror at the address's low 16 bits.
inline uint8_t Dev9Mirror8(uint32_t address)
{
  return dev9.mirror[address & 0xFFFF];
}
inline uint16_t Dev9Mirror16(uint32_t address)
{
  uint16_t value;
  std::memcpy(&value, &dev9.mirror[address & 0xFFFF], sizeof(value));
  return value;
}
inline uint32_t Dev9Mirror32(uint32_t address)
{
  uint32_t value;
  std::memcpy(&value, &dev9.mirror[address & 0xFFFF], sizeof(value));
  return value;
}
inline void Dev9SetMirror8(uint32_t address, uint8_t value)
{
  dev9.mirror[address & 0xFFFF] = value;
}
inline void Dev9SetMirror16(uint32_t address, uint16_t value)
{
  std::memcpy(&dev9.mirror[address & 0xFFFF], &value, sizeof(value));
}
inline void Dev9SetMirror32(uint32_t address, uint32_t value)
{
  std::memcpy(&dev9.mirror[address & 0xFFFF], &value, sizeof(value));
}
