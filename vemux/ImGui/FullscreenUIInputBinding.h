// The binding row of the controller and hotkey pages, and the capture of a new binding from the
// user's controller or keyboard with its count-down pop-up. GS thread, except the capture's
// intercept hook, which runs on the thread that polls the input sources.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

// The row for the binding (section, name) of the layer: its text, or "-" when unbound. Pressing
// it starts a capture; right-click or the gamepad's left face button deletes the key.
void DrawInputBindingButton(SettingsInterface* bsi, InputBindingInfo::Type type, const char* section,
                            const char* name, const char* display_name, const char* icon_name, bool show_type);
// Starts a capture into (section, key) of the layer being edited (the game's when `bsi` is the
// game's layer), dropping a capture already running without writing it.
void BeginInputBinding(SettingsInterface* bsi, InputBindingInfo::Type type, std::string_view section,
                       std::string_view key, std::string_view display_name);
// The capture's pop-up; after 5 seconds without a binding the capture ends and nothing is written.
void DrawInputBindingWindow();

namespace Internal {

// The style of the capture and macro-frequency pop-ups: the title font, a rounded window with
// 20-unit padding, borderless frames with 15 x 10 padding.
void PushBindingPopupStyle();
void PopBindingPopupStyle();

} // namespace Internal

} // namespace FullscreenUI
