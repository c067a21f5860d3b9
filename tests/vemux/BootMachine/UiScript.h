// The lines of a BootMachine window script, read before the window opens:
//
//   frames N       waits until the interface has drawn N more frames
//   started        waits until the next machine has started (each line waits for one more start)
//   key NAME       presses and lets go of a keyboard key (ImGui's key name: DownArrow, Enter, ...)
//   pad BUTTON     presses and lets go of a pad button (DPadDown, Cross, Circle, Start, ...)
//   text WORD      types the word into the focused text field
//   click X Y      moves the mouse to window pixel (X, Y) and clicks the left button
//   call ACTION    runs one of the interface's entry points (see UiScriptActions), some with
//                  arguments: call OpenGameSettings SERIAL CRC
//   shot FILE      writes the window's pixels as a PNG file
//   fullscreen yes|no  waits (at most 10 seconds) until the window manager has put the window in
//                  or out of full screen, then prints "Full screen: yes" or "no" as the host's
//                  full-screen query answers
//   sync           prints "Sync: waiting for input", waits for a line on standard input, then for
//                  the window's X events the server sent before (live input sent meanwhile, such
//                  as XTest events, is handed on before the next line runs)
//   hotkey NAME S  calls the hotkey's handler with key state S (1 pressed, 0 released), as the
//                  input layer does
//   vpad attach | detach | press INPUT | release INPUT | axis INPUT VALUE
//                  connects or removes a virtual game controller of SDL's, or presses, lets go
//                  of or moves one of its inputs (the SDL source's names: FaceSouth, DPadDown,
//                  LeftX, RightTrigger, ...; VALUE -1 to 1), then polls the input sources
//   state          prints "State: ..." with the machine's and the interface's state (WindowProbe.h)
//   exit           shuts the machine down and ends the program
//
// Empty lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UiCommand
{
  enum class Kind
  {
    Frames,
    Started,
    Key,
    Pad,
    Text,
    Click,
    Call,
    Shot,
    Fullscreen,
    Sync,
    Hotkey,
    VirtualPad,
    State,
    Exit,
  };
  Kind kind = Kind::Exit;
  int line = 0;
  // Frames to wait, 1 (yes) and 0 (no) for the full-screen state awaited, or a hotkey's key state.
  uint32_t count = 0;
  // The key (ImGuiKey), button (GenericInputBinding), action index or virtual-pad step the line
  // named.
  int code = 0;
  // The click's position, or a virtual pad's axis value in x.
  float x = 0.0f;
  float y = 0.0f;
  // A shot's file, the word typed, a hotkey's name, or a virtual pad's input.
  std::string file;
  // A call's arguments.
  std::vector<std::string> arguments;
};

// An interface entry point a `call` line may name: the interface's own run on the GS thread, the
// boot of the BIOS on the CPU thread.
struct UiAction
{
  const char* name;
  void (*run)(const std::vector<std::string>& arguments);
  bool cpu_thread;
  size_t argument_count;
};
// In the order of their action index.
const std::vector<UiAction>& UiScriptActions();

// The steps of a `vpad` line, its command's code.
enum class VirtualPadStep
{
  Attach,
  Detach,
  Press,
  Release,
  Axis,
};

// False with "FILE:LINE: reason" for a file that cannot be read or a line that is unknown or
// malformed.
bool ReadUiScript(const std::string& path, std::vector<UiCommand>* commands, std::string* error);
