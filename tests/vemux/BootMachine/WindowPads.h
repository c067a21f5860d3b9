// The window's game controllers: while no game runs (the machine's frames poll the input sources
// then), a thread asks the CPU thread to poll them about sixty times a second, so that controllers
// drive the interface and the hotkeys from the landing window on. Script lines connect a virtual
// controller of SDL's and work its inputs.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SDLVirtualPad;
struct UiCommand;

class WindowPads
{
public:
  // `poll` runs on the CPU thread.
  explicit WindowPads(std::function<void()> poll);
  // Stops the polls and removes the script's virtual controller.
  ~WindowPads();
  WindowPads(const WindowPads&) = delete;
  WindowPads& operator=(const WindowPads&) = delete;

  // A `vpad` line, then a poll on the CPU thread, waited for; a line that cannot be done (a second
  // attach, a step without a pad) is said on standard error with its line number.
  void RunCommand(const UiCommand& command);

private:
  void Run();

  std::function<void()> m_poll;
  std::unique_ptr<SDLVirtualPad> m_virtual_pad;
  std::mutex m_mutex;
  std::condition_variable m_stop_changed;
  bool m_stop = false;
  std::thread m_thread;
};
