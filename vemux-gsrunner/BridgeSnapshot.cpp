#include "vemux-gsrunner/BridgeSnapshot.h"

#include <exception>

#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/GSBridge.h"

namespace {

constexpr uint32_t kBlankWidth = 640;
constexpr uint32_t kBlankHeight = 448;

void FillFrame(const GSBridge& bridge, GSBridgeFrame* frame)
{
  frame->width = bridge.snapshot_width;
  frame->height = bridge.snapshot_height;
  frame->stride = bridge.snapshot_width * 4;
  frame->pixels = bridge.snapshot_pixels.data();
  frame->sequence = bridge.snapshot_sequence;
}

// A black, transparent picture of the configured size, or 640 x 448 where none is configured.
bool DeliverBlankPicture(GSBridge& bridge, GSBridgeFrame* frame, char* err, uint32_t err_size)
{
  const uint32_t width = bridge.snapshot_width ? bridge.snapshot_width : kBlankWidth;
  const uint32_t height = bridge.snapshot_height ? bridge.snapshot_height : kBlankHeight;
  try
  {
    bridge.snapshot_pixels.assign(static_cast<size_t>(width) * height, 0u);
  }
  catch (const std::exception&)
  {
    // A configured size too large to allocate fails the call instead of leaving the library.
    FormatBridgeError(err, err_size, "VEMUX failed to snapshot the completed GS field");
    return false;
  }
  bridge.snapshot_width = width;
  bridge.snapshot_height = height;
  bridge.snapshot_sequence++;
  FillFrame(bridge, frame);
  return true;
}

}  // namespace

bool TakeSnapshot(GSBridge& bridge, GSBridgeFrame* frame, char* err, uint32_t err_size)
{
  // No display circuit was enabled in the last field: there is nothing to render.
  if (!bridge.field_displayed)
    return DeliverBlankPicture(bridge, frame, err, err_size);
  return ReportGSUnavailable(err, err_size);
}

bool TakeCapture(GSBridge& bridge, const GSBridgeCaptureRequest& request, GSBridgeCaptureResult* result, char* err,
                 uint32_t err_size)
{
  bridge.stats.capture_requests++;
  // With direct presentation the present count is the device's, which only the GS can read.
  if (bridge.direct_present)
    return ReportGSUnavailable(err, err_size);
  const uint64_t present = bridge.stats.presents;
  if (request.field != bridge.last_field || request.present != present)
  {
    FormatBridgeError(err, err_size,
                      "diagnostic capture tag is stale: requested field=%llu present=%llu, bridge observes "
                      "field=%llu present=%llu",
                      static_cast<unsigned long long>(request.field), static_cast<unsigned long long>(request.present),
                      static_cast<unsigned long long>(bridge.last_field), static_cast<unsigned long long>(present));
    return false;
  }

  GSBridgeFrame frame{sizeof(GSBridgeFrame)};
  bridge.in_capture = true;
  const bool taken = TakeSnapshot(bridge, &frame, err, err_size);
  bridge.in_capture = false;
  if (!taken)
    return false;
  result->reserved = 0;
  result->tag = request.tag;
  result->field = bridge.last_field;
  result->present = present;
  result->frame = frame;
  bridge.stats.captures++;
  return true;
}
