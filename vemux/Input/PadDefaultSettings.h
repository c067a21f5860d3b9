#pragma once

class SettingsInterface;

namespace Pad {

// The controller configuration a fresh settings store starts with: the host input sources, no
// multitaps, the pointer scales, a DualShock 2 in the first slot bound to the keyboard's generic
// mapping, and no controller in the other seven.
void WriteDefaultControllerSettings(SettingsInterface& si);
// The "Hotkeys" section emptied but for the one default binding: Shift and R switch input
// recording's mode.
void WriteDefaultHotkeySettings(SettingsInterface& si);

} // namespace Pad
