// Copying the controller configuration between settings layers, and mapping a host device's
// generic inputs onto a pad's bindings.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SettingsInterface;

namespace Pad {

// Copies the controller settings of all eight pads from `src` into `dest`, deleting in `dest`
// what `src` lacks: with `copy_pad_config` the multitap ports, pointer scales, input-source
// switches and each pad's "Type" and type settings; with `copy_pad_bindings` each pad's binding and
// macro keys; with `copy_hotkey_bindings` the "Hotkeys" section. A pad's bindings and settings are
// those of the type `src` stores for it.
void CopyPadSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_pad_config,
                     bool copy_pad_bindings, bool copy_hotkey_bindings);

} // namespace Pad

// For each binding of the controller type of "Pad{port + 1}" that has a generic input (motors
// included), writes the binding text the mapping gives for it, or deletes the key when the mapping
// has none. True when at least one key was written; false too when the type has no bindings.
bool MapController(SettingsInterface& si, uint32_t port,
                   const std::vector<std::pair<GenericInputBinding, std::string>>& mapping);

// The keyboard's fixed generic mapping: the 24 keys that stand in for a pad's d-pad, sticks,
// face and shoulder buttons, Select and Start.
std::vector<std::pair<GenericInputBinding, std::string>> KeyboardGenericMapping();
