// The input sources' share of the input manager's device list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace InputManager::Internal {

// (identifier, display name) of the devices the running sources have open.
std::vector<std::pair<std::string, std::string>> ListSourceDevices();

} // namespace InputManager::Internal
