// The settings pages' rows are added page by page; until then a page draws nothing.
#include "vemux/ImGui/FullscreenUISettingsPages.h"

void FullscreenUI::DrawSummarySettingsPage() {}
void FullscreenUI::DrawInterfaceSettingsPage() {}
void FullscreenUI::DrawEmulationSettingsPage() {}
void FullscreenUI::DrawGraphicsSettingsPage(SettingsInterface*, bool) {}
void FullscreenUI::DrawAchievementsSettingsPage() {}
void FullscreenUI::DrawControllerSettingsPage() {}
void FullscreenUI::DrawHotkeySettingsPage() {}
