// Loading the WebKitGTK module beside the program and starting its GTK thread.

#include "platform/posix/SharedLibrary.h"
#include "platform/webview/GtkRuntime.h"
#include "platform/webview/WebViewModule.h"
#include "platform/webview/WebViewRuntime.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex moduleMutex;
const WebViewModuleTable* moduleTable = nullptr;
std::string problem;

std::filesystem::path modulePath()
{
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kWebViewModuleName;
}

}  // namespace

namespace webview_internal {

const WebViewModuleTable* gtkModule()
{
  // Never unloaded: its GTK thread runs until the process ends.
  static posix::SharedLibrary& module = *new posix::SharedLibrary;
  const std::lock_guard lock(moduleMutex);
  // A module whose GTK could not open the display stays refused: GTK starts once per process.
  if (moduleTable || module.loaded())
    return moduleTable;
  std::string reason;
  posix::SharedLibrary candidate;
  if (!candidate.open(modulePath().string(), &reason)) {
    problem = "The web view module could not be loaded: " + reason + ".";
    return nullptr;
  }
  void* entry = candidate.symbol(kWebViewModuleEntry, &reason);
  if (!entry) {
    problem = "The web view module is not usable: " + reason + ".";
    return nullptr;
  }
  module = std::move(candidate);
  const WebViewModuleTable* table = reinterpret_cast<WebViewModuleEntry>(entry)();
  char failure[512] = {};
  if (!table->start(failure, sizeof(failure))) {
    problem = std::string(failure) + ".";
    return nullptr;
  }
  moduleTable = table;
  return moduleTable;
}

}  // namespace webview_internal

namespace webview {

std::string runtimeProblem()
{
  const std::lock_guard lock(moduleMutex);
  return problem;
}

}  // namespace webview
