// The drive's command processors and timing, as the register dispatch and the events call them.
#pragma once

#include <cstdint>

// Stores a parameter byte at the write position; past the 16th, logs `overflow` and starts again
// at the first byte.
void cdvdPushParam(uint8_t (&params)[16], uint8_t& writePos, uint8_t& count, uint8_t value, const char* overflow);

// N commands: a parameter byte (register 0x05) and the command code (register 0x04).
void cdvdWriteNParam(uint8_t value);
void cdvdIssueNCommand(uint8_t code);
// S commands: a parameter byte (register 0x17) and the command code (register 0x16).
void cdvdWriteSParam(uint8_t value);
void cdvdIssueSCommand(uint8_t code);

// The read event after `cycles`, and the read-ahead tick after `cycles` unless one is pending;
// both halved by the fast-CDVD setting.
void cdvdScheduleRead(int32_t cycles);
void cdvdScheduleSectorReady(int32_t cycles);
void cdvdCancelEvent(int32_t id);
// IOP cycles of one disc rotation at the current speed and spindle mode.
int32_t cdvdRotationTime(bool dvd);
// Sets up a seek to `target` and returns the cycles until the command completes or the first
// read event is due.
int32_t cdvdStartSeek(uint32_t target, bool dvd, bool toClv);

// The clock: set at the drive reset from the OSD settings and the chosen time basis; one step per
// emulated second.
void cdvdSetClockAtReset();
void cdvdClockTick();
