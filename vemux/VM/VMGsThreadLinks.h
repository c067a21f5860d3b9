// What the GS thread reaches in the running machine: the GS entry layer (opened with the
// machine's renderer links, VMGsRendererLinks.h), the VM manager's run state and presentation
// choices, the EE's GS registers and download set-up, the GIF unit's path buffers, and VU1's PATH1
// packets when VU1 runs on its own thread.
#pragma once

class MTGSLinks;

// The machine's links, one object for the process.
MTGSLinks& vmGsThreadLinks();
// Installs them for the GS thread unless the host installed links of its own.
void vmInstallGsThreadLinks();
