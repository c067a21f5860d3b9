#include "launcher/ManualRender.h"

#include <cmath>
#include <cstdio>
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

}  // namespace

std::string manualPageName(unsigned number)
{
  char name[32];
  std::snprintf(name, sizeof(name), "page_%03u.png", number);
  return name;
}

unsigned countManualPages(const std::filesystem::path& folder)
{
  std::error_code ec;
  unsigned count = 0;
  while (std::filesystem::exists(folder / manualPageName(count + 1), ec))
    ++count;
  return count;
}

std::string renderManualPage(const poppler::page& page, const std::filesystem::path& folder, unsigned& counter,
                             unsigned height, const std::optional<SourceRect>& area)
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
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_rgb24);
  const poppler::image picture = renderer.render_page(&page, resolution, resolution, x, 0, w, static_cast<int>(height));
  if (!picture.is_valid())
    return unreadable("page " + std::to_string(counter + 1) + " could not be drawn.");
  const std::filesystem::path file = folder / manualPageName(counter + 1);
  if (!picture.save(file.string(), "png"))
    return unreadable("could not write " + file.string() + ".");
  ++counter;
  return {};
}

std::string renderManual(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                         const ManualProgress& progress)
{
  static std::once_flag reporting;
  std::call_once(reporting, [] { poppler::set_debug_error_function(keepLibraryError, nullptr); });
  lastLibraryError.clear();

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (unsigned n = 1; std::filesystem::exists(folder / manualPageName(n), ec); ++n)
    std::filesystem::remove(folder / manualPageName(n), ec);

  const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(std::filesystem::absolute(pdf, ec).string()));
  if (!document)
    return unreadable(lastLibraryError.empty() ? "the file is not a PDF document." : lastLibraryError + ".");
  if (document->is_locked())
    return unreadable("the PDF is locked with a password.");
  if (!std::filesystem::is_directory(folder, ec))
    return unreadable("the folder " + folder.string() + " cannot be opened.");
  const int count = document->pages();
  if (count <= 0)
    return "That PDF has no pages.";
  unsigned counter = 0;
  for (int i = 0; i < count; ++i) {
    const std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page)
      return unreadable("page " + std::to_string(i + 1) + " could not be read.");
    double width = 0;
    double pageHeight = 0;
    shownSize(*page, &width, &pageHeight);
    std::string error;
    if (width > pageHeight * kSpreadRatio) {
      error = renderManualPage(*page, folder, counter, height, SourceRect{0, 0, width / 2, pageHeight});
      if (error.empty())
        error = renderManualPage(*page, folder, counter, height, SourceRect{width / 2, 0, width / 2, pageHeight});
    } else {
      error = renderManualPage(*page, folder, counter, height, std::nullopt);
    }
    if (!error.empty())
      return error;
    if (progress)
      progress(static_cast<unsigned>(i + 1), static_cast<unsigned>(count));
  }
  return {};
}

}  // namespace launcher
