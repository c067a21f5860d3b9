// The emulator's hotkey table and the list of every hotkey the settings pages bind. The handlers
// act through the machine and the interface, whose libraries sit above this one: they fill the
// table at start-up (SetHotkeyHandler), or list an entry of their own tables in place of one
// (ListHotkeyInPlace); until then a hotkey does nothing. The turbo hold, kept with the graphics
// hotkeys, is bound here.
#include "vemux/Input/InputManager.h"

#include "vemux/GS/GSHotkeys.h"
#include "vemux/Input/HotkeyEntry.h"

#include <iterator>
#include <string_view>

namespace {

void Unhandled(int32_t /*pressed*/) {}

#define HOTKEY(name, category, display) {name, category, display, Unhandled}
#define SLOT_HOTKEYS(n)                                                                                            \
  HOTKEY("SaveStateToSlot" #n, "Save States", "Save State To Slot " #n),                                          \
    HOTKEY("LoadStateFromSlot" #n, "Save States", "Load State From Slot " #n)

HotkeyEntry commonHotkeyTable[] = {
  HOTKEY("ToggleFullscreen", "Navigation", "Toggle Fullscreen"),
  HOTKEY("OpenPauseMenu", "Navigation", "Open Pause Menu"),
  HOTKEY("OpenAchievementsList", "Navigation", "Open Achievements List"),
  HOTKEY("OpenLeaderboardsList", "Navigation", "Open Leaderboards List"),
  HOTKEY("TogglePause", "Speed", "Toggle Pause"),
  HOTKEY("FrameAdvance", "Speed", "Frame Advance"),
  HOTKEY("ToggleFrameLimit", "Speed", "Toggle Frame Limit"),
  HOTKEY("ToggleTurbo", "Speed", "Toggle Turbo / Fast Forward"),
  {"HoldTurbo", "Speed", "Turbo / Fast Forward (Hold)", HotkeyHoldTurbo},
  HOTKEY("ToggleSlowMotion", "Speed", "Toggle Slow Motion"),
  HOTKEY("IncreaseSpeed", "Speed", "Increase Target Speed"),
  HOTKEY("DecreaseSpeed", "Speed", "Decrease Target Speed"),
  HOTKEY("ShutdownVM", "System", "Shut Down Virtual Machine"),
  HOTKEY("ResetVM", "System", "Reset Virtual Machine"),
  HOTKEY("ReloadPatches", "System", "Reload Patches"),
  HOTKEY("SwapMemCards", "System", "Swap Memory Cards"),
  HOTKEY("InputRecToggleMode", "System", "Toggle Input Recording Mode"),
  HOTKEY("PreviousSaveStateSlot", "Save States", "Select Previous Save Slot"),
  HOTKEY("NextSaveStateSlot", "Save States", "Select Next Save Slot"),
  HOTKEY("SaveStateToSlot", "Save States", "Save State To Selected Slot"),
  HOTKEY("LoadStateFromSlot", "Save States", "Load State From Selected Slot"),
  HOTKEY("LoadBackupStateFromSlot", "Save States", "Load Backup State From Selected Slot"),
  HOTKEY("SaveStateAndSelectNextSlot", "Save States", "Save State and Select Next Slot"),
  HOTKEY("SelectNextSlotAndSaveState", "Save States", "Select Next Slot and Save State"),
  SLOT_HOTKEYS(1),
  SLOT_HOTKEYS(2),
  SLOT_HOTKEYS(3),
  SLOT_HOTKEYS(4),
  SLOT_HOTKEYS(5),
  SLOT_HOTKEYS(6),
  SLOT_HOTKEYS(7),
  SLOT_HOTKEYS(8),
  SLOT_HOTKEYS(9),
  SLOT_HOTKEYS(10),
  HOTKEY("Mute", "Audio", "Toggle Mute"),
  HOTKEY("IncreaseVolume", "Audio", "Increase Volume"),
  HOTKEY("DecreaseVolume", "Audio", "Decrease Volume"),
  HOTKEY("ToggleMouseLock", "System", "Toggle Mouse Lock"),
  {nullptr, nullptr, nullptr, nullptr},
};

#undef SLOT_HOTKEYS
#undef HOTKEY

// What the list shows for each entry of the emulator's table: the entry itself, or the entry of
// another table listed in its place.
const HotkeyEntry* s_listed[std::size(commonHotkeyTable)] = {};

void AppendTable(std::vector<const HotkeyEntry*>& list, const HotkeyEntry* table)
{
  for (const HotkeyEntry* entry = table; entry->name; entry++)
    list.push_back(entry);
}

} // namespace

bool InputManager::SetHotkeyHandler(std::string_view name, void (*handler)(int32_t pressed))
{
  for (HotkeyEntry* entry = commonHotkeyTable; entry->name; entry++)
  {
    if (name == entry->name)
    {
      entry->handler = handler ? handler : Unhandled;
      return true;
    }
  }
  return false;
}

bool InputManager::ListHotkeyInPlace(const HotkeyEntry* entry)
{
  for (size_t i = 0; commonHotkeyTable[i].name; i++)
  {
    if (std::string_view(commonHotkeyTable[i].name) == entry->name)
    {
      s_listed[i] = entry;
      return true;
    }
  }
  return false;
}

std::vector<const HotkeyEntry*> InputManager::ListHotkeys()
{
  std::vector<const HotkeyEntry*> list;
  for (size_t i = 0; commonHotkeyTable[i].name; i++)
    list.push_back(s_listed[i] ? s_listed[i] : &commonHotkeyTable[i]);
  AppendTable(list, g_gs_hotkeys);
  return list;
}
