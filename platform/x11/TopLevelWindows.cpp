#include "platform/x11/TopLevelWindows.h"

#include "platform/posix/SharedLibrary.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {
namespace {

// The X client library is loaded on the first search, so that the launcher's modes without a
// window start without it; it stays loaded for the rest of the process.
#define X11_XCB_FUNCTIONS(X)                                                                       \
  X(xcb_connect)                                                                                   \
  X(xcb_disconnect)                                                                                \
  X(xcb_connection_has_error)                                                                      \
  X(xcb_get_setup)                                                                                 \
  X(xcb_setup_roots_iterator)                                                                      \
  X(xcb_screen_next)                                                                               \
  X(xcb_intern_atom)                                                                               \
  X(xcb_intern_atom_reply)                                                                         \
  X(xcb_get_property)                                                                              \
  X(xcb_get_property_reply)                                                                        \
  X(xcb_get_property_value)                                                                        \
  X(xcb_get_property_value_length)                                                                 \
  X(xcb_query_tree)                                                                                \
  X(xcb_query_tree_reply)                                                                          \
  X(xcb_query_tree_children)                                                                       \
  X(xcb_query_tree_children_length)                                                                \
  X(xcb_get_window_attributes)                                                                     \
  X(xcb_get_window_attributes_reply)

struct Xcb {
#define X11_XCB_POINTER(name) decltype(&::name) name = nullptr;
  X11_XCB_FUNCTIONS(X11_XCB_POINTER)
#undef X11_XCB_POINTER
};

// Set once, by the first search, when the library and all its functions are there.
const Xcb* xcb = nullptr;

bool loadXcb()
{
  // Never unloaded: a search may still run on a watch thread while the process ends.
  static posix::SharedLibrary& library = *new posix::SharedLibrary;
  static Xcb functions;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!library.open("libxcb.so.1", nullptr))
      return;
    bool found = true;
#define X11_XCB_LOAD(name)                                                                         \
  functions.name = reinterpret_cast<decltype(&::name)>(library.symbol(#name, nullptr));         \
  found = found && functions.name != nullptr;
    X11_XCB_FUNCTIONS(X11_XCB_LOAD)
#undef X11_XCB_LOAD
    if (found)
      xcb = &functions;
  });
  return xcb != nullptr;
}

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb->xcb_disconnect(connection); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
  Reply<xcb_intern_atom_reply_t> reply(
      xcb->xcb_intern_atom_reply(connection, xcb->xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property of 32-bit items, at most max items long; nothing when the window lacks it.
std::optional<std::vector<std::uint32_t>> cardinals(xcb_connection_t* connection, xcb_window_t window,
                                                    xcb_atom_t property, xcb_atom_t type, std::uint32_t max)
{
  if (property == XCB_ATOM_NONE)
    return std::nullopt;
  Reply<xcb_get_property_reply_t> reply(
      xcb->xcb_get_property_reply(connection, xcb->xcb_get_property(connection, 0, window, property, type, 0, max), nullptr));
  if (!reply || reply->format != 32 || reply->type != type)
    return std::nullopt;
  const auto* items = static_cast<const std::uint32_t*>(xcb->xcb_get_property_value(reply.get()));
  const int count = xcb->xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(items, items + (count > 0 ? count : 0));
}

std::vector<std::uint32_t> rootChildren(xcb_connection_t* connection, xcb_window_t root)
{
  Reply<xcb_query_tree_reply_t> reply(xcb->xcb_query_tree_reply(connection, xcb->xcb_query_tree(connection, root), nullptr));
  if (!reply)
    return {};
  const xcb_window_t* children = xcb->xcb_query_tree_children(reply.get());
  return std::vector<std::uint32_t>(children, children + xcb->xcb_query_tree_children_length(reply.get()));
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window)
{
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb->xcb_get_window_attributes_reply(connection, xcb->xcb_get_window_attributes(connection, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

WindowSearch findVisibleWindowOf(pid_t processGroup)
{
  // A connection per search: errors of one (a window that vanished, a display that went away) are
  // answers, never a reason to end the process.
  if (!loadXcb())
    return WindowSearch::NoDisplay;
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb->xcb_connect(nullptr, &screenNumber));
  if (xcb->xcb_connection_has_error(connection.get()))
    return WindowSearch::NoDisplay;
  xcb_screen_iterator_t screens = xcb->xcb_setup_roots_iterator(xcb->xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i)
    xcb->xcb_screen_next(&screens);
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
