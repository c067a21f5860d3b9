#pragma once

struct GSPrivilegedRegs;

// Writes the display registers as text, one register a line, each field from its bit position
// in the register (the circuits' DISPFB and DISPLAY only for the circuits PMODE enables). A file
// that cannot be opened is skipped silently.
void WritePrivilegedRegsDump(const GSPrivilegedRegs& regs, const char* path);
