#include "platform/x11/TopLevelWindows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {
namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property of 32-bit items, at most max items long.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, std::uint32_t max)
{
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, max), nullptr));
  if (!reply || reply->format != 32 || reply->type != type)
    return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(items, items + (count > 0 ? count : 0));
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window)
{
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

WindowSearch findVisibleWindowOf(pid_t process)
{
  // A connection per search: errors of one (a window that vanished, a display that went away) are
  // answers, never a reason to end the process.
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(connection.get()))
    return WindowSearch::NoDisplay;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i)
    xcb_screen_next(&screens);
  if (!screens.rem)
    return WindowSearch::NoDisplay;
  const xcb_atom_t clientList = atom(connection.get(), "_NET_CLIENT_LIST");
  const xcb_atom_t pidAtom = atom(connection.get(), "_NET_WM_PID");
  if (clientList == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE)
    return WindowSearch::NotVisible;
  for (const std::uint32_t window : cardinals(connection.get(), screens.data->root, clientList, XCB_ATOM_WINDOW, 65536)) {
    const std::vector<std::uint32_t> pid = cardinals(connection.get(), window, pidAtom, XCB_ATOM_CARDINAL, 1);
    if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == process && isMapped(connection.get(), window))
      return WindowSearch::Visible;
  }
  return WindowSearch::NotVisible;
}

}  // namespace x11
