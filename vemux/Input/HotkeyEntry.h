#pragma once

#include <cstdint>

// One hotkey the input layer binds: its setting name, category and display name, and the handler
// it calls with the key state (non-zero pressed, 0 released). A table ends with a null name.
struct HotkeyEntry
{
  const char* name;
  const char* category;
  const char* display_name;
  void (*handler)(int32_t pressed);
};
