// The pages of the settings window, each drawn into the window's page panel with the settings
// lock held.
#pragma once

class SettingsInterface;

namespace FullscreenUI {

void DrawSummarySettingsPage();
void DrawInterfaceSettingsPage();
void DrawBIOSSettingsPage();
void DrawEmulationSettingsPage();
void DrawGraphicsSettingsPage(SettingsInterface* bsi, bool show_advanced);
void DrawOSDSettingsPage();
void DrawAudioSettingsPage();
void DrawMemoryCardSettingsPage();
void DrawNetworkHDDSettingsPage();
void DrawFolderSettingsPage();
void DrawAchievementsSettingsPage();
void DrawControllerSettingsPage();
void DrawHotkeySettingsPage();
void DrawAdvancedSettingsPage();
void DrawPatchOrCheatListPage(bool cheats);
void DrawGameFixSettingsPage();

} // namespace FullscreenUI
