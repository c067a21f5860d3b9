#pragma once

#include "launcher/ManualModule.h"
#include "launcher/ManualPages.h"

#include <filesystem>
#include <optional>
#include <string>

namespace poppler {
class page;
}

// Turning the manual PDF into numbered PNG pictures of one height: the manual module's work.
namespace launcher {

// An area of a page in the PDF's units, from its top left corner.
struct SourceRect {
  double x, y, width, height;
};

// The folder the pictures go to: its open descriptor, and its path for messages.
struct ManualOutput {
  int folder;
  std::filesystem::path path;
};

// Deletes the old pictures and their mark, then renders every page of the PDF into the folder: a
// page more than 1.15 times as wide as high as its two halves. Pages of no size and pictures more
// than eight times as wide as high are refused. Returns the empty text, or the player's message.
std::string renderManual(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                         const ManualProgress& progress);
// Writes one picture of the page (or of its area) as the next number, whole or not at all; the
// empty text or an error.
std::string renderManualPage(const poppler::page& page, const ManualOutput& output, unsigned& counter, unsigned height,
                             const std::optional<SourceRect>& area);

}  // namespace launcher
