#include "WindowHostOperations.h"

#include "WindowFullscreen.h"
#include "WindowSettings.h"

#include "common/Logger.h"
#include "platform/posix/ChildProcess.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// On the CPU thread: the chosen groups' defaults into the base layer, saved and applied as a
// settings page's change is.
bool ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui)
{
  {
    const auto lock = Host::AcquireSettingsLock();
    VMManager::WriteDefaultSettings(*Host::Internal::BaseSettingsLayer(), folders, core, controllers, hotkeys, ui);
  }
  Host::PersistBaseSettings();
  VMManager::ReapplySettings();
  return true;
}

// Web pages and the game list's folders; an address of any other scheme could start anything the
// desktop has a handler for.
bool IsOpenableURL(std::string_view url)
{
  const auto has_scheme = [url](std::string_view scheme) {
    if (url.size() < scheme.size())
      return false;
    for (size_t i = 0; i < scheme.size(); i++)
    {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
        return false;
    }
    return true;
  };
  return has_scheme("http://") || has_scheme("https://") || has_scheme("file://");
}

// The desktop's opener in the folders of PATH; empty when none has it.
std::string FindOpener()
{
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty())
  {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty())
      continue;
    std::string program = std::string(folder) + "/xdg-open";
    if (access(program.c_str(), X_OK) == 0)
      return program;
  }
  return {};
}

// On the CPU thread: hands the URL to xdg-open as its one argument and collects the opener on a
// thread of its own, saying when it failed.
void OpenURL(std::string_view url)
{
  const std::string text(url);
  if (!IsOpenableURL(url))
  {
    LogWarning("Not opening '%s': only http, https and file URLs are opened.", text.c_str());
    return;
  }
  const std::string opener = FindOpener();
  posix::ChildProcess child;
  if (opener.empty() || !posix::spawnTool(opener, {text}, &child))
  {
    LogError("Cannot open '%s': xdg-open %s.", text.c_str(), opener.empty() ? "is not installed" : "did not start");
    return;
  }
  std::thread([child = std::move(child), text]() mutable {
    int status = 0;
    if (child.waitForExit(std::chrono::milliseconds(-1), &status) && status != 0)
      LogError("xdg-open could not open '%s' (exit status %d).", text.c_str(), status);
  }).detach();
}

} // namespace

void AddWindowHostOperations(Host::HostOperations* operations)
{
  operations->is_fullscreen = WindowIsFullscreen;
  operations->set_fullscreen = RequestWindowFullscreen;
  operations->reset_settings_to_defaults = ResetSettingsToDefaults;
  operations->persist_base_settings = PersistWindowSettings;
  operations->open_url = OpenURL;
}
