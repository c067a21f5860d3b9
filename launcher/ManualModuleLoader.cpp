#include "launcher/Launcher.h"
#include "launcher/ManualModule.h"
#include "platform/posix/SharedLibrary.h"

#include <mutex>

namespace launcher {

std::filesystem::path manualModule;

namespace {

std::mutex moduleMutex;
ManualRenderEntry moduleEntry = nullptr;

// The entry, loading the module when it is not loaded yet; null with the reason. A module that
// failed to load is tried again on the next call. A loaded module stays for the process.
ManualRenderEntry loadEntry(std::string* reason)
{
  // Never unloaded: a render may still run on its worker while the process ends.
  static posix::SharedLibrary& module = *new posix::SharedLibrary;
  const std::lock_guard lock(moduleMutex);
  if (moduleEntry)
    return moduleEntry;
  const std::filesystem::path path = manualModule.empty() ? exeDir / kManualModuleName : manualModule;
  posix::SharedLibrary candidate;
  if (!candidate.open(path.string(), reason))
    return nullptr;
  void* entry = candidate.symbol(kManualModuleEntry, reason);
  if (!entry)
    return nullptr;
  module = std::move(candidate);
  moduleEntry = reinterpret_cast<ManualRenderEntry>(entry);
  return moduleEntry;
}

// The caller's progress behind the module's report: its exception stays on this side.
bool reportProgress(void* context, unsigned done, unsigned count) noexcept
{
  try {
    (*static_cast<const ManualProgress*>(context))(done, count);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string renderManualThroughModule(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                                      unsigned height, const ManualProgress& progress)
{
  std::string reason;
  const ManualRenderEntry render = loadEntry(&reason);
  if (!render)
    return "The manual could not be read: the PDF renderer could not be loaded (" + reason + ").";
  return render(pdf, folder, height, progress ? reportProgress : nullptr,
                const_cast<void*>(static_cast<const void*>(&progress)));
}

}  // namespace launcher
