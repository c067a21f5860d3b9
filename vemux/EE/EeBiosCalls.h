// What the emulator knows of the BIOS system calls: it watches video-mode changes, prints the
// guest's console output, finds the BIOS thread list for the debugger, and during a fast boot
// answers the OSD configuration calls that the skipped BIOS menu would have settled.
#pragma once

#include <cstdint>

// The guest address of the BIOS thread list: 0 not searched yet, -1 not found. Copying a BIOS
// image into memory sets it back to 0.
extern int32_t eeThreadListAddress;
// The boot sequence sets a breakpoint at the entry the guest's next ExecPS2 names.
extern bool breakAtElfEntry;
// The packed OSD configuration the BIOS calls report, built from the NVM.
extern uint32_t osdConfigParam;
extern uint8_t osdConfigParam2[4];
// The loaded BIOS image is smaller than 0x25A000 bytes.
extern bool biosIsSmallImage;

// Acts on system call `number` (the folded v1) before the BIOS sees it. True when the call is
// answered here and the BIOS must not run.
bool eeSystemCall(uint32_t number);
