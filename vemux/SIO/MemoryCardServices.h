// The memory-card countdowns the VM manager relies on: a slot's re-insertion after an eject (all
// eight after a state load), and the frames since the last card write behind the save-state
// reminder. No card protocol is emulated, so the cards read as absent whatever the countdowns say.
#pragma once

#include <cstdint>

// The frames a slot stays ejected: about one second.
inline constexpr uint32_t kMemoryCardReinsertFrames = 60;
// Frames without a card write after which saving a state reminds the user to save in the game:
// two hours at 60 frames a second.
inline constexpr uint32_t kMemoryCardReminderFrames = 432001;

// Starts the slot's re-insertion countdown unless one runs.
void mcdAutoEjectSlot(uint32_t port, uint32_t slot);
// Per frame: counts the slots' countdowns down, posting "Memory Cards reinserted." when one ends.
void mcdAutoEjectVSync();
// Per frame: counts the frames since the last card write.
void mcdBusyTickVSync();
void mcdCancelAutoEject();
// Starts the countdown on all eight slots and says so.
void mcdForceEjectAll();
// Shows the "MemcardBusy" reminder when the cards were not written for kMemoryCardReminderFrames.
void mcdSaveStateReminder();

// True while a card was written during the last 300 frames.
bool IsMemoryCardBusy();
// Zeroes the write-activity countdown and the frames since the last write.
void ClearMemoryCardBusy();
