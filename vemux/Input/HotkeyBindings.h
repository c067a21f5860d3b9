// The hotkey bindings' share of the input manager's event entry.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

namespace InputManager::Internal {

// Updates the held state of every binding with this input and calls the handlers of the bindings
// it completed or broke, after the bindings' lock is let go.
void ProcessHotkeyBindings(InputBindingKey key, float value);

} // namespace InputManager::Internal
