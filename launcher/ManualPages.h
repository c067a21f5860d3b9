#pragma once

#include <filesystem>
#include <string>

// The manual's pictures in their folder, as the renderer leaves them and the page shows them.
namespace launcher {

// The file a render writes once the last picture is there; only a marked set is reused.
inline constexpr char kManualCompleteMark[] = ".complete";

// "page_" and the number with at least three digits, ".png".
std::string manualPageName(unsigned number);
// The pictures numbered from 1 without a gap.
unsigned countManualPages(const std::filesystem::path& folder);
// Whether the pictures in the folder are a whole manual.
bool isManualComplete(const std::filesystem::path& folder);

}  // namespace launcher
