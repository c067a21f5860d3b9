// Host and game pad input turned into ImGui input events. The functions run on the thread that
// polls input; the events themselves are handed to the GS thread, which alone touches ImGui's IO.
#include "vemux/ImGui/ImGuiManagerState.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"
#include "vemux/Input/InputBindingTypes.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <iterator>

namespace ImGuiManager::Internal {
namespace {

struct KeyRecord
{
  ImGuiKey key;
  const char* name;
  const char* alternative;
};

#define KEY(name) {ImGuiKey_##name, #name, nullptr}
#define KEY_AS(key, name) {ImGuiKey_##key, name, nullptr}
#define KEY_OR(key, name, alternative) {ImGuiKey_##key, name, alternative}

// Host key names and the ImGui key of the same key; Tab, F13 to F24 and the app keys have none.
constexpr KeyRecord kKeyTable[] = {
    KEY_AS(LeftArrow, "Left"), KEY_AS(RightArrow, "Right"), KEY_AS(UpArrow, "Up"), KEY_AS(DownArrow, "Down"),
    KEY(PageUp), KEY(PageDown), KEY(Home), KEY(End), KEY(Insert), KEY(Delete), KEY(Backspace), KEY(Space),
    KEY_AS(Enter, "Return"), KEY(Escape), KEY_OR(LeftCtrl, "LeftCtrl", "Control"),
    KEY_OR(LeftShift, "LeftShift", "Shift"), KEY_OR(LeftAlt, "LeftAlt", "Alt"),
    KEY_OR(LeftSuper, "Meta", "Super_L"), KEY(RightCtrl), KEY(RightShift), KEY(RightAlt),
    KEY_AS(RightSuper, "Super_R"), KEY(Menu),
    KEY_AS(0, "0"), KEY_AS(1, "1"), KEY_AS(2, "2"), KEY_AS(3, "3"), KEY_AS(4, "4"),
    KEY_AS(5, "5"), KEY_AS(6, "6"), KEY_AS(7, "7"), KEY_AS(8, "8"), KEY_AS(9, "9"),
    KEY(A), KEY(B), KEY(C), KEY(D), KEY(E), KEY(F), KEY(G), KEY(H), KEY(I), KEY(J), KEY(K), KEY(L), KEY(M),
    KEY(N), KEY(O), KEY(P), KEY(Q), KEY(R), KEY(S), KEY(T), KEY(U), KEY(V), KEY(W), KEY(X), KEY(Y), KEY(Z),
    KEY(F1), KEY(F2), KEY(F3), KEY(F4), KEY(F5), KEY(F6), KEY(F7), KEY(F8), KEY(F9), KEY(F10), KEY(F11), KEY(F12),
    KEY(Apostrophe), KEY(Comma), KEY(Minus), KEY(Period), KEY(Slash), KEY(Semicolon), KEY(Equal),
    KEY_AS(LeftBracket, "BracketLeft"), KEY(Backslash), KEY_AS(RightBracket, "BracketRight"),
    KEY_AS(GraveAccent, "QuoteLeft"), KEY(CapsLock), KEY(ScrollLock), KEY(NumLock), KEY(PrintScreen), KEY(Pause),
    KEY(Keypad0), KEY(Keypad1), KEY(Keypad2), KEY(Keypad3), KEY(Keypad4), KEY(Keypad5), KEY(Keypad6),
    KEY(Keypad7), KEY(Keypad8), KEY(Keypad9), KEY_AS(KeypadDecimal, "KeypadPeriod"), KEY(KeypadDivide),
    KEY(KeypadMultiply), KEY_AS(KeypadSubtract, "KeypadMinus"), KEY_AS(KeypadAdd, "KeypadPlus"),
    KEY_AS(KeypadEnter, "KeypadReturn"), KEY(KeypadEqual),
};
static_assert(std::size(kKeyTable) == 104);

#undef KEY
#undef KEY_AS
#undef KEY_OR

// The modifier a modifier key also reports, or none.
ImGuiKey ModifierOf(ImGuiKey key)
{
  switch (key)
  {
    case ImGuiKey_LeftCtrl:
    case ImGuiKey_RightCtrl:
      return ImGuiMod_Ctrl;
    case ImGuiKey_LeftShift:
    case ImGuiKey_RightShift:
      return ImGuiMod_Shift;
    case ImGuiKey_LeftAlt:
    case ImGuiKey_RightAlt:
      return ImGuiMod_Alt;
    case ImGuiKey_LeftSuper:
    case ImGuiKey_RightSuper:
      return ImGuiMod_Super;
    default:
      return ImGuiKey_None;
  }
}

// The ImGui key of each game pad binding; none for the system button.
ImGuiKey GamepadKeyOf(GenericInputBinding binding)
{
  switch (binding)
  {
    case GenericInputBinding::DPadUp:
    case GenericInputBinding::LeftStickUp:
    case GenericInputBinding::RightStickUp:
      return ImGuiKey_GamepadDpadUp;
    case GenericInputBinding::DPadRight:
    case GenericInputBinding::LeftStickRight:
    case GenericInputBinding::RightStickRight:
      return ImGuiKey_GamepadDpadRight;
    case GenericInputBinding::DPadLeft:
    case GenericInputBinding::LeftStickLeft:
    case GenericInputBinding::RightStickLeft:
      return ImGuiKey_GamepadDpadLeft;
    case GenericInputBinding::DPadDown:
    case GenericInputBinding::LeftStickDown:
    case GenericInputBinding::RightStickDown:
      return ImGuiKey_GamepadDpadDown;
    case GenericInputBinding::L3:
      return ImGuiKey_GamepadL3;
    case GenericInputBinding::R3:
      return ImGuiKey_GamepadR3;
    case GenericInputBinding::Triangle:
      return ImGuiKey_GamepadFaceUp;
    case GenericInputBinding::Circle:
      return ImGuiKey_GamepadFaceRight;
    case GenericInputBinding::Cross:
      return ImGuiKey_GamepadFaceDown;
    case GenericInputBinding::Square:
      return ImGuiKey_GamepadFaceLeft;
    case GenericInputBinding::Select:
      return ImGuiKey_GamepadBack;
    case GenericInputBinding::Start:
      return ImGuiKey_GamepadStart;
    case GenericInputBinding::L1:
      return ImGuiKey_GamepadL1;
    case GenericInputBinding::L2:
      return ImGuiKey_GamepadL2;
    case GenericInputBinding::R1:
      return ImGuiKey_GamepadR1;
    case GenericInputBinding::R2:
      return ImGuiKey_GamepadR2;
    default:
      return ImGuiKey_None;
  }
}

bool HasContext()
{
  return ImGui::GetCurrentContext() != nullptr;
}

// Runs on the GS thread when the queue is worked off; the context may have gone meanwhile.
template <typename Fn>
void QueueIOCall(Fn&& fn)
{
  MTGS::QueueGSThreadCall([fn = std::forward<Fn>(fn)]() {
    if (HasContext())
      fn(ImGui::GetIO());
  });
}

// One stick axis with its two latched directions.
struct StickAxis
{
  float* value;
  float* other;
  bool* negative_latch;
  bool* positive_latch;
};

bool StickAxisFor(GenericInputBinding negative, GamepadNavState& nav, StickAxis* axis)
{
  switch (negative)
  {
    case GenericInputBinding::LeftStickUp:
      *axis = {&nav.left_y, &nav.left_x, &nav.left_latched[2], &nav.left_latched[3]};
      return true;
    case GenericInputBinding::LeftStickLeft:
      *axis = {&nav.left_x, &nav.left_y, &nav.left_latched[0], &nav.left_latched[1]};
      return true;
    case GenericInputBinding::RightStickUp:
      *axis = {&nav.right_y, &nav.right_x, &nav.right_latched[2], &nav.right_latched[3]};
      return true;
    case GenericInputBinding::RightStickLeft:
      *axis = {&nav.right_x, &nav.right_y, &nav.right_latched[0], &nav.right_latched[1]};
      return true;
    default:
      return false;
  }
}

// A direction is taken past the press threshold and let go only inside the release threshold.
constexpr float kStickPress = 0.5f;
constexpr float kStickRelease = 0.2f;

bool UpdateLatch(bool* latch, float magnitude)
{
  const bool active = *latch ? magnitude >= kStickRelease : magnitude > kStickPress;
  if (active == *latch)
    return false;
  *latch = active;
  return true;
}

} // namespace

void RebuildKeyMap()
{
  ManagerState& state = State();
  state.key_map.clear();
  for (const KeyRecord& record : kKeyTable)
  {
    std::optional<uint32_t> code = Host::KeyNameToCode(record.name);
    if (!code && record.alternative)
      code = Host::KeyNameToCode(record.alternative);
    if (code)
      state.key_map[*code] = record.key;
  }
}

void ShowFocusForChoosingPress()
{
  // ImGui chooses the focused item only while its highlight shows, and a click that hits no item
  // (a dialog's text, a click meant for the game as a prompt opens) hides it: Return would then do
  // nothing until an arrow is pressed. A frame takes the queued keys up to the first click, which
  // it takes too and keeps the keys after it for the next frame.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiInputEvent& event : g.InputEventsQueue)
  {
    if (event.Type == ImGuiInputEventType_MouseButton)
      return;
    if (event.Type != ImGuiInputEventType_Key || !event.Key.Down)
      continue;
    const ImGuiKey key = event.Key.Key;
    if (key == ImGuiKey_Enter || key == ImGuiKey_KeypadEnter || key == ImGuiKey_Space ||
        key == ImGuiKey_NavGamepadActivate)
    {
      ImGui::SetNavCursorVisible(true);
      return;
    }
  }
}

} // namespace ImGuiManager::Internal

using namespace ImGuiManager::Internal;

void ImGuiManager::AddTextInput(std::string text)
{
  QueueIOCall([text = std::move(text)](ImGuiIO& io) { io.AddInputCharactersUTF8(text.c_str()); });
}

bool ImGuiManager::ProcessPointerButtonEvent(InputBindingKey key, float value)
{
  const uint32_t button = key.Data();
  if (!HasContext() || button >= 5)
    return false;
  const bool pressed = value != 0.0f;
  QueueIOCall([button, pressed](ImGuiIO& io) { io.AddMouseButtonEvent(static_cast<int>(button), pressed); });
  return State().want_mouse.load(std::memory_order_acquire);
}

bool ImGuiManager::ProcessPointerAxisEvent(InputBindingKey key, float value)
{
  const uint32_t axis = key.Data();
  if (!HasContext() || axis < 2 || value == 0.0f)
    return false;
  const bool horizontal = axis == 2;
  QueueIOCall([horizontal, value](ImGuiIO& io) {
    io.AddMouseWheelEvent(horizontal ? value : 0.0f, horizontal ? 0.0f : value);
  });
  return State().want_mouse.load(std::memory_order_acquire);
}

bool ImGuiManager::ProcessHostKeyEvent(InputBindingKey key, float value)
{
  if (!HasContext())
    return false;
  const ManagerState& state = State();
  const auto found = state.key_map.find(key.Data());
  if (found == state.key_map.end())
    return false;
  const ImGuiKey imgui_key = static_cast<ImGuiKey>(found->second);
  const bool pressed = value != 0.0f;
  QueueIOCall([imgui_key, pressed](ImGuiIO& io) {
    io.AddKeyEvent(imgui_key, pressed);
    if (const ImGuiKey modifier = ModifierOf(imgui_key); modifier != ImGuiKey_None)
      io.AddKeyEvent(modifier, pressed);
  });
  return state.want_keyboard.load(std::memory_order_acquire);
}

bool ImGuiManager::ProcessGenericInputEvent(GenericInputBinding binding, InputLayout layout, float value,
                                            uint32_t controller_id)
{
  (void)layout; // the full-screen toolkit that shows layout-specific prompts is not part of this library
  const ImGuiKey key = GamepadKeyOf(binding);
  if (!HasContext() || key == ImGuiKey_None)
    return false;

  // Diagonals of the D-pad do not navigate: a press on one axis while the other is held is dropped.
  GamepadNavState& nav = State().nav_states[controller_id];
  const bool pressed = value > 0.0f;
  switch (binding)
  {
    case GenericInputBinding::DPadUp:
    case GenericInputBinding::DPadDown:
      nav.dpad_vertical_held = pressed;
      if (pressed && nav.dpad_horizontal_held)
        return false;
      break;
    case GenericInputBinding::DPadLeft:
    case GenericInputBinding::DPadRight:
      nav.dpad_horizontal_held = pressed;
      if (pressed && nav.dpad_vertical_held)
        return false;
      break;
    default:
      break;
  }

  QueueIOCall([key, pressed, value](ImGuiIO& io) {
    ImGuiKey final_key = key;
    if (State().face_buttons_swapped)
    {
      if (key == ImGuiKey_GamepadFaceUp)
        final_key = ImGuiKey_GamepadFaceLeft;
      else if (key == ImGuiKey_GamepadFaceLeft)
        final_key = ImGuiKey_GamepadFaceUp;
    }
    io.AddKeyAnalogEvent(final_key, pressed, value);
  });
  return State().want_keyboard.load(std::memory_order_acquire);
}

void ImGuiManager::ProcessGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive,
                                           InputLayout layout, float value, uint32_t controller_id)
{
  StickAxis axis;
  GamepadNavState& nav = State().nav_states[controller_id];
  if (StickAxisFor(negative, nav, &axis))
  {
    *axis.value = value;
    // Only the dominant axis of a stick navigates.
    const float effective = std::fabs(*axis.other) > std::fabs(value) ? 0.0f : value;
    const bool negative_changed = UpdateLatch(axis.negative_latch, effective < 0.0f ? -effective : 0.0f);
    const bool positive_changed = UpdateLatch(axis.positive_latch, effective > 0.0f ? effective : 0.0f);
    if (negative_changed)
      ProcessGenericInputEvent(negative, layout, *axis.negative_latch ? 1.0f : 0.0f, controller_id);
    if (positive_changed)
      ProcessGenericInputEvent(positive, layout, *axis.positive_latch ? 1.0f : 0.0f, controller_id);
    return;
  }

  if (negative != GenericInputBinding::Unknown)
    ProcessGenericInputEvent(negative, layout, value < -kStickPress ? 1.0f : 0.0f, controller_id);
  ProcessGenericInputEvent(positive, layout, value > kStickPress ? 1.0f : 0.0f, controller_id);
}
