#include "WindowKeyNames.h"

#include "vemux/Host/HostServices.h"

#include <string>
#include <string_view>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

// A key's name, its code (the keysym of the name) and another keysym that is the same key: the
// right-hand modifier, the keypad key's navigation meaning, Tab with Shift.
struct WindowKey
{
  std::string_view name;
  unsigned long keysym;
  unsigned long other = NoSymbol;
};

// The names of the UI layer's key table, and Tab and F13 to F24, which the bindings name too.
constexpr WindowKey kKeys[] = {
  {"Left", XK_Left}, {"Right", XK_Right}, {"Up", XK_Up}, {"Down", XK_Down},
  {"PageUp", XK_Prior}, {"PageDown", XK_Next}, {"Home", XK_Home}, {"End", XK_End},
  {"Insert", XK_Insert}, {"Delete", XK_Delete}, {"Backspace", XK_BackSpace}, {"Space", XK_space},
  {"Return", XK_Return}, {"Escape", XK_Escape}, {"Tab", XK_Tab, XK_ISO_Left_Tab},
  {"Control", XK_Control_L, XK_Control_R}, {"Shift", XK_Shift_L, XK_Shift_R}, {"Alt", XK_Alt_L, XK_Alt_R},
  {"Meta", XK_Super_L, XK_Super_R}, {"Menu", XK_Menu},
  {"0", XK_0}, {"1", XK_1}, {"2", XK_2}, {"3", XK_3}, {"4", XK_4},
  {"5", XK_5}, {"6", XK_6}, {"7", XK_7}, {"8", XK_8}, {"9", XK_9},
  {"A", XK_a}, {"B", XK_b}, {"C", XK_c}, {"D", XK_d}, {"E", XK_e}, {"F", XK_f}, {"G", XK_g},
  {"H", XK_h}, {"I", XK_i}, {"J", XK_j}, {"K", XK_k}, {"L", XK_l}, {"M", XK_m}, {"N", XK_n},
  {"O", XK_o}, {"P", XK_p}, {"Q", XK_q}, {"R", XK_r}, {"S", XK_s}, {"T", XK_t}, {"U", XK_u},
  {"V", XK_v}, {"W", XK_w}, {"X", XK_x}, {"Y", XK_y}, {"Z", XK_z},
  {"F1", XK_F1}, {"F2", XK_F2}, {"F3", XK_F3}, {"F4", XK_F4}, {"F5", XK_F5}, {"F6", XK_F6},
  {"F7", XK_F7}, {"F8", XK_F8}, {"F9", XK_F9}, {"F10", XK_F10}, {"F11", XK_F11}, {"F12", XK_F12},
  {"F13", XK_F13}, {"F14", XK_F14}, {"F15", XK_F15}, {"F16", XK_F16}, {"F17", XK_F17}, {"F18", XK_F18},
  {"F19", XK_F19}, {"F20", XK_F20}, {"F21", XK_F21}, {"F22", XK_F22}, {"F23", XK_F23}, {"F24", XK_F24},
  {"Apostrophe", XK_apostrophe}, {"Comma", XK_comma}, {"Minus", XK_minus}, {"Period", XK_period},
  {"Slash", XK_slash}, {"Semicolon", XK_semicolon}, {"Equal", XK_equal}, {"BracketLeft", XK_bracketleft},
  {"Backslash", XK_backslash}, {"BracketRight", XK_bracketright}, {"QuoteLeft", XK_grave},
  {"CapsLock", XK_Caps_Lock}, {"ScrollLock", XK_Scroll_Lock}, {"NumLock", XK_Num_Lock},
  {"PrintScreen", XK_Print}, {"Pause", XK_Pause},
  {"Keypad0", XK_KP_0, XK_KP_Insert}, {"Keypad1", XK_KP_1, XK_KP_End}, {"Keypad2", XK_KP_2, XK_KP_Down},
  {"Keypad3", XK_KP_3, XK_KP_Next}, {"Keypad4", XK_KP_4, XK_KP_Left}, {"Keypad5", XK_KP_5, XK_KP_Begin},
  {"Keypad6", XK_KP_6, XK_KP_Right}, {"Keypad7", XK_KP_7, XK_KP_Home}, {"Keypad8", XK_KP_8, XK_KP_Up},
  {"Keypad9", XK_KP_9, XK_KP_Prior}, {"KeypadPeriod", XK_KP_Decimal, XK_KP_Delete},
  {"KeypadDivide", XK_KP_Divide}, {"KeypadMultiply", XK_KP_Multiply}, {"KeypadMinus", XK_KP_Subtract},
  {"KeypadPlus", XK_KP_Add}, {"KeypadReturn", XK_KP_Enter}, {"KeypadEqual", XK_KP_Equal},
};

std::optional<uint32_t> NameToCode(std::string_view name)
{
  for (const WindowKey& key : kKeys)
  {
    if (key.name == name)
      return static_cast<uint32_t>(key.keysym);
  }
  return std::nullopt;
}

std::optional<std::string> CodeToName(uint32_t code)
{
  for (const WindowKey& key : kKeys)
  {
    if (key.keysym == code)
      return std::string(key.name);
  }
  return std::nullopt;
}

} // namespace

std::optional<uint32_t> WindowKeyCode(unsigned long keysym)
{
  if (keysym == NoSymbol)
    return std::nullopt;
  for (const WindowKey& key : kKeys)
  {
    if (key.keysym == keysym || key.other == keysym)
      return static_cast<uint32_t>(key.keysym);
  }
  return std::nullopt;
}

void InstallWindowKeyNames()
{
  Host::SetKeyNames({NameToCode, CodeToName});
}
