#include "platform/x11/TopLevelWindows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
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

// A property of 32-bit items, at most max items long; nothing when the window lacks it.
std::optional<std::vector<std::uint32_t>> cardinals(xcb_connection_t* connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type, std::uint32_t max)
{
  if (property == XCB_ATOM_NONE)
    return std::nullopt;
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, max), nullptr));
  if (!reply || reply->format != 32 || reply->type != type)
    return std::nullopt;
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(items, items + (count > 0 ? count : 0));
}

std::vector<std::uint32_t> rootChildren(xcb_connection_t* connection, xcb_window_t root)
{
  Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!reply)
    return {};
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  return std::vector<std::uint32_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window)
{
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

WindowSearch findVisibleWindowOf(pid_t processGroup)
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
  const xcb_atom_t pidAtom = atom(connection.get(), "_NET_WM_PID");
  if (pidAtom == XCB_ATOM_NONE)
    return WindowSearch::NotVisible;
  const xcb_window_t root = screens.data->root;
  std::optional<std::vector<std::uint32_t>> candidates =
      cardinals(connection.get(), root, atom(connection.get(), "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536);
  if (!candidates)
    candidates = rootChildren(connection.get(), root);
  for (const std::uint32_t window : *candidates) {
    const std::optional<std::vector<std::uint32_t>> pid = cardinals(connection.get(), window, pidAtom, XCB_ATOM_CARDINAL, 1);
    // A window of any process of the group: the runner may start the game as a child of its own.
    const auto owner = static_cast<pid_t>(pid && pid->size() == 1 ? (*pid)[0] : 0);
    if (owner > 0 && ::getpgid(owner) == processGroup && isMapped(connection.get(), window))
      return WindowSearch::Visible;
  }
  return WindowSearch::NotVisible;
}

}  // namespace x11
