#include "launcher/ManualModule.h"
#include "launcher/ManualRender.h"

#include <type_traits>

// The one symbol the manual module exports.
extern "C" __attribute__((visibility("default"))) std::string talvoro_manual_render(
    const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
    const launcher::ManualProgress& progress);

std::string talvoro_manual_render(const std::filesystem::path& pdf, const std::filesystem::path& folder, unsigned height,
                                  const launcher::ManualProgress& progress)
{
  return launcher::renderManual(pdf, folder, height, progress);
}

static_assert(std::is_same_v<decltype(&talvoro_manual_render), launcher::ManualRenderEntry>);
