// Text that IOP programs print, on the "IOPout" console channel as whole lines: the line output
// every feeder shares, and the PS1 BIOS console capture, which collects the text of the BIOS
// character-output calls and folds runs of identical lines into one line and a "[N more]" line.
#pragma once

#include "common/emitter/JitCall.h"

#include <string_view>

// The caller has checked that the channel is enabled.
void iopConsoleLog(std::string_view text);

// At the start of a PS1-mode block at 0xA0, 0xB0 or 0xC0: reads the call from the guest registers
// (changing none) and collects its text.
VEMUX_JIT_CALL void iopBiosConsoleCapture();
// Writes the collected whole lines; with `force` also the rest and a pending repeat count.
void iopBiosConsoleFlush(bool force);
void iopBiosConsoleReset();
