// Fields handed to the capture: a read-back per field, pipelined a few fields deep.
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSCaptureState.h"

#include "common/Logger.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

using namespace GSCaptureState;

bool GSCapture::DeliverVideoFrame(GSTexture* output)
{
  std::unique_lock lock(s.mutex);
  if (s.encoding_error.load(std::memory_order_acquire))
  {
    StopCaptureLocked(lock);
    return false;
  }
  if (s.copies_pending > kMaxPendingCopies)
    MapOldestFrame(lock);

  Slot& slot = s.slots[s.fill_pos];
  s.frame_ready.wait(lock, [&slot] { return slot.state != kSlotReady; });
  const uint32_t width = static_cast<uint32_t>(output->GetWidth());
  const uint32_t height = static_cast<uint32_t>(output->GetHeight());
  if (!slot.texture || slot.texture->GetWidth() != width || slot.texture->GetHeight() != height)
  {
    slot.texture.reset();
    slot.texture = g_active_gs_device->NewDownloadTexture(width, height, output->GetFormat());
    if (!slot.texture)
    {
      LogError("GSCapture: Failed to create %ux%u download texture", width, height);
      return false;
    }
  }
  const GSRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  slot.texture->ReadFromTexture(rect, output, rect, 0, true);
  slot.pts = s.video_frames++;
  slot.state = kSlotCopyIssued;
  s.fill_pos = (s.fill_pos + 1) % kSlotCount;
  s.copies_pending++;
  return true;
}
