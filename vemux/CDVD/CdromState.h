// The PS1 CD-ROM controller: four 8-bit registers at 0x1F801800-0x1F801803, IOP interrupt line
// 2, IOP events 7 (command responses) and 8 (sectors), and DMA channel 3. Its record is saved
// byte for byte in the save-state section "cdrom", so the layout below is a format. Its
// 2352-byte `transfer` buffer is also where the CDVD drive reads its sectors.
#pragma once

#include <cstddef>
#include <cstdint>

class SaveStateBase;

inline constexpr uint32_t kCdromTransferBytes = 2352;

struct CdromState
{
  uint8_t dataReady;
  uint8_t reserved0;
  uint8_t interruptEnable;
  uint8_t reserved1;
  uint8_t ctrl;
  uint8_t irqCode;
  uint8_t driveStat;
  uint8_t transfer[kCdromTransferBytes];
  uint8_t reserved2;
  // The byte offset into `transfer` of the next data byte; never past its end.
  uint64_t readPos;
  uint8_t position[4];
  uint8_t params[8];
  uint8_t response[8];
  uint8_t paramCount;
  uint8_t paramWritePos;
  uint8_t responseCount;
  uint8_t responseReadPos;
  uint8_t responseReady;
  uint8_t lastCommand;
  uint8_t setlocPending;
  uint8_t dataRequest;
  int32_t reading;
  uint8_t trackRange[2];
  uint8_t trackTime[4];
  uint8_t playPosition[4];
  uint8_t seekPosition[4];
  uint8_t tdTrack;
  uint8_t reserved3;
  int32_t playing;
  int32_t currentTrack;
  int32_t mode;
  int32_t file;
  int32_t channel;
  int32_t audioOn;
  int32_t reserved4;
  int32_t readResult;
  int32_t readStarted;
  uint8_t reserved5[32800];
  int32_t initDone;
  uint8_t reserved6;
  uint8_t pendingCode;
  uint8_t reserved7[2];
  int32_t pendingDelay;
  uint8_t reserved8[4088];
};
static_assert(sizeof(CdromState) == 39352);
static_assert(offsetof(CdromState, readPos) == 0x938 && offsetof(CdromState, position) == 0x940);
static_assert(offsetof(CdromState, reading) == 0x95C && offsetof(CdromState, trackRange) == 0x960);
static_assert(offsetof(CdromState, tdTrack) == 0x96E && offsetof(CdromState, playing) == 0x970);
static_assert(offsetof(CdromState, readStarted) == 0x990 && offsetof(CdromState, initDone) == 0x89B4);
static_assert(offsetof(CdromState, pendingCode) == 0x89B9 && offsetof(CdromState, pendingDelay) == 0x89BC);

extern CdromState cdromState;
// IOP cycles per sector at single speed, and until the first response of the next seek-type
// command.
extern uint32_t cdromReadTime;
extern int32_t cdromSeekTime;
// Names by command code; null where a code has none.
extern const char* const cdromCommandNames[0x20];

uint8_t cdromReadReg0();
uint8_t cdromReadReg1();
uint8_t cdromReadReg2();
uint8_t cdromReadReg3();
void cdromWriteReg0(uint8_t value);
void cdromWriteReg1(uint8_t value);
void cdromWriteReg2(uint8_t value);
void cdromWriteReg3(uint8_t value);

// IOP events 7 and 8.
void cdromOnInterruptEvent();
void cdromOnReadEvent();
// Starts the source read of `playPosition`.
void cdromBeginSectorRead();

// The channel modes of the controller's reads (0x11000000, 0x11400100); the drive serves the rest.
bool cdromIsPs1DmaMode(uint32_t chcr);
void cdromDma3Transfer(uint32_t madr, uint32_t bcr, uint32_t chcr);
void cdromReset();
void cdromSetReadSpeed(uint32_t speed);
bool cdromFreeze(SaveStateBase& state);

// Installs the controller's IOP events and its save-state section; its registers and DMA channel
// reach the IOP bus through the drive's links (cdvdInstall).
void cdromInstall();
