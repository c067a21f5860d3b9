#include "vemux-gsrunner/BridgeSnapshot.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeFieldCapture.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

constexpr uint32_t kBlankWidth = 640;
constexpr uint32_t kBlankHeight = 448;
// The largest side of a picture the host may configure: beyond what any device renders, and a
// padded picture of it still fits in memory.
constexpr uint32_t kMaxSnapshotSide = 16384;

constexpr char kSnapshotFailed[] = "VEMUX failed to snapshot the completed GS field";

struct SnapshotDiagnostics
{
  bool on = false;       // ZELT_VEMUX_GS_DIAG set, neither empty nor "0"
  bool verbose = false;  // ZELT_VEMUX_GS_DIAG is "verbose"
};

SnapshotDiagnostics ReadSnapshotDiagnostics()
{
  const char* text = std::getenv("ZELT_VEMUX_GS_DIAG");
  SnapshotDiagnostics diag;
  diag.on = text && *text && std::strcmp(text, "0") != 0;
  diag.verbose = text && std::strcmp(text, "verbose") == 0;
  return diag;
}

// The picture at the renderer's internal resolution, or else fitted into the configured size.
bool SnapshotAtInternalSize()
{
  static const bool internal = BridgeEnvFlagDefaultOn("ZELT_VEMUX_GS_SNAPSHOT_INTERNAL");
  return internal;
}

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
  if (width > kMaxSnapshotSide || height > kMaxSnapshotSide)
  {
    FormatBridgeError(err, err_size, kSnapshotFailed);
    return false;
  }
  try
  {
    bridge.snapshot_pixels.assign(static_cast<size_t>(width) * height, 0u);
  }
  catch (const std::exception&)
  {
    // A configured size too large to allocate fails the call instead of leaving the library.
    FormatBridgeError(err, err_size, kSnapshotFailed);
    return false;
  }
  bridge.snapshot_width = width;
  bridge.snapshot_height = height;
  bridge.snapshot_sequence++;
  FillFrame(bridge, frame);
  return true;
}

// The present count a capture is tagged with: the device's with direct presentation, else the
// bridge's count of displayed fields.
uint64_t CurrentPresentCount(GSBridge& bridge)
{
  if (bridge.direct_present)
  {
    bridge.stats.presents = GSPresentCount();
    bridge.stats.device_presents = bridge.stats.presents;
  }
  return bridge.stats.presents;
}

}  // namespace

bool TakeSnapshot(GSBridge& bridge, GSBridgeFrame* frame, char* err, uint32_t err_size)
{
  const SnapshotDiagnostics diag = ReadSnapshotDiagnostics();
  // No display circuit was enabled in the last field: there is nothing to render.
  if (!bridge.field_displayed)
    return DeliverBlankPicture(bridge, frame, err, err_size);

  bridge.stats.snapshots++;
  if (diag.verbose)
    PrintBridgeLine("[vemux-gs-bridge:vsync] snapshot begin %ux%u\n", bridge.snapshot_width, bridge.snapshot_height);
  if (bridge.hardware_capable)
    bridge.stats.hardware_snapshots++;
  if (bridge.direct_present && !bridge.in_capture)
    bridge.stats.uncaptured_direct_snapshots++;

  const bool internal = SnapshotAtInternalSize();
  // The configured size is the picture's, padded: one the host could not hold is refused before
  // anything is rendered or copied.
  if (!internal && (bridge.snapshot_width > kMaxSnapshotSide || bridge.snapshot_height > kMaxSnapshotSide))
  {
    FormatBridgeError(err, err_size, kSnapshotFailed);
    return false;
  }

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  bool rendered;
  {
    const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
    rendered = internal ? GSCaptureFrameToMemory(0, 0, false, true, &width, &height, &pixels)
                        : GSCaptureFrameToMemory(bridge.snapshot_width, bridge.snapshot_height, false, false, &width,
                                                 &height, &pixels);
  }
  if (!rendered)
  {
    // A device that has not drawn a field yet has no output to read back.
    if (bridge.direct_capable && !bridge.have_snapshot)
    {
      if (!DeliverBlankPicture(bridge, frame, err, err_size))
        return false;
      if (diag.on)
        PrintBridgeLine("[vemux-gs-bridge:snapshot] fallback=blank reason=no-target field=%llu\n",
                        static_cast<unsigned long long>(bridge.last_field));
      return true;
    }
    FormatBridgeError(err, err_size, kSnapshotFailed);
    return false;
  }

  if (diag.verbose)
    PrintBridgeLine("[vemux-gs-bridge:vsync] snapshot end %ux%u pixels=%zu\n", width, height, pixels.size());
  bridge.snapshot_width = width;
  bridge.snapshot_height = height;
  bridge.snapshot_pixels = std::move(pixels);
  bridge.have_snapshot = true;
  bridge.snapshot_sequence++;
  if (diag.on && FrameLogWanted(bridge.snapshot_sequence))
    LogSnapshotFrame(bridge.snapshot_sequence, bridge.last_field, width, height, bridge.snapshot_pixels.data(),
                     bridge.snapshot_pixels.size());
  FillFrame(bridge, frame);
  return true;
}

bool TakeCapture(GSBridge& bridge, const GSBridgeCaptureRequest& request, GSBridgeCaptureResult* result, char* err,
                 uint32_t err_size)
{
  bridge.stats.capture_requests++;
  const uint64_t present = CurrentPresentCount(bridge);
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
