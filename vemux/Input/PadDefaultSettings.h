#pragma once

class SettingsInterface;

namespace Pad {

// The controller configuration a fresh settings store starts with: the host input sources, no
// multitaps, the pointer scales, a DualShock 2 in the first slot bound to the keyboard's generic
// mapping, and no controller in the other seven.
void WriteDefaultControllerSettings(SettingsInterface& si);
// The library binds no hotkey by default: the "Hotkeys" section is emptied.
void WriteDefaultHotkeySettings(SettingsInterface& si);

} // namespace Pad
