// The expansion-bay device as the IOP and the virtual machine manager call it. The IOP's bus
// decode sends the window 0x10000000-0x1000FFFF here (and reads of 0x1F80146E), its DMA channel 8
// calls the two DMA functions with size = block words x block count x 8, and every IOP counter
// update calls DEV9CatchUp(1). The life-cycle calls come from the thread that drives the machine
// while the IOP is stopped.
#pragma once

#include <cstdint>
#include <string>

struct VemuxConfig;

int32_t DEV9init();
void DEV9shutdown();
int32_t DEV9open();
void DEV9close();
// Re-applies the network and disk settings after a change; `old` is the record before it.
void DEV9ApplySettings(const VemuxConfig& old);

// Asked when IOP event 11 fires; true raises IOP interrupt line 13.
bool DEV9IrqPending();

uint8_t DEV9RegisterRead8(uint32_t address);
uint16_t DEV9RegisterRead16(uint32_t address);
uint32_t DEV9RegisterRead32(uint32_t address);
void DEV9RegisterWrite8(uint32_t address, uint8_t value);
void DEV9RegisterWrite16(uint32_t address, uint16_t value);
void DEV9RegisterWrite32(uint32_t address, uint32_t value);

// Device to IOP memory and IOP memory to device.
void DEV9readDMA8Mem(uint32_t* memory, int32_t size);
void DEV9writeDMA8Mem(uint32_t* memory, int32_t size);

void DEV9CatchUp(uint32_t cycles);

// ORs the cause bits into the interrupt status and has the IOP check after `cycles` (at least 1).
void DEV9RaiseIrq(uint16_t cause, int32_t cycles);

// The SPEED registers at 0x10000000-0x100000FF, 8- or 16-bit wide.
uint16_t SpeedRegisterRead(uint32_t address, int width);
void SpeedRegisterWrite(uint32_t address, uint16_t value, int width);

// Moves data between the ATA data FIFO, the drive and a pending IOP DMA.
void DEV9PumpFifo();
void DEV9UpdateFifoStatus();

// HddFile joined to the settings folder when relative; an empty setting turns the disk off.
std::string GetHddPath();
