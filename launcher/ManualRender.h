#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace poppler {
class page;
}

// Turning the manual PDF into numbered PNG pictures of one height.
namespace launcher {

// (PDF pages done, page count), after each page.
using ManualProgress = std::function<void(unsigned done, unsigned count)>;

// An area of a page in the PDF's units, from its top left corner.
struct SourceRect {
  double x, y, width, height;
};

// The folder the pictures go to: its open descriptor, and its path for messages.
struct ManualOutput {
  int folder;
  std::filesystem::path path;
};

// "page_" and the number with at least three digits, ".png".
std::string manualPageName(unsigned number);
// The pictures numbered from 1 without a gap.
unsigned countManualPages(const std::filesystem::path& folder);
// Whether the pictures in the folder are a whole manual: a render marks the set once its last
// page is written, and only a marked set is reused.
bool isManualComplete(const std::filesystem::path& folder);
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
