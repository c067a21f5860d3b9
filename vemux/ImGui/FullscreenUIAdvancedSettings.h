// The advanced page's clamping rows: one choice of four clamping modes for a processor unit,
// stored as three switches of "EmuCore/CPU/Recompiler". GS thread, settings lock held.
#pragma once

class SettingsInterface;

namespace FullscreenUI {

// `unit`: below 0 the EE's floating-point unit, 0 vector unit 0, above 0 vector unit 1.
void DrawClampingModeSetting(SettingsInterface* bsi, const char* title, const char* summary, int unit);

} // namespace FullscreenUI
