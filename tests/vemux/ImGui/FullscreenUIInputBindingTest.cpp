// The binding row and the capture of a new binding: input events injected on a thread of their
// own through the input manager's hook while the UI thread draws the row and the capture pop-up.
#include "SDLVirtualPad.h"
#include "SettingsPageFixture.h"

#include "vemux/ImGui/FullscreenUIInputBinding.h"
#include "vemux/Input/InputManager.h"

#include "common/MemorySettingsInterface.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kPadSource = 2;
const std::string kPopupTitle = "\xEF\x84\x9B Set Input Binding";

struct Event
{
  InputBindingKey key;
  float value;
};

InputBindingKey Button(uint32_t n)
{
  return InputBindingKey::Make(kPadSource, 0, n);
}
InputBindingKey Axis(uint32_t n)
{
  return InputBindingKey::Make(kPadSource, 1, n);
}
InputBindingKey KeyboardKey(uint32_t code)
{
  return InputBindingKey::Make(0, 0, code);
}
// The pointer's X (0) or Y (1) axis: its movement.
InputBindingKey PointerAxis(uint32_t axis)
{
  return InputBindingKey::Make(1, 1, axis);
}

class InputBindingTest : public SettingsPageTest
{
protected:
  InputBindingTest()
  {
    UseKeyNames(false);
    screen = [] {
      Page([] {
        SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(true);
        FullscreenUI::DrawInputBindingButton(layer, InputBindingInfo::Type::Button, "Pad1", "Cross", "Cross", nullptr,
                                             true);
        FullscreenUI::DrawInputBindingButton(layer, InputBindingInfo::Type::Button, "Pad1", "Circle", "Circle",
                                             nullptr, true);
      })();
      if (State().input_binding_type != 0)
        FullscreenUI::DrawInputBindingWindow();
    };
    RunFrame(screen);
  }
  ~InputBindingTest() override
  {
    InputManager::ClearInterceptHook();
    RunFrame(screen, 10.0);
    RunFrame(screen);
    InputManager::Internal::SetTestSource(std::nullopt);
  }

  static void UseKeyNames(bool names)
  {
    InputManager::Internal::TestSource source;
    source.source_type = kPadSource;
    source.key_text = [](InputBindingKey key) {
      return std::string(key.SubType() == 1 ? "Pad-0/Axis" : "Pad-0/Button") + std::to_string(key.Data());
    };
    if (names)
      source.keyboard_name = [](uint32_t code) { return std::optional<std::string>(std::string(1, char(code))); };
    else
      source.keyboard_name = [](uint32_t) { return std::optional<std::string>(); };
    InputManager::Internal::SetTestSource(source);
  }

  // The events sent on a thread of their own while the UI thread keeps drawing frames.
  void Inject(const std::vector<Event>& events)
  {
    InjectFromThread([&] {
      for (const Event& event : events)
        InputManager::InvokeEvents(event.key, event.value);
    });
  }

  // Runs `input` on a thread of its own while the UI thread keeps drawing frames.
  void InjectFromThread(const std::function<void()>& send)
  {
    std::atomic<bool> done{false};
    std::thread input([&] {
      send();
      done = true;
    });
    while (!done)
      RunFrame(screen, 0.0);
    input.join();
    RunFrame(screen);
  }

  void Begin(const char* key)
  {
    auto lock = Host::AcquireSettingsLock();
    FullscreenUI::BeginInputBinding(base, InputBindingInfo::Type::Button, "Pad1", key, key);
  }
};

TEST_F(InputBindingTest, CapturedEventSequencesBecomeBindingTexts)
{
  struct Case
  {
    const char* name;
    bool key_names;
    std::vector<Event> events;
    std::optional<std::string> stored;
  };
  const std::vector<Case> cases = {
    {"one button", false, {{Button(1), 1.0f}, {Button(1), 0.0f}}, "Pad-0/Button1"},
    {"chord", false, {{Button(3), 1.0f}, {Button(1), 1.0f}, {Button(1), 0.0f}}, "Pad-0/Button3 & Pad-0/Button1"},
    {"stick left", false, {{Axis(0), -0.3f}, {Axis(0), -0.7f}, {Axis(0), 0.0f}}, "Pad-0/-Axis0"},
    {"trigger full", false,
     {{Axis(5), 1.0f}, {Axis(5), 0.0f}, {Axis(5), -1.0f}, {Axis(5), 0.2f}, {Axis(5), 0.9f}}, "Pad-0/Axis5~"},
    {"trigger half", false, {{Axis(5), 1.0f}, {Axis(5), 0.0f}, {Axis(5), 1.0f}}, "Pad-0/+Axis5~"},
    {"key named", true, {{KeyboardKey('K'), 1.0f}, {KeyboardKey('K'), 0.0f}}, "Keyboard/K"},
    // Moving the mouse is not a push: the key pushed after it is the binding.
    {"pointer moved, then a key", true,
     {{PointerAxis(0), 12.0f}, {PointerAxis(1), -7.0f}, {PointerAxis(0), 0.0f}, {KeyboardKey('K'), 1.0f},
      {KeyboardKey('K'), 0.0f}},
     "Keyboard/K"},
    // Without host key names a key has no text: the binding becomes empty.
    {"key unnamed", false, {{KeyboardKey('K'), 1.0f}, {KeyboardKey('K'), 0.0f}}, ""},
  };
  for (const Case& c : cases)
  {
    base->SetStringValue("Pad1", "Cross", "old");
    UseKeyNames(c.key_names);
    Begin("Cross");
    RunFrame(screen);
    EXPECT_TRUE(ImGui::IsPopupOpen(kPopupTitle.c_str())) << c.name;
    State().settings_dirty.base = false;
    Inject(c.events);
    EXPECT_EQ(Stored(base, "Pad1", "Cross"), c.stored) << c.name;
    EXPECT_TRUE(State().settings_dirty.base) << c.name;
    EXPECT_EQ(State().input_binding_type, 0) << c.name;
    EXPECT_FALSE(ImGui::IsPopupOpen(kPopupTitle.c_str())) << c.name;
    EXPECT_TRUE(InputManager::InvokeEvents(Button(1), 1.0f)) << c.name << ": the hook is gone";
  }
}

TEST_F(InputBindingTest, TimeoutAndASecondCaptureWriteNothingForTheDroppedCapture)
{
  base->SetStringValue("Pad1", "Cross", "old");
  Begin("Cross");
  for (int i = 0; i < 4; i++)
    RunFrame(screen, 1.0);
  EXPECT_EQ(State().input_binding_type, 1) << "still counting down after 4 s";
  RunFrame(screen, 1.1);
  RunFrame(screen);
  EXPECT_EQ(State().input_binding_type, 0);
  EXPECT_TRUE(InputManager::InvokeEvents(Button(1), 1.0f)) << "the hook was cleared";
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), "old");

  Begin("Cross");
  Inject({{Button(2), 1.0f}});
  Begin("Circle");
  Inject({{Button(4), 1.0f}, {Button(4), 0.0f}});
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), "old");
  EXPECT_EQ(Stored(base, "Pad1", "Circle"), "Pad-0/Button4");
}

TEST_F(InputBindingTest, PressingARowStartsACaptureThatNavigationAndMouseCannotReach)
{
  const ImRect circle = FocusItem(screen, "page", "Pad1/Circle");
  Press("page", "Pad1/Cross");
  ASSERT_EQ(State().input_binding_type, 1);
  // The modal pop-up takes neither navigation nor pointer input: the accept button and a click on
  // the other row do nothing.
  for (int i = 0; i < 2; i++)
  {
    Pad(GenericInputBinding::Cross, true);
    RunFrame(screen);
    Pad(GenericInputBinding::Cross, false);
    RunFrame(screen);
  }
  Click(screen, circle);
  EXPECT_TRUE(ImGui::IsPopupOpen(kPopupTitle.c_str()));
  Inject({{Button(7), 1.0f}, {Button(7), 0.0f}});
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), "Pad-0/Button7");
  EXPECT_EQ(Stored(base, "Pad1", "Circle"), std::nullopt);
}

TEST_F(InputBindingTest, RowsTakeOneOrTwoLinesAndRightClickDeletesTheBinding)
{
  // Up to one '&' the row has the one-line height; from two on it is 24 units taller.
  const auto height = [&](const char* binding) {
    if (binding)
      base->SetStringValue("Pad1", "Cross", binding);
    else
      base->DeleteValue("Pad1", "Cross");
    return FocusItem(screen, "page", "Pad1/Cross").GetHeight();
  };
  const float one_line = height(nullptr);
  EXPECT_FLOAT_EQ(height("A"), one_line);
  EXPECT_FLOAT_EQ(height("A & B"), one_line);
  EXPECT_FLOAT_EQ(height("A & B & C"), one_line + ImGuiFullscreen::Scaled(50.0f) - ImGuiFullscreen::Scaled(26.0f));

  const ImRect rect = FocusItem(screen, "page", "Pad1/Cross");
  MoveMouse(rect.GetCenter());
  RunFrame(screen);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
  RunFrame(screen);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
  RunFrame(screen);
  EXPECT_EQ(Stored(base, "Pad1", "Cross"), std::nullopt);
  EXPECT_TRUE(State().settings_dirty.base);
  EXPECT_EQ(State().input_binding_type, 0);
}

// A controller of the SDL source: its pushes are captured as the texts of its pad's inputs.
TEST_F(InputBindingTest, APadButtonAndAStickDirectionAreCapturedAsTheirTexts)
{
  MemorySettingsInterface sources;
  sources.SetBoolValue("InputSources", "SDL", true);
  InputManager::RecreateSources(sources);
  {
    SDLVirtualPad pad;
    ASSERT_EQ(pad.Problem(), "");
    InputManager::PollSources();
    struct Case
    {
      const char* name;
      // Each change of the pad, polled on the input thread one after the other.
      std::vector<std::function<void()>> pushes;
      std::string stored;
    };
    const Case cases[] = {
      {"south button", {[&] { pad.SetButton("FaceSouth", true); }, [&] { pad.SetButton("FaceSouth", false); }},
       "SDL-0/FaceSouth"},
      {"left stick up",
       {[&] { pad.SetAxis("LeftY", -0.3f); }, [&] { pad.SetAxis("LeftY", -0.9f); }, [&] { pad.SetAxis("LeftY", 0.0f); }},
       "SDL-0/-LeftY"},
      {"shoulder held, then the d-pad",
       {[&] { pad.SetButton("RightShoulder", true); }, [&] { pad.SetButton("DPadRight", true); },
        [&] { pad.SetButton("DPadRight", false); }, [&] { pad.SetButton("RightShoulder", false); }},
       "SDL-0/RightShoulder & SDL-0/DPadRight"},
    };
    for (const Case& c : cases)
    {
      Begin("Cross");
      RunFrame(screen);
      InjectFromThread([&] {
        for (const auto& push : c.pushes)
        {
          push();
          InputManager::PollSources();
        }
      });
      EXPECT_EQ(Stored(base, "Pad1", "Cross"), c.stored) << c.name;
      EXPECT_EQ(State().input_binding_type, 0) << c.name;
    }
  }
  sources.SetBoolValue("InputSources", "SDL", false);
  InputManager::RecreateSources(sources);
  InputManager::PollSources();
}

} // namespace
