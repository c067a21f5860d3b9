// The settings pages' rows are added page by page; until then a page draws nothing.
#include "vemux/ImGui/FullscreenUISettingsPages.h"

void FullscreenUI::DrawBIOSSettingsPage() {}
void FullscreenUI::DrawOSDSettingsPage() {}
void FullscreenUI::DrawAudioSettingsPage() {}
void FullscreenUI::DrawFolderSettingsPage() {}
void FullscreenUI::DrawAdvancedSettingsPage() {}
void FullscreenUI::DrawPatchOrCheatListPage(bool) {}
void FullscreenUI::DrawGameFixSettingsPage() {}
