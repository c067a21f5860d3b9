// Puts the BIOS call emulation into the machine: the interpreter's import stubs reach the hooks,
// a processor reset closes the host handles, and save states carry the "hostHandles" section.
#pragma once

void iopBiosInstall();
