// Feeding and reading the open GS: each call goes to the active renderer, which is the GS state.
#include "vemux/GS/GS.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/VM/VMManager.h"

#include <cstring>

namespace {

// The whole local memory is about to be read or overwritten by the host: queued draws first,
// then the rasterizer's threads must be done.
GSRenderer* SettleForWholeMemory(size_t size, const void* buffer)
{
  GSRenderer* renderer = g_active_gs_renderer;
  if (size != kGSLocalMemorySize || !buffer || !renderer)
    return nullptr;
  renderer->FlushPending(GSFlushReason::LOADSTATE);
  renderer->WaitForRendering();
  return renderer;
}

} // namespace

void GSTransferGif(const uint8_t* data, uint32_t quadwords)
{
  g_active_gs_renderer->TransferPackets(data, quadwords);
}

void GSvsync(uint32_t field, bool registers_written)
{
  GSRenderer* renderer = g_active_gs_renderer;
  const GSPrivilegedRegs& regs = *renderer->regs;
  const bool scanmask = renderer->scanmask_used != 0;
  renderer->RefreshDisplayCircuits();
  renderer->display.CheckSameSource();
  renderer->display.ComputeDisplayOffsets(scanmask);
  renderer->display.ComputeFramebufferOffsets(scanmask, regs.DISPFB1, regs.DISPFB2);
  renderer->FlushPending(GSFlushReason::VSYNC);
  const bool idle = renderer->NothingChangedSinceVSync();
  renderer->OnVSync(field, registers_written, idle);
}

void GSResetState(bool hardware_reset)
{
  GSRenderer* renderer = g_active_gs_renderer;
  renderer->ResetState(hardware_reset);
  if (hardware_reset)
    renderer->RestartCapture(GSRenderer::StopCaptureForRestart());
}

void GSResetGifPaths(uint32_t mask)
{
  g_active_gs_renderer->ResetGifPaths(mask);
}

void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords)
{
  GSRenderer* renderer = g_active_gs_renderer;
  renderer->BeginFifoRead(static_cast<int>(quadwords));
  renderer->ReadFifo(reinterpret_cast<uint8_t*>(destination), static_cast<int>(quadwords));
}

void GSReadLocalMemoryNow(uint64_t* destination, uint32_t quadwords, uint64_t bitbltbuf, uint64_t trxpos,
                          uint64_t trxreg)
{
  g_active_gs_renderer->ReadLocalMemoryNow(reinterpret_cast<uint8_t*>(destination), static_cast<int>(quadwords),
                                           bitbltbuf, trxpos, trxreg);
}

bool GSReadLocalTransfer(void* destination, uint32_t size, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg)
{
  GSRenderer* renderer = g_active_gs_renderer;
  if (!renderer || !destination)
    return false;
  renderer->WaitForRendering();
  return renderer->ReadLocalTransferChecked(static_cast<uint8_t*>(destination), size, bitbltbuf, trxpos, trxreg);
}

bool GSCopyLocalMemoryOut(void* destination, size_t size)
{
  GSRenderer* renderer = SettleForWholeMemory(size, destination);
  if (!renderer)
    return false;
  // What only the renderer's GPU copies hold goes back into local memory first.
  renderer->ReadbackRendererCache();
  std::memcpy(destination, renderer->mem.storage, kGSLocalMemorySize);
  return true;
}

bool GSCopyLocalMemoryIn(const void* source, size_t size)
{
  GSRenderer* renderer = SettleForWholeMemory(size, source);
  if (!renderer)
    return false;
  std::memcpy(renderer->mem.storage, source, kGSLocalMemorySize);
  renderer->mem.clut.ClearAll();
  renderer->PurgeRendererCaches(true, true, true);
  return true;
}

int32_t GSSaveOrLoadState(int32_t mode, GSFreezeData* data)
{
  GSRenderer* renderer = g_active_gs_renderer;
  if (!renderer || !data)
    return -1;
  if (mode == 1)
    return renderer->SerializeState(*data, false);
  if (mode == 2)
    return renderer->SerializeState(*data, true);
  if (g_active_gs_device)
    g_active_gs_device->ReleaseDisplayTextures();
  if (GSRenderer::IsCapturingVideo())
    GSRenderer::FlushCaptureAudio();
  return renderer->DeserializeState(data);
}

bool GSCaptureFrameToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                            uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels)
{
  GSRenderer* renderer = g_active_gs_renderer;
  if (!renderer)
  {
    *out_width = *out_height = 0;
    pixels->clear();
    return false;
  }
  return renderer->RenderSnapshotToMemory(width, height, apply_aspect, crop_borders, out_width, out_height, pixels);
}

void GSRequestScreenshot(std::string_view path, int32_t gs_dump_frames)
{
  if (GSRenderer* renderer = g_active_gs_renderer)
    renderer->RequestScreenshot(path, gs_dump_frames);
}

void GSStopVideoCapture()
{
  if (g_active_gs_renderer)
    GSRenderer::StopVideoCapture();
}

void GSNotifyGameChanged()
{
  if (GSRendererIsHardware())
    GSLinks().ReloadTextureReplacementsForGame();
  if (!VMManager::IsVMLive() && GSRenderer::IsCaptureActive())
    GSRenderer::StopVideoCapture();
}

void GSInternalResolution(int32_t* width, int32_t* height)
{
  const GSSize size = g_active_gs_renderer ? g_active_gs_renderer->GetLastInternalSize() : GSSize{0, 0};
  *width = size.width;
  *height = size.height;
}
