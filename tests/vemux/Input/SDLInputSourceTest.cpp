// The SDL game-controller source against SDL's virtual joystick: the settings that make and shut
// down the source, controllers connected and removed while it runs, their buttons and axes as input
// events, and the hotkeys bound to them.
#include "SDLVirtualPad.h"

#include "vemux/Input/InputManager.h"

#include "common/MemorySettingsInterface.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Result = InputInterceptHook::CallbackResult;
using Devices = std::vector<std::pair<std::string, std::string>>;

// Each recorded hotkey call as "Hotkey:pressed".
std::vector<std::string> s_calls;

template <char Name>
void Record(int32_t pressed)
{
  s_calls.push_back(std::string(1, Name) + ":" + std::to_string(pressed));
}

// One step of a table: what is done to the pads, and the events or hotkey calls the next poll
// brings.
struct Step
{
  const char* name;
  std::function<void()> act;
  std::vector<std::string> expected;
};

// The hotkeys the tests bind, recorded as P, F and T.
constexpr const char* kHotkeys[] = {"OpenPauseMenu", "FrameAdvance", "TogglePause"};

class SDLSourceTest : public testing::Test
{
protected:
  SDLSourceTest()
  {
    InputManager::SetHotkeyHandler(kHotkeys[0], Record<'P'>);
    InputManager::SetHotkeyHandler(kHotkeys[1], Record<'F'>);
    InputManager::SetHotkeyHandler(kHotkeys[2], Record<'T'>);
    s_calls.clear();
    // Every event the source sends, as "SDL-<pad>/<input>=<value>", and on to the bindings.
    InputManager::SetInterceptHook([this](InputBindingKey key, float value) {
      key.SetModifier(InputBindingKey::ModifierFullAxis);
      events.push_back(fmt::format(
        "{}={:.2f}", InputManager::KeysToBindingString(InputBindingInfo::Type::Button, &key, 1, false), value));
      return Result::ContinueProcessingEvent;
    });
  }
  ~SDLSourceTest() override
  {
    pads.clear();
    Configure(false);
    InputManager::PollSources();
    InputManager::ClearInterceptHook();
    settings.Clear();
    InputManager::RebuildBindings(settings);
    for (const char* hotkey : kHotkeys)
      InputManager::SetHotkeyHandler(hotkey, nullptr);
  }

  void Configure(bool sdl, bool raw_input = false)
  {
    settings.SetBoolValue("InputSources", "SDL", sdl);
    settings.SetBoolValue("InputSources", "SDLRawInput", raw_input);
    InputManager::RecreateSources(settings);
  }

  SDLVirtualPad& Attach()
  {
    pads.push_back(std::make_unique<SDLVirtualPad>());
    EXPECT_EQ(pads.back()->Problem(), "");
    return *pads.back();
  }

  // The events of one poll.
  std::vector<std::string> Poll()
  {
    events.clear();
    InputManager::PollSources();
    return std::move(events);
  }

  static Devices Controllers()
  {
    Devices devices = InputManager::ListInputDevices();
    devices.erase(devices.begin(), devices.begin() + 2);
    return devices;
  }

  MemorySettingsInterface settings;
  std::vector<std::unique_ptr<SDLVirtualPad>> pads;
  std::vector<std::string> events;
};

TEST_F(SDLSourceTest, ButtonsAndAxesBecomeEventsOfTheirPadWithAxesAtRestInsideTheDeadZone)
{
  Configure(true);
  SDLVirtualPad& pad = Attach();
  Poll();
  const std::vector<Step> cases = {
    {"south pressed", [&] { pad.SetButton("FaceSouth", true); }, {"SDL-0/FaceSouth=1.00"}},
    {"nothing changed", [] {}, {}},
    {"south released", [&] { pad.SetButton("FaceSouth", false); }, {"SDL-0/FaceSouth=0.00"}},
    {"d-pad and start",
     [&] {
       pad.SetButton("DPadLeft", true);
       pad.SetButton("Start", true);
     },
     {"SDL-0/Start=1.00", "SDL-0/DPadLeft=1.00"}},
    {"stick nudged inside the dead zone", [&] { pad.SetAxis("LeftX", 0.1f); }, {}},
    {"stick pushed right", [&] { pad.SetAxis("LeftX", 0.8f); }, {"SDL-0/LeftX=0.80"}},
    {"stick back into the dead zone", [&] { pad.SetAxis("LeftX", -0.05f); }, {"SDL-0/LeftX=0.00"}},
    {"stick pushed up", [&] { pad.SetAxis("LeftY", -1.0f); }, {"SDL-0/LeftY=-1.00"}},
    {"trigger pulled", [&] { pad.SetAxis("RightTrigger", 1.0f); }, {"SDL-0/RightTrigger=1.00"}},
  };
  for (const Step& c : cases)
  {
    c.act();
    EXPECT_EQ(Poll(), c.expected) << c.name;
  }
}

TEST_F(SDLSourceTest, ControllersConnectedAndRemovedWhileRunningTakeTheLowestFreePadNumber)
{
  Configure(true);
  EXPECT_EQ(Controllers(), Devices());
  Attach();
  Attach();
  Poll();
  EXPECT_EQ(Controllers(), (Devices{{"SDL-0", "Virtual Pad"}, {"SDL-1", "Virtual Pad"}}));

  pads.erase(pads.begin());
  Poll();
  EXPECT_EQ(Controllers(), (Devices{{"SDL-1", "Virtual Pad"}}));

  SDLVirtualPad& third = Attach();
  Poll();
  third.SetButton("FaceEast", true);
  pads.front()->SetButton("FaceWest", true);
  std::vector<std::string> polled = Poll();
  std::sort(polled.begin(), polled.end());
  EXPECT_EQ(polled, (std::vector<std::string>{"SDL-0/FaceEast=1.00", "SDL-1/FaceWest=1.00"}));
  EXPECT_EQ(Controllers(), (Devices{{"SDL-0", "Virtual Pad"}, {"SDL-1", "Virtual Pad"}}));

  // Each connected controller maps onto the generic pad by its own number.
  const auto mapping = InputManager::ListGenericMappingForDevice("SDL-1");
  EXPECT_EQ(mapping.front(), std::make_pair(GenericInputBinding::Cross, std::string("SDL-1/FaceSouth")));
  EXPECT_NE(std::find(mapping.begin(), mapping.end(),
                      std::make_pair(GenericInputBinding::LeftStickUp, std::string("SDL-1/-LeftY"))),
            mapping.end());
  EXPECT_NE(std::find(mapping.begin(), mapping.end(),
                      std::make_pair(GenericInputBinding::R2, std::string("SDL-1/+RightTrigger"))),
            mapping.end());
}

TEST_F(SDLSourceTest, HotkeysBoundToPadInputsFire)
{
  settings.SetStringValue("Hotkeys", "TogglePause", "SDL-0/FaceNorth");
  settings.SetStringValue("Hotkeys", "FrameAdvance", "SDL-0/+LeftX");
  settings.SetStringValue("Hotkeys", "OpenPauseMenu", "SDL-0/LeftShoulder & SDL-0/-RightY");
  InputManager::RebuildBindings(settings);
  Configure(true);
  SDLVirtualPad& pad = Attach();
  Poll();
  const std::vector<Step> cases = {
    {"north pressed", [&] { pad.SetButton("FaceNorth", true); }, {"T:1"}},
    {"north released", [&] { pad.SetButton("FaceNorth", false); }, {"T:0"}},
    {"stick left: the other half", [&] { pad.SetAxis("LeftX", -1.0f); }, {}},
    {"stick right, half way", [&] { pad.SetAxis("LeftX", 0.6f); }, {"F:1"}},
    {"stick less than half way", [&] { pad.SetAxis("LeftX", 0.3f); }, {"F:0"}},
    {"shoulder alone", [&] { pad.SetButton("LeftShoulder", true); }, {}},
    {"chord completed by the right stick up", [&] { pad.SetAxis("RightY", -0.9f); }, {"P:1"}},
    {"chord broken", [&] { pad.SetButton("LeftShoulder", false); }, {"P:0"}},
    {"another pad's north",
     [&] {
       SDLVirtualPad& other = Attach();
       Poll();
       other.SetButton("FaceNorth", true);
     },
     {}},
  };
  for (const Step& c : cases)
  {
    s_calls.clear();
    c.act();
    Poll();
    EXPECT_EQ(s_calls, c.expected) << c.name;
  }
}

TEST_F(SDLSourceTest, APadRemovedOrASourceShutDownLetsGoOfWhatItHeld)
{
  settings.SetStringValue("Hotkeys", "TogglePause", "SDL-0/FaceNorth");
  settings.SetStringValue("Hotkeys", "FrameAdvance", "SDL-0/+LeftX");
  InputManager::RebuildBindings(settings);
  struct Case
  {
    const char* name;
    // Ends the held inputs' pad or source.
    std::function<void()> end;
  };
  const Case cases[] = {
    {"pad removed", [this] { pads.clear(); }},
    {"source turned off", [this] { Configure(false); }},
    {"source restarted for a new option", [this] { Configure(true, true); }},
  };
  for (const Case& c : cases)
  {
    Configure(true);
    SDLVirtualPad& pad = Attach();
    Poll();
    pad.SetButton("FaceNorth", true);
    pad.SetAxis("LeftX", 1.0f);
    s_calls.clear();
    Poll();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"F:1", "T:1"})) << c.name;
    s_calls.clear();
    c.end();
    EXPECT_EQ(Poll(), (std::vector<std::string>{"SDL-0/LeftX=0.00", "SDL-0/FaceNorth=0.00"})) << c.name;
    EXPECT_EQ(s_calls, (std::vector<std::string>{"F:0", "T:0"})) << c.name;
    pads.clear();
    Poll();
  }
}

TEST_F(SDLSourceTest, WithSDLOffNoSourceExists)
{
  Configure(true);
  Configure(false);
  SDLVirtualPad& pad = Attach();
  pad.SetButton("FaceSouth", true);
  EXPECT_EQ(Poll(), std::vector<std::string>());
  EXPECT_EQ(Controllers(), Devices());

  // Turned on, the source opens the pad connected before it started, as it stands.
  Configure(true);
  EXPECT_EQ(Controllers(), (Devices{{"SDL-0", "Virtual Pad"}}));
  pad.SetButton("FaceSouth", false);
  EXPECT_EQ(Poll(), std::vector<std::string>());
  pad.SetButton("FaceSouth", true);
  EXPECT_EQ(Poll(), (std::vector<std::string>{"SDL-0/FaceSouth=1.00"}));
}

} // namespace
