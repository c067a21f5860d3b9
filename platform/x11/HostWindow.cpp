#include "platform/x11/HostWindow.h"

#include <X11/Xlib-xcb.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace x11 {

namespace {

struct FreeReply
{
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* ConnectionOf(void* display)
{
  return display ? XGetXCBConnection(static_cast<Display*>(display)) : nullptr;
}

// Distance from the point to the rectangle along each axis, squared and summed; 0 inside.
int64_t DistanceSquared(int32_t x, int32_t y, int32_t left, int32_t top, uint32_t width, uint32_t height)
{
  const int64_t right = int64_t{left} + width, bottom = int64_t{top} + height;
  const int64_t dx = x < left ? left - x : x >= right ? x - right + 1 : 0;
  const int64_t dy = y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
  return dx * dx + dy * dy;
}

double ModeRate(const xcb_randr_mode_info_t& mode)
{
  double lines = mode.vtotal;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
    lines *= 2;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE)
    lines /= 2;
  if (mode.dot_clock == 0 || mode.htotal == 0 || lines == 0)
    return 0.0;
  return mode.dot_clock / (mode.htotal * lines);
}

}  // namespace

bool hostWindowExists(void* display, uint64_t window)
{
  xcb_connection_t* connection = ConnectionOf(display);
  if (!connection || window == 0 || window > std::numeric_limits<xcb_window_t>::max())
    return false;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), &error));
  std::free(error);
  return reply != nullptr;
}

double hostWindowRefreshRate(void* display, uint64_t window)
{
  xcb_connection_t* connection = ConnectionOf(display);
  if (!connection || window == 0 || window > std::numeric_limits<xcb_window_t>::max())
    return 0.0;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!randr || !randr->present)
    return 0.0;

  const xcb_window_t id = static_cast<xcb_window_t>(window);
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  if (!geometry)
    return 0.0;
  const Reply<xcb_translate_coordinates_reply_t> centre(xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, id, geometry->root, static_cast<int16_t>(geometry->width / 2),
                                static_cast<int16_t>(geometry->height / 2)),
      nullptr));
  const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      connection, xcb_randr_get_screen_resources_current(connection, geometry->root), nullptr));
  if (!centre || !resources)
    return 0.0;

  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtc_count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
  const int mode_count = xcb_randr_get_screen_resources_current_modes_length(resources.get());

  double rate = 0.0;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < crtc_count; i++)
  {
    const Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, crtcs[i], resources->config_timestamp), nullptr));
    if (!crtc || crtc->mode == XCB_NONE)
      continue;
    const int64_t distance = DistanceSquared(centre->dst_x, centre->dst_y, crtc->x, crtc->y, crtc->width, crtc->height);
    if (distance >= best)
      continue;
    for (int m = 0; m < mode_count; m++)
    {
      if (modes[m].id == crtc->mode)
      {
        best = distance;
        rate = ModeRate(modes[m]);
        break;
      }
    }
  }
  return rate;
}

}  // namespace x11
