// The confirmation that puts the core settings back to their defaults. GS thread.
#pragma once

namespace FullscreenUI {

// Asks first; on Yes the host resets the core settings on the CPU thread, and the outcome comes
// back as a toast once it has.
void DoResetSettings();

} // namespace FullscreenUI
