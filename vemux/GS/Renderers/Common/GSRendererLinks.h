#pragma once

#include "vemux/Config/Config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Threading {
class OSThreadHandle;
}

// What the renderer's end of field and the GS entry layer reach in layers built after the GS
// device layer: the ImGui layer (its set-up, fonts, frames and on-screen display), the
// full-screen UI, the virtual machine manager (performance statistics and the running game) and
// the texture replacements. Those layers install one implementation with GSSetRendererLinks;
// until then these defaults stand: no UI is drawn, no statistics are kept, no game is known and
// no replacement is loaded.
class GSRendererLinks
{
public:
  virtual ~GSRendererLinks();

  // ImGui layer. InitializeUi answers true: there is nothing to set up.
  virtual bool InitializeUi();
  virtual void TeardownUi(bool clear_state);
  virtual void SyncUiWindowSize();
  virtual void ReloadUiFonts();
  // The global UI scale is recomputed at the next frame.
  virtual void RequestUiScaleUpdate();
  virtual void BeginUiFrame();
  // Ends the UI frame without drawing it and begins the next.
  virtual void SkipUiFrame();
  virtual void DrawOnScreenDisplay();

  // Full-screen UI.
  virtual void RenderFullscreenUI();

  // Virtual machine manager: 0 no internal frame rate source, 1 privileged-register writes,
  // 2 frame-buffer blits.
  virtual uint8_t InternalFrameRateSource();
  virtual void UpdatePerformanceStats(bool registers_written, bool framebuffer_blitted, bool skipped_present);
  virtual void AccumulateGPUTime(float milliseconds, uint64_t vertex_invocations, uint64_t fragment_invocations);
  virtual std::string CurrentTitle(bool prefer_english);
  virtual std::string CurrentDiscSerial();
  virtual uint32_t CurrentDiscCRC();
  // The host processors the software renderer's workers may be pinned to, one per worker in
  // worker order; none by default.
  virtual std::vector<uint32_t> SoftwareRendererProcessors();
  // The software renderer's workers in the per-thread statistics: `count` empty records before
  // they start (0 when they end), then each worker registers itself by its index from its own
  // thread.
  virtual void ResetGSWorkerThreads(uint32_t count);
  virtual void SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle);

  // Texture replacements.
  virtual void StopTextureReplacements();
  virtual void ApplyTextureReplacementOptions(const VemuxConfig::GraphicsOptions& old_options);
  virtual void ReloadTextureReplacementsForGame();
};

// The installed links, or the defaults.
GSRendererLinks& GSLinks();
// Null restores the defaults. GS owner thread, while no GS is open.
void GSSetRendererLinks(GSRendererLinks* links);
// The links a layer installed; null while the defaults stand.
GSRendererLinks* GSInstalledRendererLinks();
