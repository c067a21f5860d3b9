// The settings pages' rows are added page by page; until then a page draws nothing.
#include "vemux/ImGui/FullscreenUISettingsPages.h"

void FullscreenUI::DrawSummarySettingsPage() {}
void FullscreenUI::DrawInterfaceSettingsPage() {}
void FullscreenUI::DrawBIOSSettingsPage() {}
void FullscreenUI::DrawEmulationSettingsPage() {}
void FullscreenUI::DrawGraphicsSettingsPage(SettingsInterface*, bool) {}
void FullscreenUI::DrawOSDSettingsPage() {}
void FullscreenUI::DrawAudioSettingsPage() {}
void FullscreenUI::DrawFolderSettingsPage() {}
void FullscreenUI::DrawControllerSettingsPage() {}
void FullscreenUI::DrawHotkeySettingsPage() {}
void FullscreenUI::DrawAdvancedSettingsPage() {}
void FullscreenUI::DrawPatchOrCheatListPage(bool) {}
void FullscreenUI::DrawGameFixSettingsPage() {}
