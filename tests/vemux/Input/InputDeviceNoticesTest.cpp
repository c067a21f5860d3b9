// A source's report of a removed device reaches the host's listener, and a device counts as bound
// when a controller port's binding, alone or in a chord, names one of its inputs.
#include "vemux/Input/InputDeviceNotices.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(InputDeviceNoticesTest, TheListenerHearsOfEachRemovalUntilItIsRemoved)
{
  std::vector<std::string> heard;
  InputManager::OnDeviceRemoved("SDL-0");
  InputManager::SetDeviceRemovedListener([&heard](std::string_view device) { heard.emplace_back(device); });
  InputManager::OnDeviceRemoved("SDL-0");
  InputManager::OnDeviceRemoved("SDL-3");
  InputManager::SetDeviceRemovedListener({});
  InputManager::OnDeviceRemoved("SDL-1");
  EXPECT_EQ(heard, (std::vector<std::string>{"SDL-0", "SDL-3"}));
}

TEST(InputDeviceNoticesTest, ADeviceIsBoundWhenAPortsBindingNamesItsInput)
{
  struct Case
  {
    const char* section;
    const char* key;
    const char* binding;
    bool sdl0_bound;
  };
  const Case kCases[] = {
    {"Pad1", "Cross", "SDL-0/A", true},
    {"Pad8", "Start", "Keyboard/Return & SDL-0/Start", true},
    {"Pad2", "Circle", "SDL-0/+LeftX", true},
    {"Pad1", "Cross", "SDL-1/A", false},
    {"Pad1", "Cross", "SDL-01/A", false},
    {"Pad1", "Cross", "Keyboard/SDL-0", false},
    {"Pad1", "Type", "SDL-0", false},
    // Not a controller port: a hotkey's binding leaves no pad without its inputs.
    {"Hotkeys", "OpenPauseMenu", "SDL-0/Back", false},
    {"Pad9", "Cross", "SDL-0/A", false},
  };
  for (const Case& c : kCases)
  {
    MemorySettingsInterface settings;
    settings.SetStringValue("Pad1", "Up", "Keyboard/Up");
    settings.SetStringValue(c.section, c.key, c.binding);
    EXPECT_EQ(InputManager::DeviceHasPadBindings(settings, "SDL-0"), c.sdl0_bound) << c.section << "/" << c.binding;
  }
}

} // namespace
