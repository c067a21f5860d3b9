// The save-state selector's reach into the virtual machine: the running game, its state files,
// their screenshots and the selector's tasks, installed when a machine boots.
#pragma once

namespace VMManager::Internal {

// Installs the selector's link table and the tasks' links that answer from the real selector.
void InstallSaveStateSelectorLinks();

} // namespace VMManager::Internal
