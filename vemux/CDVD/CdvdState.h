// The drive's state record. Save states store it as one block in field order, so the order and
// the field types are part of the save-state format.
#pragma once

#include <cstdint>

// The real-time clock in plain numbers (not BCD), Japan time; the year counts from 2000.
struct CdvdRtc
{
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t zero;
  uint8_t day;
  uint8_t month;
  uint8_t year;
};

// What the command-completion event finishes.
enum CdvdPendingAction : uint8_t
{
  kCdvdActionNone = 0,
  kCdvdActionSeek = 1,
  kCdvdActionStandby = 2,
  kCdvdActionStop = 3,
  kCdvdActionFailed = 4,
};

enum CdvdTrayState : uint32_t
{
  kCdvdTrayClosed = 0,
  kCdvdTrayDetecting = 1,
  kCdvdTraySpinningUp = 2,
  kCdvdTrayEjected = 3,
  kCdvdTrayDiscChange = 4,
};

struct CdvdState
{
  uint8_t nCmdCode;
  uint8_t nCmdStatus;
  uint8_t errorCode;
  uint8_t irqFlags;
  uint8_t driveStatus;
  uint8_t driveStatusLatch;
  uint8_t discType;
  uint8_t sCmdCode;
  uint8_t sCmdStatus;
  uint8_t lastWrite06;
  uint8_t nCmdParams[16];
  uint8_t sCmdParams[16];
  uint8_t sCmdResult[16];
  uint8_t nCmdParamCount;
  uint8_t nCmdParamWritePos;
  uint8_t sCmdParamCount;
  uint8_t sCmdParamWritePos;
  uint8_t sCmdResultCount;
  uint8_t sCmdResultReadPos;
  uint8_t cfgBlockIndex;
  uint8_t cfgArea;
  uint8_t cfgWriteMode;
  uint8_t cfgBlockCount;
  double rtcFrameAccumulator;
  CdvdRtc rtc;
  uint32_t curSector;
  int32_t sectorsLeft;
  uint32_t atTarget;
  uint32_t readPending;
  uint32_t waitingForDma;
  uint32_t readMode;
  uint32_t blockSize;
  uint32_t speedFactor;
  int32_t retryLimit;
  int32_t retryCount;
  int32_t readStartResult;
  // Bits 0-2 speed index, bit 6 nominal-speed switch, bit 7 CAV (clear: CLV).
  uint32_t spindleCtrl;
  uint8_t pendingAction;
  uint32_t seekTarget;
  uint32_t maxSector;
  uint32_t sectorTime;
  int32_t rotationTime;
  uint8_t spinning;
  int32_t trayTimer;
  uint32_t trayState;
  uint8_t sectorsBuffered;
  uint8_t abortRequested;
};

extern CdvdState cdvdState;

// N-command status values and bits.
inline constexpr uint8_t kCdvdReady = 0x4C;
inline constexpr uint8_t kCdvdReadyError = 0x4D;
inline constexpr uint8_t kCdvdBusy = 0x8C;
inline constexpr uint8_t kCdvdTrayOpenStatus = 0x0C;
inline constexpr uint8_t kCdvdAcceptsCommand = 0x40;
inline constexpr uint8_t kCdvdBusyBit = 0x80;
inline constexpr uint8_t kCdvdErrorBit = 0x01;

// Drive status values; bit 0x01 is the open tray.
inline constexpr uint8_t kCdvdStopped = 0x00;
inline constexpr uint8_t kCdvdTrayOpen = 0x01;
inline constexpr uint8_t kCdvdSpinningDown = 0x02;
inline constexpr uint8_t kCdvdReading = 0x06;
inline constexpr uint8_t kCdvdPaused = 0x0A;
inline constexpr uint8_t kCdvdSeeking = 0x12;

// Error codes of register 0x06.
inline constexpr uint8_t kCdvdErrAborted = 0x01;
inline constexpr uint8_t kCdvdErrTrayOpen = 0x11;
inline constexpr uint8_t kCdvdErrNoDisc = 0x12;
inline constexpr uint8_t kCdvdErrNotReady = 0x13;
inline constexpr uint8_t kCdvdErrWrongDisc = 0x14;
inline constexpr uint8_t kCdvdErrSectorCount = 0x21;
inline constexpr uint8_t kCdvdErrBadParameter = 0x22;
// The read error: a read starting at or past the disc end, or a sector the source kept failing.
inline constexpr uint8_t kCdvdErrRead = 0x30;
inline constexpr uint8_t kCdvdErrReadPastEnd = 0x32;

// Interrupt reasons of register 0x08.
inline constexpr uint8_t kCdvdIrqCommandDone = 0x01;
inline constexpr uint8_t kCdvdIrqDiscChanged = 0x08;

// Sets `status` and ORs it into the latch.
inline void cdvdSetDriveStatus(uint8_t status)
{
  cdvdState.driveStatus = status;
  cdvdState.driveStatusLatch |= status;
}

// Disc types 0x03, 0x04, 0x14 and 0xFE.
bool cdvdIsDvdDisc();
// Disc types 0x03, 0x04 and 0x14: the ones whose source is asked for its layers.
bool cdvdIsLayeredDisc();
