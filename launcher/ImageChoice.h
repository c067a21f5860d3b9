#pragma once

#include <filesystem>

// The two file dialogs and the player's choice of the disc image. Window thread only.
namespace launcher {

// The chosen file, or an empty path when the player cancelled or the dialog failed.
std::filesystem::path pickDiscImage();
std::filesystem::path pickManualPdf();
// The page's "browseiso": pick an image, check it, remember it only when it is the right game.
void browseForImage();
// A remembered image that exists.
bool isIsoFound();

}  // namespace launcher
