#pragma once

#include <cstdint>

class SaveStateBase;

// The drive as the IOP sees it: 8-bit registers in the page 0x1F40xxxx (addressed by the low 8
// bits), interrupt line 2, events 1 (command), 9 (sector read) and 10 (read-ahead) and DMA
// channel 3. Everything runs on the thread that runs the IOP, except cdvdOnNewDisc.

uint8_t cdvdReadRegister(uint8_t reg);
void cdvdWriteRegister(uint8_t reg, uint8_t value);
// Raises the drive interrupt for `bits` unless one of them is still pending.
void cdvdSetIrq(uint8_t bits);

// The IOP hardware reset of the drive; also sets the clock.
void cdvdReset();
// The per-frame tick at vertical-blank start: the tray, memory-card and clock seconds.
void cdvdOnVBlank();
// The "cdvd" save-state section.
bool cdvdFreeze(SaveStateBase& state);

// The tray: 0 done, 0x80 when it already is in that position.
uint8_t cdvdCtrlTrayOpen();
uint8_t cdvdCtrlTrayClose();
// One emulated second of the tray's timed steps.
void cdvdTrayTick();
// Register 0x0F while the tray moves.
uint8_t cdvdMediaStatus();
// Called by a source when its disc changes, from any thread: the change is applied on the IOP's
// thread at the next register access or frame tick.
void cdvdOnNewDisc();
// Applies a disc change noted by cdvdOnNewDisc, if any.
void cdvdApplyMediaChange();

// IOP events 1, 9 and 10.
void cdvdOnCommandEvent();
void cdvdOnReadEvent();
void cdvdOnSectorReadyEvent();
// The completion of a command after `cycles` IOP cycles; at once for 0.
void cdvdScheduleCommand(int32_t cycles);
// Moves the collected sector into IOP memory through DMA channel 3: 0 done, -1 when the channel
// cannot take a block.
int32_t cdvdTransferSector();
// A start of DMA channel 3: in the drive's mode (CHCR 0x41000200) it resumes a read waiting for
// the channel; any other mode is the PS1 CD-ROM controller's, which has no data to give.
void cdvdDmaStart(uint32_t bcr, uint32_t chcr);

// The sector the last source read delivered: 2352 bytes and the 16 that follow a CD-DA block
// with subchannel data, which no source delivers and stay 0.
inline constexpr uint32_t kCdvdTransferBufferSize = 2368;
extern uint8_t cdvdTransferBuffer[kCdvdTransferBufferSize];

// Sector access through the current source, with every sector read also written to an open block
// dump. The sector and size of the last started read:
extern uint32_t cdvdLastReadLsn;
extern uint32_t cdvdLastReadSize;

int32_t cdvdStartSectorRead(uint32_t lsn, int32_t mode);
// 0 done, -1 error, -2 not ready yet.
int32_t cdvdGetReadSector(uint8_t* buffer);
int32_t cdvdReadSectorBlocking(uint8_t* buffer, uint32_t lsn, int32_t mode);
