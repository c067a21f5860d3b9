#include "launcher/ManualRender.h"

#include "launcher/PngEncoding.h"
#include "platform/posix/FileReading.h"
#include "platform/posix/FileWriting.h"
#include "platform/posix/FolderTree.h"

#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace launcher {
namespace {

constexpr double kSpreadRatio = 1.15;
// The widest picture made, in picture heights. A wider one (a page of 14400 x 40 points is 360
// heights wide) would take gigabytes to draw.
constexpr double kMaxPictureWidthInHeights = 8;
constexpr double kSmallestPagePoints = 1;

// The library reports what it could not read through one process-wide function; the render
// thread keeps the last report as the reason for a failure.
thread_local std::string lastLibraryError;

void keepLibraryError(const std::string& message, void*)
{
  lastLibraryError = message;
}

std::string unreadable(const std::string& reason)
{
  return "The manual could not be read: " + reason;
}

// The page's width and height as shown, its rotation applied.
void shownSize(const poppler::page& page, double* width, double* height)
{
  const poppler::rectf box = page.page_rect();
  const bool turned = page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape;
  *width = turned ? box.height() : box.width();
  *height = turned ? box.width() : box.height();
}

// Writes the bytes under the name in the folder, whole or not at all.
bool writeWhole(int folder, const std::string& name, const std::string& bytes)
{
  posix::ReplacementFile file;
  return file.begin(folder, name, "." + name + ".partial") && posix::writeFully(file.fd(), bytes.data(), bytes.size()) &&
         file.commit();
}

// The manual folder, made when missing; the folder it lies in is the game folder, but the manual
// folder itself is never reached through a link.
posix::UniqueFd openOutputFolder(const std::filesystem::path& folder)
{
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  const posix::UniqueFd parent = posix::openFolder(folder.parent_path());
  return posix::openFolderBelow(parent.get(), folder.filename(), true);
}

// The old pictures from page_001.png up to the first gap, and the mark of a complete set first.
void deleteOldPictures(int folder)
{
  (void)posix::removeFileIn(folder, kManualCompleteMark);
  for (unsigned n = 1; posix::entryStatusIn(folder, manualPageName(n)).kind != posix::EntryKind::Missing; ++n)
    (void)posix::removeFileIn(folder, manualPageName(n));
}

}  // namespace

std::string renderManualPage(const poppler::page& page, const ManualOutput& output, unsigned& counter, unsigned height,
                             const std::optional<SourceRect>& area)
{
  double width = 0;
  double pageHeight = 0;
  shownSize(page, &width, &pageHeight);
  // The resolution that makes the page's height the picture's height; picture edges round
  // outwards, as the reference renderer does.
  const double resolution = 72.0 * height / pageHeight;
  const double scale = resolution / 72.0;
  const int pageWidthPixels = static_cast<int>(std::ceil(width * scale));
  int x = 0;
  int w = pageWidthPixels;
  if (area) {
    x = static_cast<int>(std::floor(area->x * scale));
    w = std::min(static_cast<int>(std::ceil(area->width * scale)), pageWidthPixels - x);
  }
  const std::string name = manualPageName(counter + 1);
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_rgb24);
  const poppler::image picture = renderer.render_page(&page, resolution, resolution, x, 0, w, static_cast<int>(height));
  // Short of memory the library hands back a smaller picture, or none.
  std::string png;
  if (!picture.is_valid() || picture.format() != poppler::image::format_rgb24 || picture.width() != w ||
      picture.height() != static_cast<int>(height) ||
      !encodePng(reinterpret_cast<const std::uint8_t*>(picture.const_data()), static_cast<std::uint32_t>(w), height,
                 static_cast<std::size_t>(picture.bytes_per_row()), &png))
    return unreadable("page " + std::to_string(counter + 1) + " could not be drawn.");
  if (!writeWhole(output.folder, name, png))
    return unreadable("could not write " + (output.path / name).string() + ".");
  ++counter;
  return {};
}

namespace {

std::string renderPictures(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                           const ManualProgress& progress)
{
  static std::once_flag reporting;
  std::call_once(reporting, [] { poppler::set_debug_error_function(keepLibraryError, nullptr); });
  lastLibraryError.clear();

  const posix::UniqueFd output = openOutputFolder(folder);
  if (output.valid())
    deleteOldPictures(output.get());

  // The file is read here, not by the library: only a regular file is read, and its open never
  // waits (a FIFO would hold the worker for good). The data outlives the document.
  std::string data;
  if (!posix::readWholeFile(pdf, &data) || data.size() > static_cast<std::size_t>(INT_MAX))
    return unreadable("the file could not be opened.");
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!document)
    return unreadable(lastLibraryError.empty() ? "the file is not a PDF document." : lastLibraryError + ".");
  if (document->is_locked())
    return unreadable("the PDF is locked with a password.");
  if (!output.valid())
    return unreadable("the folder " + folder.string() + " cannot be opened.");
  const int count = document->pages();
  if (count <= 0)
    return "That PDF has no pages.";
  const ManualOutput out{output.get(), folder};
  unsigned counter = 0;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    const std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page)
      return unreadable("page " + number + " could not be read.");
    double width = 0;
    double pageHeight = 0;
    shownSize(*page, &width, &pageHeight);
    // Drawn at the picture height, a page below one point would be magnified beyond what the renderer
    // can draw; like a page of no size, it is refused.
    if (!std::isfinite(width) || !std::isfinite(pageHeight) || width < kSmallestPagePoints ||
        pageHeight < kSmallestPagePoints)
      return unreadable("page " + number + " has no size.");
    const bool spread = width > pageHeight * kSpreadRatio;
    if ((spread ? width / 2 : width) > pageHeight * kMaxPictureWidthInHeights)
      return unreadable("page " + number + " is too wide to show.");
    std::string error;
    if (spread) {
      error = renderManualPage(*page, out, counter, height, SourceRect{0, 0, width / 2, pageHeight});
      if (error.empty())
        error = renderManualPage(*page, out, counter, height, SourceRect{width / 2, 0, width / 2, pageHeight});
    } else {
      error = renderManualPage(*page, out, counter, height, std::nullopt);
    }
    if (!error.empty())
      return error;
    if (progress)
      progress(static_cast<unsigned>(i + 1), static_cast<unsigned>(count));
  }
  // Only a set that reached its last page counts as the manual from now on.
  if (!writeWhole(output.get(), kManualCompleteMark, std::to_string(counter) + "\n"))
    return unreadable("could not write " + (folder / kManualCompleteMark).string() + ".");
  return {};
}

}  // namespace

std::string renderManual(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                         const ManualProgress& progress)
{
  try {
    return renderPictures(pdf, folder, height, progress);
  } catch (...) {
    return "The manual could not be read.";
  }
}

}  // namespace launcher
