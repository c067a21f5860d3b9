#include "WindowInput.h"

#include "WindowFullscreen.h"
#include "WindowKeyNames.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/InputBindingTypes.h"
#include "vemux/Input/InputManager.h"
#include "vemux/VM/VMManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros clash with names of the core.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr uint32_t kKeyboardSource = 0;
constexpr uint32_t kPointerSource = 1;
constexpr uint32_t kAxisSubType = 1;
constexpr uint32_t kPointerX = 0, kPointerY = 1, kWheelX = 2, kWheelY = 3;

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            FocusChangeMask | StructureNotifyMask | PropertyChangeMask;

// Two left presses make a double click within this time (milliseconds of the X server's clock) and
// this distance (pixels either way), as desktops set them by default.
constexpr Time kDoubleClickTime = 400;
constexpr int kDoubleClickDistance = 4;

// Work for the CPU thread; dropped once its loop has ended.
void QueueOnCpuThread(std::function<void()> work)
{
  VMManager::PostToCpuThread(std::move(work), false);
}

// The pointer button of an X button: left, right, middle, back, forward (X numbers 1, 3, 2, 8, 9).
std::optional<uint32_t> PointerButton(unsigned int x_button)
{
  switch (x_button)
  {
    case Button1: return 0;
    case Button3: return 1;
    case Button2: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return std::nullopt;
  }
}

// Typed text from a key press, as UTF-8; the key event gives Latin-1 characters.
std::string TypedText(XKeyEvent& event)
{
  char latin1[16] = {};
  const int count = XLookupString(&event, latin1, sizeof(latin1), nullptr, nullptr);
  std::string text;
  for (int i = 0; i < count; i++)
  {
    const auto c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x20 || c == 0x7F)
      continue;
    if (c < 0x80)
    {
      text += static_cast<char>(c);
    }
    else
    {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// What the window's events have left held, so that a repeated press is not a new one and losing
// the focus lets everything go.
class HeldInputs
{
public:
  // False when the input was held already.
  bool Press(InputBindingKey key)
  {
    if (std::find(m_keys.begin(), m_keys.end(), key.bits) != m_keys.end())
      return false;
    m_keys.push_back(key.bits);
    return true;
  }
  // False when the input was not held.
  bool Release(InputBindingKey key)
  {
    const auto found = std::find(m_keys.begin(), m_keys.end(), key.bits);
    if (found == m_keys.end())
      return false;
    m_keys.erase(found);
    return true;
  }
  void ReleaseAll()
  {
    for (uint64_t bits : m_keys)
      SendWindowInput(InputBindingKey{bits}, 0.0f);
    m_keys.clear();
  }

private:
  std::vector<uint64_t> m_keys;
};

class EventTranslator
{
public:
  EventTranslator(const WindowInputHandlers& handlers, uint32_t width, uint32_t height)
    : m_handlers(handlers), m_width(width), m_height(height)
  {
  }

  void Key(XKeyEvent& event, bool pressed)
  {
    const std::optional<uint32_t> code = WindowKeyCode(XLookupKeysym(&event, 0));
    if (pressed)
    {
      // A held key's repeats type its text again; ImGui repeats the key itself.
      if (std::string text = TypedText(event); !text.empty())
        QueueOnCpuThread([text = std::move(text)] { ImGuiManager::AddTextInput(text); });
    }
    if (!code)
      return;
    const InputBindingKey key = InputBindingKey::Make(kKeyboardSource, 0, *code);
    if (pressed ? m_held.Press(key) : m_held.Release(key))
      SendWindowInput(key, pressed ? 1.0f : 0.0f);
  }

  void Button(const XButtonEvent& event, bool pressed)
  {
    Motion(event.x, event.y);
    if (pressed && event.button == Button1)
      LeftPress(event);
    if (const std::optional<uint32_t> button = PointerButton(event.button))
    {
      const InputBindingKey key = InputBindingKey::Make(kPointerSource, 0, *button);
      if (pressed ? m_held.Press(key) : m_held.Release(key))
        SendWindowInput(key, pressed ? 1.0f : 0.0f);
      return;
    }
    // Wheel steps come as presses of buttons 4 to 7, each a step of its axis and back to rest.
    if (!pressed || event.button < Button4 || event.button > 7)
      return;
    const uint32_t axis = event.button <= Button5 ? kWheelY : kWheelX;
    // Up and left are the positive steps, as the UI layer scrolls.
    const float step = (event.button == Button4 || event.button == 6) ? 1.0f : -1.0f;
    const InputBindingKey key = InputBindingKey::Make(kPointerSource, kAxisSubType, axis);
    SendWindowInput(key, step);
    SendWindowInput(key, 0.0f);
  }

  void Motion(int x, int y)
  {
    if (m_pointer_known && x == m_pointer_x && y == m_pointer_y)
      return;
    MoveWindowPointer(static_cast<float>(x), static_cast<float>(y));
    // The move itself is the pointer's axes' events, in pixels.
    if (m_pointer_known)
    {
      for (const auto& [axis, delta] : {std::pair{kPointerX, x - m_pointer_x}, std::pair{kPointerY, y - m_pointer_y}})
      {
        if (delta != 0)
          SendWindowInput(InputBindingKey::Make(kPointerSource, kAxisSubType, axis), static_cast<float>(delta));
      }
    }
    m_pointer_known = true;
    m_pointer_x = x;
    m_pointer_y = y;
  }

  // Any loss lets everything go, as the keys' releases may go elsewhere. The window's own focus
  // changes are passed on: those a keyboard grab makes, and those between the window and its
  // pointer or children, are none.
  void Focus(const XFocusChangeEvent& event, bool focused)
  {
    if (!focused)
      m_held.ReleaseAll();
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyInferior ||
        event.detail == NotifyPointer || focused == m_focused)
      return;
    m_focused = focused;
    if (m_handlers.focus)
      m_handlers.focus(focused);
  }

  void Configure(int x_width, int x_height)
  {
    const auto width = static_cast<uint32_t>(x_width);
    const auto height = static_cast<uint32_t>(x_height);
    if (width == m_width && height == m_height)
      return;
    m_width = width;
    m_height = height;
    if (m_handlers.resize)
      m_handlers.resize(width, height);
  }

private:
  void LeftPress(const XButtonEvent& event)
  {
    const bool second = m_last_left_press != 0 && event.time - m_last_left_press <= kDoubleClickTime &&
                        std::abs(event.x - m_last_left_x) <= kDoubleClickDistance &&
                        std::abs(event.y - m_last_left_y) <= kDoubleClickDistance;
    // A third press starts a new pair.
    m_last_left_press = second ? 0 : event.time;
    m_last_left_x = event.x;
    m_last_left_y = event.y;
    if (second && m_handlers.double_click)
      m_handlers.double_click();
  }

  const WindowInputHandlers& m_handlers;
  HeldInputs m_held;
  // A window is mapped with the focus its window manager gives it, so the first loss counts.
  bool m_focused = true;
  Time m_last_left_press = 0;
  int m_last_left_x = 0;
  int m_last_left_y = 0;
  bool m_pointer_known = false;
  int m_pointer_x = 0;
  int m_pointer_y = 0;
  uint32_t m_width;
  uint32_t m_height;
};

} // namespace

void SendWindowInput(InputBindingKey key, float value)
{
  QueueOnCpuThread([key, value] { InputManager::InvokeEvents(key, value); });
}

// The UI layer takes the pointer's position in window pixels straight into ImGui, on the GS thread.
void MoveWindowPointer(float x, float y)
{
  QueueOnCpuThread([x, y] {
    MTGS::QueueGSThreadCall([x, y] {
      if (ImGui::GetCurrentContext())
        ImGui::GetIO().AddMousePosEvent(x, y);
    });
  });
}

void SelectWindowInput(Display* display, XWindowId window)
{
  XSelectInput(display, window, kEventMask);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &wm_delete, 1);
}

WindowInput::WindowInput(Display* display, XWindowId window, uint32_t width, uint32_t height,
                         WindowInputHandlers handlers)
  : m_display(display), m_window(window), m_width(width), m_height(height), m_handlers(std::move(handlers)),
    m_wm_protocols(XInternAtom(display, "WM_PROTOCOLS", False)),
    m_wm_delete(XInternAtom(display, "WM_DELETE_WINDOW", False)),
    m_sync(XInternAtom(display, "_BOOTMACHINE_INPUT_SYNC", False)),
    m_stop(XInternAtom(display, "_BOOTMACHINE_INPUT_STOP", False)),
    m_refresh_cursor(XInternAtom(display, "_BOOTMACHINE_REFRESH_CURSOR", False)),
    m_wm_state(XInternAtom(display, "_NET_WM_STATE", False))
{
  // The hidden pointer: a cursor of one transparent pixel.
  const Pixmap empty = XCreatePixmap(display, window, 1, 1, 1);
  XColor black = {};
  m_blank_cursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
  XFreePixmap(display, empty);
  // A held key repeats as presses alone, without the releases in between.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  m_thread = std::thread([this] { Run(); });
}

WindowInput::~WindowInput()
{
  SendToSelf(m_stop, 0);
  m_thread.join();
  XFreeCursor(m_display, m_blank_cursor);
}

void WindowInput::RefreshCursor()
{
  SendToSelf(m_refresh_cursor, 0);
}

void WindowInput::UpdateCursor()
{
  const bool hidden =
    WindowIsFullscreen() && m_handlers.hide_cursor_in_fullscreen && m_handlers.hide_cursor_in_fullscreen();
  if (hidden)
    XDefineCursor(m_display, m_window, m_blank_cursor);
  else
    XUndefineCursor(m_display, m_window);
  XFlush(m_display);
}

void WindowInput::Sync()
{
  long wanted;
  {
    std::lock_guard lock(m_mutex);
    wanted = ++m_sync_sent;
  }
  // The server delivers the message after every event it sent before it.
  SendToSelf(m_sync, wanted);
  std::unique_lock lock(m_mutex);
  m_synced_changed.wait(lock, [&] { return m_sync_done >= wanted; });
}

void WindowInput::SendToSelf(XAtomId message, long value)
{
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = value;
  XSendEvent(m_display, m_window, False, NoEventMask, &event);
  XFlush(m_display);
}

void WindowInput::Run()
{
  EventTranslator translator(m_handlers, m_width, m_height);
  // A size the window took before its events were read (the window manager's, at mapping).
  XWindowAttributes attributes;
  if (XGetWindowAttributes(m_display, m_window, &attributes))
    translator.Configure(attributes.width, attributes.height);
  for (;;)
  {
    XEvent event;
    XNextEvent(m_display, &event);
    if (event.xany.window != m_window)
      continue;
    switch (event.type)
    {
      case KeyPress:
      case KeyRelease:
        translator.Key(event.xkey, event.type == KeyPress);
        break;
      case ButtonPress:
      case ButtonRelease:
        translator.Button(event.xbutton, event.type == ButtonPress);
        break;
      case MotionNotify:
        translator.Motion(event.xmotion.x, event.xmotion.y);
        break;
      case FocusIn:
      case FocusOut:
        translator.Focus(event.xfocus, event.type == FocusIn);
        break;
      case PropertyNotify:
        // The window manager's answer to a full-screen request, or its own change.
        if (event.xproperty.atom == m_wm_state)
          UpdateCursor();
        break;
      case ConfigureNotify:
        translator.Configure(event.xconfigure.width, event.xconfigure.height);
        break;
      case ClientMessage:
        if (event.xclient.message_type == m_stop)
          return;
        if (event.xclient.message_type == m_refresh_cursor)
          UpdateCursor();
        else if (event.xclient.message_type == m_sync)
        {
          std::lock_guard lock(m_mutex);
          m_sync_done = event.xclient.data.l[0];
          m_synced_changed.notify_all();
        }
        else if (event.xclient.message_type == m_wm_protocols &&
                 static_cast<Atom>(event.xclient.data.l[0]) == m_wm_delete && m_handlers.close)
        {
          m_handlers.close();
        }
        break;
      default:
        break;
    }
  }
}
