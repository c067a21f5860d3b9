// Opening and closing the GS: the device and the renderer, created and destroyed in order.
#include "vemux/GS/GS.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSEntryInternal.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSEntryLinks.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Common/GSRendererNull.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <vector>

namespace {

const char* RendererName(GSRendererType type)
{
  const char* name = VemuxConfig::GraphicsOptions::RendererName(type);
  return *name ? name : "Unknown";
}

// Direct3D has no device on Linux: asking for it fails, naming the renderer.
std::unique_ptr<GSDevice> NoDirect3D11Device(Error* error)
{
  Error::ReportText(error, "The Direct3D 11 renderer cannot run on Linux, which has no Direct3D 11 device; choose "
                           "Vulkan or the automatic renderer.");
  return nullptr;
}

std::unique_ptr<GSDevice> NoDirect3D12Device(Error* error)
{
  Error::ReportText(error, "The Direct3D 12 renderer cannot run on Linux, which has no Direct3D 12 device; choose "
                           "Vulkan or the automatic renderer.");
  return nullptr;
}

std::unique_ptr<GSDevice> MakeVulkanDevice(Error* /*error*/)
{
  return std::make_unique<GSDeviceVK>();
}

// Indexed by RenderAPI.
GSDeviceMaker s_device_makers[6] = {nullptr, NoDirect3D11Device, nullptr, NoDirect3D12Device, MakeVulkanDevice,
                                    nullptr};

GSRendererType ResolveAutomatic(GSRendererType renderer)
{
  if (renderer == GSRendererType::Auto)
    return static_cast<GSRendererType>(GSInfo::PreferredHardwareRenderer());
  return renderer;
}

// The device is closed and deleted; what the snapshot kept of it goes first.
void DestroyDevice(bool clear_ui_state)
{
  GSDevice* device = g_active_gs_device;
  if (!device)
    return;
  GSLinks().TeardownUi(clear_ui_state);
  GSReleaseSnapshotDownloadTexture(device);
  device->CloseDevice();
  delete device;
  g_active_gs_device = nullptr;
}

void DestroyRenderer()
{
  GSRenderer* renderer = g_active_gs_renderer;
  if (!renderer)
    return;
  renderer->ShutdownRenderer();
  delete renderer;
  g_active_gs_renderer = nullptr;
}

bool RecoverLostDevice()
{
  return GSreopen(true, false, GSCurrentRendererType(), nullptr);
}

} // namespace

void GSApplyLocalMemoryOptions()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  g_gs_local_memory_options.gpu_target_clut_mode = o.UserHacks_GPUTargetCLUTMode;
  g_gs_local_memory_options.save_alpha = o.SaveAlpha;
  g_gs_local_memory_options.png_compression_level = o.png_compression_level;
}

GSDeviceMaker GSSetDeviceMaker(RenderAPI api, GSDeviceMaker maker)
{
  GSDeviceMaker& slot = s_device_makers[static_cast<size_t>(api) % std::size(s_device_makers)];
  const GSDeviceMaker previous = slot;
  slot = maker;
  return previous;
}

bool GSCreateDevice(GSRendererType renderer, bool clear_state_on_fail, GSVSyncMode vsync_mode,
                    bool allow_present_throttle, Error* error)
{
  RenderAPI api;
  GSRendererType type = renderer;
  for (int attempt = 0;; attempt++)
  {
    if (type == GSRendererType::DX11)
      api = RenderAPI::D3D11;
    else if (type == GSRendererType::Vulkan)
      api = RenderAPI::Vulkan;
    else if (type == GSRendererType::DX12)
      api = RenderAPI::D3D12;
    else if (type == GSRendererType::OpenGL)
    {
      LogError("Unsupported render API %s", "OpenGL");
      Error::ReportText(error, "Unsupported render API OpenGL");
      return false;
    }
    else if (attempt == 0)
    {
      // The null and software renderers display through the preferred hardware device.
      type = static_cast<GSRendererType>(GSInfo::PreferredHardwareRenderer());
      continue;
    }
    else
    {
      Error::ReportText(error, fmt::format("No device draws for the {} renderer.", RendererName(renderer)));
      return false;
    }
    break;
  }

  const GSDeviceMaker maker = s_device_makers[static_cast<size_t>(api)];
  std::unique_ptr<GSDevice> device = maker ? maker(error) : nullptr;
  if (!device)
  {
    LogError("Failed to create GS device");
    return false;
  }
  DestroyDevice(true);
  g_active_gs_device = device.release();
  GSDevice* d = g_active_gs_device;

  bool ok = d->OpenDevice(vsync_mode, allow_present_throttle);
  if (!ok)
  {
    LogError("Failed to create GS device");
    Error::ReportText(error, fmt::format("The {} device could not be opened.", GetRenderAPIName(api)));
  }
  else if (!(ok = GSLinks().InitializeUi()))
  {
    LogError("Failed to initialize ImGuiManager");
    Error::ReportText(error, "The on-screen display could not be set up.");
  }
  if (!ok)
  {
    DestroyDevice(clear_state_on_fail);
    return false;
  }

  VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (!d->EnableGPUTiming(true))
    o.OsdShowGPU = false;
  if (o.OsdShowGPUStats && !d->EnableShaderStats(true))
    o.OsdShowGPUStats = false;
  LogInfoColoured(13, "%s Graphics Driver Info:", GetRenderAPIName(d->QueryRenderAPI()));
  LogInfo("%s", d->DescribeDriver().c_str());
  return true;
}

bool GSCreateRenderer(GSRendererType renderer, GSPrivilegedRegs* regs, Error* error)
{
  // The state the renderer's construction resets reads the type.
  const GSRendererType previous_type = g_gs_renderer_type;
  DestroyRenderer();
  g_gs_renderer_type = renderer;

  GSRenderer* made = nullptr;
  if (renderer == GSRendererType::Null)
  {
    made = new GSRendererNull();
  }
  else if (renderer == GSRendererType::Software)
  {
    made = CreateSoftwareRendererForProcessor(g_gs_active_options.extrathreads);
    if (made)
      LogInfo("  Setting Extra Software Rendering Threads to %d.", g_gs_active_options.extrathreads);
  }
  else
  {
    GSClampUpscale();
    if (renderer == GSRendererType::Vulkan)
      made = new GSRendererHW();
    else
      Error::ReportText(error, fmt::format("This build has no hardware renderer for {}.", RendererName(renderer)));
  }
  if (!made)
  {
    g_gs_renderer_type = previous_type;
    return false;
  }

  g_active_gs_renderer = made;
  made->regs = regs;
  made->RefreshDisplayCircuits();
  made->ApplyGameFixes();
  g_gs_perf_counters.Clear();
  return true;
}

bool GSopen(const VemuxConfig::GraphicsOptions& options, GSRendererType renderer, GSPrivilegedRegs* regs,
            GSVSyncMode vsync_mode, bool allow_present_throttle, Error* error)
{
  // The process has one GS; a second open would pull the device and renderer from under their
  // owner.
  if (g_active_gs_device || g_active_gs_renderer)
  {
    Error::ReportText(error, "A GS is already open in this process; close it before opening another.");
    return false;
  }

  g_gs_active_options = options;
  GSApplyLocalMemoryOptions();
  const GSRendererType type = ResolveAutomatic(renderer);
  GSSetDeviceRecovery(RecoverLostDevice);
  GSInstallEntryLinksUnlessInstalled();

  Error reason;
  bool ok = GSCreateDevice(type, true, vsync_mode, allow_present_throttle, &reason);
  if (ok && !(ok = GSCreateRenderer(type, regs, &reason)))
    DestroyDevice(true);
  if (ok)
    return true;
  GSUninstallEntryLinks();

  Host::ReportErrorAsync(
    "Error", fmt::format(fmt::runtime(Host::LookupTranslationAsView(
                           "GS", "Failed to create render device. This may be due to your GPU not supporting the "
                                 "chosen renderer ({}), or because your graphics drivers need to be updated.")),
                         RendererName(options.Renderer)));
  LogError("%s", reason.description.c_str());
  if (error)
    *error = std::move(reason);
  return false;
}

void GSTearDown()
{
  if (GSRenderer::IsCaptureActive())
    GSRenderer::StopVideoCapture();
  GSLinks().StopTextureReplacements();
  DestroyRenderer();
  DestroyDevice(true);
  GSUninstallEntryLinks();
}

bool GSreopen(bool recreate_device, bool recreate_renderer, GSRendererType new_renderer,
              const VemuxConfig::GraphicsOptions* previous_options)
{
  GSRenderer* renderer = g_active_gs_renderer;
  GSDevice* device = g_active_gs_device;
  if (!renderer || !device)
    return false;
  LogInfo("Reopening GS with %s device", recreate_device ? "new" : "existing");

  renderer->FlushPending(GSFlushReason::GSREOPEN);
  if (recreate_device && !recreate_renderer)
  {
    // The renderer stays, but nothing it holds may point into the old device.
    renderer->PurgeRendererCaches(true, true, true);
    device->ReleaseDisplayTextures();
    device->ClearTexturePools();
  }
  else if (g_gs_active_options.UserHacks_ReadTCOnClose)
  {
    renderer->ReadbackRendererCache();
  }

  const GSRenderer::CaptureRestart capture = GSRenderer::StopCaptureForRestart();
  GSPrivilegedRegs* regs = renderer->regs;

  std::vector<uint8_t> state;
  const GSRendererType previous_type = g_gs_renderer_type;
  if (recreate_renderer)
  {
    GSFreezeData freeze{0, nullptr};
    if (renderer->SerializeState(freeze, true) != 0)
    {
      LogError("(GSreopen) Failed to get GS freeze size");
      return false;
    }
    state.assign(static_cast<size_t>(freeze.size), 0);
    freeze.data = state.data();
    if (renderer->SerializeState(freeze, false) != 0)
    {
      LogError("(GSreopen) Failed to freeze GS");
      return false;
    }
    GSLinks().StopTextureReplacements();
    DestroyRenderer();
  }

  GSRendererType type = ResolveAutomatic(new_renderer);
  if (recreate_device)
  {
    const GSVSyncMode vsync_mode = device->GetVSyncMode();
    const bool allow_throttle = device->AllowsPresentThrottle();
    DestroyDevice(false);
    Error reason;
    if (!GSCreateDevice(type, false, vsync_mode, allow_throttle, &reason))
    {
      LogError("%s", reason.description.c_str());
      GSMessages::QueueIconOSDMessage(
        "GSReopenFailed", "", Host::LookupTranslationAsView("GS", "Failed to reopen, restoring old configuration."),
        20.0f);
      if (previous_options)
      {
        g_gs_active_options = *previous_options;
        GSApplyLocalMemoryOptions();
      }
      if (!GSCreateDevice(ResolveAutomatic(g_gs_active_options.Renderer), false, vsync_mode, allow_throttle))
      {
        ReportAssertionFailure(__FILE__, __LINE__, "GSreopen", "Failed to reopen GS on old config");
        return false;
      }
      // The old configuration comes back whole: the renderer too is the one that ran before.
      type = previous_type;
    }
  }

  if (recreate_renderer)
  {
    Error reason;
    bool created = GSCreateRenderer(type, regs, &reason);
    if (!created)
    {
      // The GS keeps running on the renderer it had.
      LogError("%s", reason.description.c_str());
      GSCreateRenderer(previous_type, regs);
    }
    if (!g_active_gs_renderer)
      return false;
    GSFreezeData freeze{static_cast<int32_t>(state.size()), state.data()};
    if (g_active_gs_renderer->DeserializeState(&freeze) != 0)
    {
      LogError("(GSreopen) Failed to defrost");
      return false;
    }
    if (!created)
      return false;
  }

  if (g_active_gs_renderer)
    g_active_gs_renderer->RestartCapture(capture);
  return true;
}
