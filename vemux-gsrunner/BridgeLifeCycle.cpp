#include "vemux-gsrunner/BridgeLifeCycle.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/Error.h"
#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeCreateChecks.h"
#include "vemux-gsrunner/BridgeDiagnostics.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/BridgeOptions.h"
#include "vemux-gsrunner/BridgeProcessSetUp.h"
#include "vemux-gsrunner/BridgeRegistry.h"
#include "vemux-gsrunner/BridgeRenderer.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

static_assert(kGSTypeD3D11 == static_cast<uint32_t>(GSRendererType::DX11));
static_assert(kGSTypeSoftware == static_cast<uint32_t>(GSRendererType::Software));
static_assert(kGSTypeVulkan == static_cast<uint32_t>(GSRendererType::Vulkan));
static_assert(kGSTypeMetal == static_cast<uint32_t>(GSRendererType::Metal));

namespace {


// What the capabilities and the log say about the renderer the GS instantiated.
struct InstantiatedRenderer
{
  uint32_t kind;
  const char* backend_name;
  const char* backend_word;
};

InstantiatedRenderer DescribeInstantiated(uint32_t gs_type)
{
  switch (gs_type)
  {
    case kGSTypeD3D11:
      return {GSBridgeRendererKind_D3D11, "VEMUX Direct3D 11", "Direct3D 11"};
    case kGSTypeSoftware:
      return {GSBridgeRendererKind_Software, "VEMUX Software", "non-Metal"};
    case kGSTypeVulkan:
      return {GSBridgeRendererKind_Vulkan, "VEMUX Vulkan", "Vulkan"};
    case kGSTypeMetal:
      return {GSBridgeRendererKind_Metal, "VEMUX Metal", "Metal"};
    default:
      return {0, "VEMUX Other", "non-Metal"};
  }
}

const char* RendererDisplayName(uint32_t gs_type)
{
  return VemuxConfig::GraphicsOptions::RendererName(static_cast<GSRendererType>(gs_type));
}

bool ReadFPIsolation()
{
  const char* text = BridgeEnvText("ZELT_VEMUX_GS_FP_ISOLATED");
  bool isolated = false;
  if (text)
  {
    isolated = std::strcmp(text, "1") == 0;
    if (!isolated)
      PrintBridgeLine("[vemux-gs-bridge:fpcr] ignoring invalid ZELT_VEMUX_GS_FP_ISOLATED=%s (expected 1)\n", text);
  }
  PrintBridgeLine("[vemux-gs-bridge:fpcr] isolated=%u default=0x%llx\n", isolated ? 1u : 0u,
                  static_cast<unsigned long long>(ScopedDefaultFPControl::kDefaultMxcsr));
  return isolated;
}

// Unregisters the direct-presentation surface when a failure of create follows its
// registration.
class SurfaceRegistration
{
public:
  SurfaceRegistration() = default;
  ~SurfaceRegistration()
  {
    if (m_registered)
      UnregisterDirectSurface();
  }
  SurfaceRegistration(const SurfaceRegistration&) = delete;
  SurfaceRegistration& operator=(const SurfaceRegistration&) = delete;

  bool Register(const GSBridgeSurface& surface, char* err, uint32_t err_size)
  {
    m_registered = RegisterDirectSurface(surface.kind, surface.flags, surface.native_view, surface.native_layer,
                                         surface.width, surface.height, surface.scale, err, err_size);
    return m_registered;
  }
  void Keep() { m_registered = false; }

private:
  bool m_registered = false;
};

}  // namespace

void CheckMailboxPresentation(const GSBridge& bridge)
{
  // A device without a mailbox present mode falls back to FIFO; presenting then waits for the
  // display, which the host did not ask for.
  if (bridge.vsync_kind == GSVSyncMode::Mailbox && g_active_gs_device &&
      g_active_gs_device->GetVSyncMode() == GSVSyncMode::FIFO)
  {
    GSApplyVSyncMode(GSVSyncMode::Off, false);
    PrintBridgeLine("[vemux-gs-bridge] presentation vsync: no mailbox present mode on this device; presenting without "
                    "display sync\n");
  }
}

GSBridge* OpenBridge(const GSBridgeConfig* config, GSBridgeCaps* caps, const BridgeRendererChoice& renderer,
                     char* err, uint32_t err_size)
{
  // The GS is process-wide: a second bridge would open it again under the first.
  if (AnyBridgeLive())
  {
    FormatBridgeError(err, err_size, "a GS bridge is already open in this process");
    return nullptr;
  }
  std::string setup_error;
  if (!BridgeProcessSetUp(&setup_error))
  {
    FormatBridgeError(err, err_size, "%s", setup_error.c_str());
    return nullptr;
  }

  std::unique_ptr<GSBridge> bridge(new (std::nothrow) GSBridge());
  if (!bridge)
  {
    FormatBridgeError(err, err_size, "VEMUX could not allocate the GS bridge");
    return nullptr;
  }
  bridge->fp_isolated = ReadFPIsolation();
  if (config)
  {
    bridge->snapshot_width = config->snapshot_width;
    bridge->snapshot_height = config->snapshot_height;
  }
  PrintBridgeLine("[vemux-gs-bridge] renderer=%s (%s)\n", renderer.word, RendererDisplayName(renderer.gs_type));

  const uint32_t render_mode = config ? config->render_mode : uint32_t{GSBridgeRenderMode_Field};
  const bool direct = config && config->present_mode == GSBridgePresentMode_Direct;
  VemuxConfig::GraphicsOptions options;
  if (!BuildBridgeGSOptions(renderer, render_mode, *bridge, &options, err, err_size))
    return nullptr;
  if (config)
  {
    if (!CheckSoftwareThreads(*config, err, err_size))
      return nullptr;
    options.extrathreads = static_cast<uint16_t>(config->sw_threads);
    PrintBridgeLine("[vemux-gs-bridge] SWExtraThreads=%u\n", config->sw_threads);
  }

  SurfaceRegistration registration;
  bool vsync_requested = false;
  if (direct)
  {
    if (!CheckDirectSurface(config->surface, err, err_size) || !registration.Register(config->surface, err, err_size))
      return nullptr;
    GSResetPresentCount();
    vsync_requested = ReadPresentationOptions(*bridge, &options);
  }
  ReadDisplaySync(*bridge, vsync_requested, direct ? &config->surface : nullptr);
  if (!ReadPictureOptions(direct, &options, err, err_size))
    return nullptr;

  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  const GSVSyncMode vsync_mode = options.VsyncEnable ? bridge->vsync_kind : GSVSyncMode::Off;
  Error open_error;
  if (!GSopen(options, static_cast<GSRendererType>(renderer.gs_type), &bridge->regs, vsync_mode, false, &open_error))
  {
    FormatBridgeError(err, err_size, "VEMUX GSopen(%s) failed; see VEMUX console output", renderer.word);
    return nullptr;
  }

  const uint32_t type = static_cast<uint32_t>(static_cast<int32_t>(GSCurrentRendererType()));
  const bool hardware = GSRendererIsHardware();
  const InstantiatedRenderer instantiated = DescribeInstantiated(type);
  caps->renderer_kind = instantiated.kind;
  caps->backend_name = instantiated.backend_name;
  PrintBridgeLine("[vemux-gs-bridge] instantiated renderer=%s hardware=%s backend=%s\n", RendererDisplayName(type),
                  hardware ? "yes" : "no", instantiated.backend_word);

  if (render_mode == GSBridgeRenderMode_Full && !hardware)
  {
    GSTearDown();
    FormatBridgeError(err, err_size, "ZELT_GS_RENDER_MODE=full requires a hardware renderer, but VEMUX instantiated %s",
                      RendererDisplayName(type));
    return nullptr;
  }
  if (hardware)
    caps->flags |= GSBridgeCapsFlags_Hardware;
  if (type == kGSTypeD3D11)
    caps->flags |= GSBridgeCapsFlags_D3D11;
  else if (type == kGSTypeMetal)
    caps->flags |= GSBridgeCapsFlags_Metal;
  else if (type == kGSTypeVulkan)
    caps->flags |= GSBridgeCapsFlags_Vulkan;

  const bool presents = type == kGSTypeD3D11 || type == kGSTypeVulkan;
  if (direct)
  {
    if (type != renderer.gs_type || !presents)
    {
      GSTearDown();
      FormatBridgeError(err, err_size, "direct presentation requested but VEMUX did not instantiate %s",
                        renderer.gs_type == kGSTypeD3D11 ? "Direct3D 11" : "Vulkan");
      return nullptr;
    }
    caps->flags |= GSBridgeCapsFlags_DirectPresent;
  }

  bridge->full_frame = render_mode == GSBridgeRenderMode_Full;
  bridge->direct_capable = presents;
  bridge->hardware_capable = presents;
  bridge->direct_present = direct;

  if (options.VsyncEnable)
    CheckMailboxPresentation(*bridge);

  bridge->open = true;
  RegisterBridgeDiagnosticsRelease();
  SetUpBridgeDiagnostics();
  registration.Keep();
  RememberBridge(bridge.get());
  return bridge.release();
}

void CloseBridge(GSBridge* bridge)
{
  RegisterBridgeDiagnosticsRelease();
  WritePendingBridgeDiagnostics();
  if (bridge->full_frame)
  {
    PrintBridgeLine("[vemux-gs-bridge] full-frame: field OFY canonicalized in %llu XYOFFSET writes\n",
                    static_cast<unsigned long long>(GSOfyRewriteCount()));
    PrintBridgeLine("[vemux-gs-bridge] full-frame: large-ST triangles dropped %llu\n",
                    static_cast<unsigned long long>(GSLargeStDropCount()));
    if (GSDofScratchBlock() != 0)
      PrintBridgeLine("[vemux-gs-bridge] full-frame: DoF native-size blur draws forward=%llu return=%llu\n",
                      static_cast<unsigned long long>(GSDofPassCount(1)),
                      static_cast<unsigned long long>(GSDofPassCount(2)));
    if (g_hud_sprite_filter_even)
      PrintBridgeLine("[vemux-gs-bridge] full-frame: sprite coverage draws=%llu, HUD un-stretch sprites aligned=%llu "
                      "filter not seen=%llu\n",
                      static_cast<unsigned long long>(GSSpriteCoverageCount()),
                      static_cast<unsigned long long>(g_hud_unstretch_aligned),
                      static_cast<unsigned long long>(g_hud_unstretch_filter_not_seen));
  }

  const ScopedDefaultFPControl fp_control(bridge->fp_isolated);
  if (bridge->open)
    GSTearDown();
  if (bridge->direct_present)
    UnregisterDirectSurface();
  delete bridge;
}
