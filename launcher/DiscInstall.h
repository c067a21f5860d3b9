#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace launcher {

// Install progress: (whole percent, disc path of the entry being copied) -> false to cancel.
using InstallProgress = std::function<bool(int percent, const std::string& entryPath)>;

// Copies every file of the disc image into the destination folder, keeping the disc's tree.
// Files already there with the disc's size are skipped, so a second run completes an interrupted
// one. Returns the empty text on success, else the player's error text.
std::string extractDiscImage(const std::filesystem::path& imagePath, const std::filesystem::path& destination,
                             const InstallProgress& progress);

}  // namespace launcher
