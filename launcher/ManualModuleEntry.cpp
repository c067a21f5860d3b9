#include "launcher/ManualModule.h"
#include "launcher/ManualRender.h"

#include <stdexcept>
#include <type_traits>

// The one symbol the manual module exports.
extern "C" __attribute__((visibility("default"))) std::string talvoro_manual_render(
    const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
    launcher::ManualProgressReport report, void* context);

std::string talvoro_manual_render(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                                  launcher::ManualProgressReport report, void* context)
{
  launcher::ManualProgress progress;
  if (report) {
    // A failed report ends the render here, inside the module, as any other failure does.
    progress = [report, context](unsigned done, unsigned count) {
      if (!report(context, done, count))
        throw std::runtime_error("the progress report failed");
    };
  }
  return launcher::renderManual(pdf, folder, height, progress);
}

static_assert(std::is_same_v<decltype(&talvoro_manual_render), launcher::ManualRenderEntry>);
