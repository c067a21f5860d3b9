// The window's keyboard keys: X keysyms named as the input manager's bindings name keys
// ("Return", "F1", "Control", ...). A key's code is the keysym of its name, so that keys of one name
// (left and right Control, a keypad digit with and without Num Lock) are one key.
#pragma once

#include <cstdint>
#include <optional>

// The key code of the keysym an X key event reports at its first level; none for a key without a
// name.
std::optional<uint32_t> WindowKeyCode(unsigned long keysym);

// Gives the host services these names, both ways. Before the interface starts.
void InstallWindowKeyNames();
