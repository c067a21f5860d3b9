// The controller page's actions: input profiles, the reset of the controller settings and the
// automatic mapping of a host device onto a pad. GS thread unless said otherwise.
#pragma once

#include "vemux/Input/ControllerTypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace FullscreenUI {

// Which macro buttons of the controller page are open, per pad and macro; kept for the life of
// the process. The page pushes a flag's address as the identifier of its open rows.
extern std::array<std::array<bool, Pad::kMacroButtonsPerPad>, 8> MacroButtonExpanded;

void DoLoadInputProfile();
void DoSaveInputProfile();
void ResetControllerSettings();
// Copies the controller settings of the layer being edited into the profile of that name,
// replacing the file whole; a name that cannot be a file name is refused.
void WriteInputProfile(const std::string& name);
// Asks the CPU thread for the host devices, lets the user choose one and maps it onto the pad.
void StartAutomaticBinding(uint32_t port);

} // namespace FullscreenUI
