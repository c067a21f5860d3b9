#pragma once

#include <functional>
#include <string>

// The module's GTK thread: it opens the display once and then runs GTK's main loop for the rest of
// the process. Every GTK and WebKit call of the module is made there.
namespace webkitgtk {

// Starts the thread on the first call and waits until GTK has opened the display; false with the
// reason when it cannot, on this call and every later one.
bool startGtkThread(std::string* reason);
// Runs the task on the GTK thread, after the tasks handed over before it.
void onGtkThread(std::function<void()> task);

}  // namespace webkitgtk
