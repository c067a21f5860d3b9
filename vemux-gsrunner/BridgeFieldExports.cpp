// The calls the host makes on an open bridge, field by field. Argument checks come first and
// change nothing.
#include <cstring>
#include <memory>
#include <new>

#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeDiagnostics.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeFieldCounters.h"
#include "vemux-gsrunner/BridgeRegistry.h"
#include "vemux-gsrunner/BridgeSnapshot.h"
#include "vemux-gsrunner/BridgeSubmit.h"
#include "vemux-gsrunner/BridgeVsync.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GS.h"

namespace {

constexpr uint32_t kGSLocalMemorySize = 0x400000;

// The pending local-to-host transfer into `dst`. The GS writes whole quadwords, so it writes into
// a zeroed staging buffer of whole quadwords and only `size` bytes reach the host's buffer.
bool ReadLocalTransfer(const GSBridge& bridge, void* dst, uint32_t size, uint64_t bitbltbuf, uint64_t trxpos,
                       uint64_t trxreg)
{
  const size_t staged = (size_t{size} + 15) & ~size_t{15};
  const std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[staged]());
  if (!staging)
    return false;
  bool read;
  {
    const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
    read = GSReadLocalTransfer(staging.get(), size, bitbltbuf, trxpos, trxreg);
  }
  if (read)
    std::memcpy(dst, staging.get(), size);
  return read;
}

}  // namespace

int zelt_vemux_gs_bridge_submit(GSBridge* bridge, uint32_t path, const void* packet, uint32_t size, char* err,
                                uint32_t err_size)
{
  if (!IsOpenBridge(bridge))
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge is not initialized");
    return 0;
  }
  if (path < 1 || path > 3)
  {
    FormatBridgeError(err, err_size, "invalid post-arbitration GIF path %u", path);
    return 0;
  }
  if (size % 16 != 0 || (!packet && size != 0))
  {
    FormatBridgeError(err, err_size, "GIF packet must be non-null and 16-byte aligned in size (got %u)", size);
    return 0;
  }
  SubmitBridgePacket(*bridge, path, static_cast<const uint8_t*>(packet), size);
  return 1;
}

int zelt_vemux_gs_bridge_reset_gs(GSBridge* bridge, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge))
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge is not open for reset");
    return 0;
  }
  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  GSResetState(false);
  return 1;
}

int zelt_vemux_gs_bridge_readback(GSBridge* bridge, uint64_t* csr, uint64_t* siglblid, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !csr || !siglblid)
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge or readback outputs are null");
    return 0;
  }
  *csr = bridge->regs.CSR;
  *siglblid = bridge->regs.SIGLBLID;
  if (BridgeFieldCountersOn())
    CountBridgeReadback();
  return 1;
}

int zelt_vemux_gs_bridge_read_local_memory(GSBridge* bridge, void* dst, uint32_t size, uint64_t bitbltbuf,
                                           uint64_t trxpos, uint64_t trxreg, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge))
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge is not open");
    return 0;
  }
  if (size == 0)
  {
    FormatBridgeError(err, err_size, "local-memory read requires a non-zero byte count");
    return 0;
  }
  if (!dst)
  {
    FormatBridgeError(err, err_size, "VEMUX GS local-memory destination is null");
    return 0;
  }
  if (size > kGSLocalMemorySize)
  {
    FormatBridgeError(err, err_size, "local-memory read size %u exceeds native GS local memory", size);
    return 0;
  }
  const bool counting = BridgeFieldCountersOn();
  const uint64_t start = counting ? FieldClockNs() : 0;
  const bool read = ReadLocalTransfer(*bridge, dst, size, bitbltbuf, trxpos, trxreg);
  if (counting)
    CountBridgeLocalRead(size, FieldClockNs() - start);
  if (!read)
  {
    FormatBridgeError(err, err_size,
                      "VEMUX rejected local-to-host transfer state or descriptor before FIFO consumption");
    return 0;
  }
  return 1;
}

int zelt_vemux_gs_bridge_snapshot_local_memory(GSBridge* bridge, void* dst, uint32_t size, char* err,
                                               uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !dst || size != kGSLocalMemorySize)
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge local-memory snapshot requires a %u-byte destination",
                      kGSLocalMemorySize);
    return 0;
  }
  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  if (!GSCopyLocalMemoryOut(dst, size))
  {
    FormatBridgeError(err, err_size, "VEMUX GS local-memory snapshot failed");
    return 0;
  }
  return 1;
}

int zelt_vemux_gs_bridge_restore_local_memory(GSBridge* bridge, const void* src, uint32_t size, char* err,
                                              uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !src || size != kGSLocalMemorySize)
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge local-memory restore requires a %u-byte source",
                      kGSLocalMemorySize);
    return 0;
  }
  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  if (!GSCopyLocalMemoryIn(src, size))
  {
    FormatBridgeError(err, err_size, "VEMUX GS local-memory restore failed");
    return 0;
  }
  return 1;
}

int zelt_vemux_gs_bridge_vsync(GSBridge* bridge, const GSBridgeFieldRegs* regs, uint64_t field_index,
                               uint32_t parity, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !regs)
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge or privileged registers are null");
    return 0;
  }
  if (parity > 1)
  {
    FormatBridgeError(err, err_size, "field parity must be 0 or 1 (got %u)", parity);
    return 0;
  }
  EndBridgeField(*bridge, *regs, field_index, parity);
  return 1;
}

int zelt_vemux_gs_bridge_resize(GSBridge* bridge, uint32_t width, uint32_t height, float scale, char* err,
                                uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !bridge->direct_present || !(scale > 0.0f) || width == 0 || height == 0)
  {
    FormatBridgeError(err, err_size, "direct presentation resize requires an active surface and non-zero dimensions");
    return 0;
  }
  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  GSResizeOutputWindow(width, height, scale);
  return 1;
}

int zelt_vemux_gs_bridge_snapshot(GSBridge* bridge, GSBridgeFrame* frame, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !frame || frame->size < sizeof(GSBridgeFrame))
  {
    FormatBridgeError(err, err_size, "bridge/frame is null or frame struct is too small");
    return 0;
  }
  return TakeSnapshot(*bridge, frame, err, err_size);
}

int zelt_vemux_gs_bridge_capture(GSBridge* bridge, const GSBridgeCaptureRequest* request,
                                 GSBridgeCaptureResult* result, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !request || !result || request->size < sizeof(GSBridgeCaptureRequest) ||
      result->size < sizeof(GSBridgeCaptureResult))
  {
    FormatBridgeError(err, err_size, "bridge/capture request/result is null or too small");
    return 0;
  }
  return TakeCapture(*bridge, *request, result, err, err_size);
}

int zelt_vemux_gs_bridge_get_stats(GSBridge* bridge, GSBridgeStats* stats, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge) || !stats || stats->size < sizeof(GSBridgeStats))
  {
    FormatBridgeError(err, err_size, "bridge/stats is null or stats struct is too small");
    return 0;
  }
  *stats = bridge->stats;
  return 1;
}
