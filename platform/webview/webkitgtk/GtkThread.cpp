#include "platform/webview/webkitgtk/GtkThread.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace webkitgtk {
namespace {

std::mutex startMutex;
bool started = false;
std::string startFailure;

gboolean runTask(gpointer data)
{
  const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

std::string displayFailure()
{
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    return "GTK could not open a display: DISPLAY is not set";
  return std::string("GTK could not open the display ") + display;
}

}  // namespace

bool startGtkThread(std::string* reason)
{
  const std::lock_guard lock(startMutex);
  if (!started) {
    started = true;
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> result = opened->get_future();
    std::thread([opened] {
      if (!gtk_init_check(nullptr, nullptr)) {
        opened->set_value(false);
        return;
      }
      // Owning the main context from now on makes every later invoke from another thread queue
      // its task here, even before the main loop has started.
      g_main_context_acquire(g_main_context_default());
      opened->set_value(true);
      gtk_main();
    }).detach();
    if (!result.get())
      startFailure = displayFailure();
  }
  if (!startFailure.empty() && reason)
    *reason = startFailure;
  return startFailure.empty();
}

void onGtkThread(std::function<void()> task)
{
  g_main_context_invoke(nullptr, runTask, new std::function<void()>(std::move(task)));
}

}  // namespace webkitgtk
