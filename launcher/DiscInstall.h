#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace launcher {

// Install progress: (whole percent, disc path of the entry being copied) -> false to cancel.
using InstallProgress = std::function<bool(int percent, const std::string& entryPath)>;

inline constexpr char kSetUpBusyMessage[] =
    "Another launcher is setting the game up in this folder. Try again when it has finished.";

// Copies every file of the disc image into the destination folder, keeping the disc's tree, while
// holding the folder's set-up lock (refused with kSetUpBusyMessage when another holds it). Each
// file is written under a temporary name and renamed once whole, so a file of the disc's size is
// always a complete one; files already there with the disc's size are skipped, so a second run
// completes an interrupted one. Returns the empty text on success, else the player's error text.
std::string extractDiscImage(const std::filesystem::path& imagePath, const std::filesystem::path& destination,
                             const InstallProgress& progress);

}  // namespace launcher
