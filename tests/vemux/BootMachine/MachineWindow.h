// BootMachine's window mode: an X11 window on $DISPLAY presenting the machine's GS on the Vulkan
// renderer, with the full-screen interface enabled and the CPU-thread loop on a thread of its own.
// The window's keyboard and mouse drive the interface and the bound hotkeys (WindowInput.h).
#pragma once

#include "UiScript.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MachineWindowOptions
{
  uint32_t width = 0;
  uint32_t height = 0;
  // Booted at once when set; otherwise nothing boots until the interface starts a game.
  std::string boot_path;
  std::vector<UiCommand> script;
  // Called on the CPU thread whenever a machine has started.
  std::function<void()> on_vm_started;
  // Called on the CPU thread after a boot has loaded a state (a resume state, for one).
  std::function<void()> on_state_loaded;
};

// WxH into the options; false when either is 0 or the text is not of that form.
bool ParseWindowSize(const std::string& text, MachineWindowOptions* options);

// Runs the window until the script's `exit`, the interface's request to leave or the window
// manager's close; the exit status.
int RunMachineWindow(const MachineWindowOptions& options);
