// The BIOS loader hooks: handing the user's launch arguments to the program the loader starts,
// redirecting a fast boot from the menu program to the game's ELF, and reporting the ELF being
// loaded.
#pragma once

#include <cstdint>

// Guest addresses of the arguments the last ParseArgumentString found.
extern uint64_t launchArgTable[16];

// Splits the zero-terminated guest string at `address` in place at spaces, records where each
// argument starts (at most 16) and returns how many it found.
int ParseArgumentString(uint32_t address);
// The loader reached its main routine, or the call that starts the chosen program.
void eeloadHookMain();
void eeloadHookExec();
