// The full-screen interface's look and controller vocabulary: the colour theme, the custom
// background behind the home windows, the icon textures, the confirm/cancel button choice and the
// footer prompts. GS thread.
#pragma once

#include "common/SmallString.h"

class SettingsInterface;

namespace FullscreenUI {

// Applies ("UI", "FullscreenUITheme") of the base layer; an unknown name keeps the colours.
void ApplyThemeSetting();
// Gives the toolkit the interface's controller and prompt hooks.
void InstallToolkitHooks();
// The glyph style, face-button swap and confirm swap from `settings`, or the base layer when null.
void LoadControllerLayoutSettings(SettingsInterface* settings);
void RefreshControllerLayout();
bool LoadIconTextures();
void ReloadScaledIcons();

void LoadCustomBackground();
void DropCustomBackground();
void DrawCustomBackground();
// The background tint for an opacity in percent, limited to 0 to 100 first.
uint32_t BackgroundTint(float opacity);

void FormatListHintPrompts(SmallStringBase& out, bool back);
// The list prompts with the back prompt labelled `back_label` (already translated).
void FormatListHintPrompts(SmallStringBase& out, const char* back_label);
void SetListHintPrompts(bool back);
void FormatChoicePopupHintPrompts(SmallStringBase& out);
void FormatFileBrowserHintPrompts(SmallStringBase& out);
void FormatTextEntryHintPrompts(SmallStringBase& out);
// The text-entry prompts as the footer text; windows with text fields show them.
void SetTextEntryHintPrompts();
// The save-state list's footer: select, options, load or save, and cancel.
void SetSaveStateListHintPrompts();

} // namespace FullscreenUI
