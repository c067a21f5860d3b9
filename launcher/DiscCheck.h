#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// The verdict on a disc image: whether it is the expected game, the player's one-line message,
// and the serial found in its SYSTEM.CNF (upper case; empty when none was found).
struct DiscCheck {
  bool ok = false;
  std::string message;
  std::string serial;
};

// Opens the image, lists it, and compares the boot file named by the top-level SYSTEM.CNF with
// the expected serial. Reads only the descriptor, the directory tables and the head of SYSTEM.CNF.
DiscCheck checkDiscImage(const std::filesystem::path& imagePath, std::string_view expectedSerial);

}  // namespace launcher
