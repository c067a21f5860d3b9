// What the GS renderer and its hotkeys reach in the running machine, beyond the entry layer's own
// links: the game's title, serial and CRC, which name the screenshots, captures, GS dumps and the
// texture replacement and dump folders, and the guest's vertical rate from the EE's video timing.
#pragma once

class GSHotkeyLinks;
class GSRendererLinks;

// The machine's links, one object each for the process.
GSRendererLinks& vmGsRendererLinks();
GSHotkeyLinks& vmGsHotkeyLinks();
// Installs them where no other layer installed links of its own; the GS thread calls it before it
// opens the GS. GS owner thread, while no GS is open.
void vmInstallGsRendererLinks();
// Restores the defaults where the links of the call above are still in place.
void vmUninstallGsRendererLinks();
