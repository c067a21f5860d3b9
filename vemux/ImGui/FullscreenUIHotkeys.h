// The handlers of the emulator's hotkeys, which act through the machine, the save-state selector,
// input recording and this interface.
#pragma once

namespace FullscreenUI {

// Fills the input manager's hotkey table with the handlers. A host that takes input calls it once
// at start-up, before input arrives. The handlers run on the thread that processes input, the one
// that queues work to the GS thread.
void InstallHotkeyHandlers();

} // namespace FullscreenUI
