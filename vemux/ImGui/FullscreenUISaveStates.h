// The save-state lists the pause menu and the game list open. GS thread.
#pragma once

namespace FullscreenUI {

// Opens the list of the running game's states for loading or saving; false when no list is shown,
// so the caller's window stays.
bool OpenSaveStateSelector(bool loading);

} // namespace FullscreenUI
