#pragma once

#include "vemux/GS/GSHotkeys.h"
#include "vemux/Input/HotkeyEntry.h"

#include <gtest/gtest.h>

#include <string_view>

// The entry of the graphics hotkey table with this name; a failure and the first entry when there
// is none.
inline const HotkeyEntry& GSHotkeyByName(const char* name)
{
  for (const HotkeyEntry* h = g_gs_hotkeys; h->name; h++)
  {
    if (std::string_view(h->name) == name)
      return *h;
  }
  ADD_FAILURE() << name;
  return g_gs_hotkeys[0];
}
