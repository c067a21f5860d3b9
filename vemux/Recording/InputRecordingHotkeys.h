#pragma once

struct HotkeyEntry;

// "InputRecToggleMode": on release with a live machine, switches between record and replay mode,
// whether a recording is active or not. Ends with a null entry; the input layer binds it.
extern const HotkeyEntry g_input_recording_hotkeys[];
