#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The manual renderer lives in a module of its own, loaded when the page first asks for the
// manual, so that the PDF and PNG libraries are not loaded by a launcher that never shows it.
namespace launcher {

// (PDF pages done, page count), after each page.
using ManualProgress = std::function<void(unsigned done, unsigned count)>;

// The module's file name, beside the program, and the name of its one entry.
inline constexpr char kManualModuleName[] = "libtalvoro-manual.so";
inline constexpr char kManualModuleEntry[] = "talvoro_manual_render";
// The entry's progress report, after each page: false when the caller's progress failed, which
// ends the render as a failure. The program and the module each carry their own C++ runtime, so no
// exception may cross between them.
using ManualProgressReport = bool (*)(void* context, unsigned done, unsigned count) noexcept;
// The entry: renderManual (ManualRender.h), reporting progress through the report (or none).
using ManualRenderEntry = std::string (*)(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                                          unsigned height, ManualProgressReport report, void* context);

// The module to load; empty: kManualModuleName in exeDir.
extern std::filesystem::path manualModule;

// renderManual through the module, which is loaded on the first call and then kept. When it cannot
// be loaded, nothing is rendered and the player's message says so.
std::string renderManualThroughModule(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                                      unsigned height, const ManualProgress& progress);

}  // namespace launcher
