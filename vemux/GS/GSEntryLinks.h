#pragma once

#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"

// The renderer links the entry layer installs. The on-screen UI: the ImGui manager is set up and
// torn down with the device, follows the window and the options, begins and skips its frames with
// the presents and draws the on-screen display into each of them. The performance statistics:
// every field is counted, presented or skipped, with the GPU time of presented ones, and the
// software renderer's workers are tracked per thread and pinned where the placement allows. The
// texture replacements stop with the device and follow the options and the game. GSopen installs
// these links when no other layer has installed its own; a later layer that adds the game's
// identity or a full-screen UI derives from them.
class GSEntryLinks : public GSRendererLinks
{
public:
  bool InitializeUi() override;
  void TeardownUi(bool clear_state) override;
  void SyncUiWindowSize() override;
  void ReloadUiFonts() override;
  void RequestUiScaleUpdate() override;
  void BeginUiFrame() override;
  void SkipUiFrame() override;
  void DrawOnScreenDisplay() override;
  void RenderFullscreenUI() override;

  uint8_t InternalFrameRateSource() override;
  void UpdatePerformanceStats(bool registers_written, bool framebuffer_blitted, bool skipped_present) override;
  void AccumulateGPUTime(float milliseconds, uint64_t vertex_invocations, uint64_t fragment_invocations) override;
  std::vector<uint32_t> SoftwareRendererProcessors() override;
  void ResetGSWorkerThreads(uint32_t count) override;
  void SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle) override;

  void StopTextureReplacements() override;
  void ApplyTextureReplacementOptions(const VemuxConfig::GraphicsOptions& old_options) override;
  void ReloadTextureReplacementsForGame() override;
};

// The graphics hotkeys' links into the open GS: the renderer's screenshots and video capture, its
// caches and output resolution, the texture cache's memory and the replacement folder. With no GS
// open they answer as the defaults do. A later layer that knows the guest's video timing derives
// from them.
class GSEntryHotkeyLinks : public GSHotkeyLinks
{
public:
  bool HasRenderer() override;
  void RequestScreenshot(std::string_view path, int32_t gs_dump_frames) override;
  void CancelScreenshot() override;
  std::string MakeCaptureFileName() override;
  bool StartVideoCapture(std::string file_name) override;
  void PurgeRendererCaches(bool sources, bool targets, bool hash_cache) override;
  void RescanReplacementDirectory() override;
  bool OutputResolution(uint32_t* width, uint32_t* height) override;
  bool TextureCacheMemory(MemoryUsage* usage) override;
};

// Installs the entry layer's links and the graphics hotkeys' links, and routes the GS device
// layer's on-screen messages into the UI's queue, where no other links or message sink are
// installed. GS owner thread, while no GS is open.
void GSInstallEntryLinksUnlessInstalled();
// Restores the default links when those installed by the call above are still in place.
void GSUninstallEntryLinks();

// The same for the graphics hotkeys' links (GSHotkeys.h) alone; the two calls above make these.
void GSInstallEntryHotkeyLinksUnlessInstalled();
void GSUninstallEntryHotkeyLinks();
