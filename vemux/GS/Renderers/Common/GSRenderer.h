#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSAlignedClass.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GSDevice;
class GSTexture;
struct GSScreenshotJob;

// The abstract renderer: the GS state machine that also turns the two display circuits into a
// presented picture once per field. Every renderer derives from it; exactly one exists while the
// GS is open (g_active_gs_renderer), drawing through the one device (g_active_gs_device). All of
// it runs on the thread that owns the GS; only the screenshot savers run on threads of their own.
class GSRenderer : public GSState, public GSAlignedClass<32>
{
public:
  GSRenderer();
  ~GSRenderer() override;

  // A hardware reset also drops the device's display textures.
  void ResetState(bool hardware_reset) override;

  // -- Virtual operations after those of GSState, in slot order. --

  // The texture holding a circuit's frame buffer (circuit 0 or 1, or -1 for a source both
  // circuits share), its scale relative to GS pixels and the GS line at which the circuit's
  // picture starts in it; null when there is none.
  virtual GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) = 0;
  // The texture the feedback write-back (EXTWRITE) reads; none in the base.
  virtual GSTexture* GetFeedbackDisplayTexture(float* scale);
  // Stops a running video capture.
  virtual void ShutdownRenderer();
  virtual void ApplyGameFixes();
  // The end-of-field sequence: dumps, duplicate skipping, composition, presentation, the
  // screenshot or GS-dump step and video-capture delivery. idle: nothing was drawn or
  // transferred since the last field.
  virtual void OnVSync(uint32_t field, bool registers_written, bool idle);
  virtual bool IsUpscaling();
  virtual float GetUpscaleFactor();
  virtual float GetSourceScale();
  // The target holding the frame buffer at (bp, psm, width); the base finds none.
  virtual void LookupDisplayTarget(uint32_t bp, uint32_t psm, uint32_t width, GSTexture** texture, float* scale,
                                   GSRect* rect);

  // -- Presentation. --

  // The pixel offset the half-pixel fix adds at the current upscale factor.
  float GetScaledPixelOffset();
  // The size of the last composed output (0 x 0 when it displayed nothing).
  GSSize GetLastInternalSize() const { return m_display_size; }
  // True when no draw and no transfer happened since the last field was composed.
  bool NothingChangedSinceVSync() const;
  // Begins a frame on the device. True when the caller may draw into the swap chain and must
  // finish with PresentTail; false when the device skipped the frame or was lost (and
  // recovered in place, when it could be).
  bool BeginPresentFrame(bool frame_skip);
  // The UI over the frame, the present, and the start of the next UI frame.
  void PresentTail();
  // Presents the device's current output again, then the UI.
  void RepresentLastFrame();
  // Builds the field's output picture from the display circuits; false when there is none.
  bool ComposeDisplay(uint32_t field);

  // -- Snapshots, screenshots and video capture. --

  // The current output rendered into CPU pixels (RGBA8, rows of out_width pixels). A size of
  // 0 x 0 renders the output's own size (aspect corrected when asked); otherwise the picture is
  // fitted into width x height, and without crop_borders the buffer has the requested size with
  // the picture centred in it. False, with a 0 x 0 size and no pixels, on any failure.
  bool RenderSnapshotToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                              uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels);
  // Carried out at the next field; ignored while one is pending. A path ending in ".png" names
  // the file without its extension, any other asks for a name in the snapshots folder.
  void RequestScreenshot(std::string_view path, int32_t gs_dump_frames);
  void CancelScreenshot();
  bool HasPendingScreenshot() const { return !m_screenshot_path.empty(); }
  // Carries out a pending request at once from the current output, for one made while no field
  // comes (no game runs, or it is paused); a request for a GS dump waits for the fields.
  void TakeScreenshotWithoutField();
  static std::string MakeScreenshotBasePath();
  static std::string MakeVideoCaptureBasePath();
  // The running game's title and serial with the local time, unique per call within a second.
  static std::string MakeCaptureFileName();
  // Waits for every screenshot still being saved.
  static void JoinScreenshotThreads();

  // -- Video capture; the GS entry layer reaches it through these too. --

  // A size of 0 x 0 takes the display size or the configured one.
  bool StartVideoCapture(std::string file_name, GSSize size);
  static bool IsCaptureActive();
  static bool IsCapturingVideo();
  static void StopVideoCapture();
  // Drops the sound queued for the capture (after a state load).
  static void FlushCaptureAudio();
  // A running capture stopped so that it can go on in the next part's file at the same size.
  struct CaptureRestart
  {
    bool restart = false;
    std::string file_name;
    GSSize size{0, 0};
  };
  static CaptureRestart StopCaptureForRestart();
  void RestartCapture(const CaptureRestart& restart);

protected:
  // The steps of OnVSync.
  void WriteVSyncDumps();
  bool DecideDuplicateSkip(bool registers_written, uint32_t blits);
  void PresentField(bool ok, bool idle);
  void TakeScreenshot();
  // GS dumps started by a screenshot request: the start (state, preview picture and writer) and
  // one vsync packet per later field until the writer is done.
  bool HasActiveGSDump() const;
  void StartGSDump();
  void AdvanceGSDump(uint32_t field);
  void DeliverCaptureFrame();
  // The output texture, its crop rectangle in pixels and normalised, and where it goes in the
  // window.
  struct PresentPlacement
  {
    GSTexture* texture;
    GSRect crop;
    GSRectF crop_uv;
    GSRectF rect;
  };
  PresentPlacement PlaceOutput(GSTexture* output) const;
  void PresentToDisplay(const PresentPlacement& placement);
  // The GS dump player's overlay, while a dump plays.
  void PresentDumpReplayerOverlay();

  uint64_t m_creation_ticks;
  std::string m_screenshot_path;
  int32_t m_dump_frames = 0;
  uint32_t m_duplicate_skips = 0;
  uint64_t m_draw_count_at_output = 0;
  uint64_t m_transfer_count_at_output = 0;
  GSSize m_display_size{0, 0};

private:
  float SecondsSinceCreation() const;
  static void ScreenshotSaverThread(GSScreenshotJob* job);
};

// The one renderer while the GS is open; set and cleared by the GS entry layer.
extern GSRenderer* g_active_gs_renderer;

// How a lost device is re-created in place, keeping the renderer (the GS entry layer's reopen);
// true on success. The entry layer installs it.
using GSDeviceRecovery = bool (*)();
void GSSetDeviceRecovery(GSDeviceRecovery recovery);

// Forgets the snapshot read-back texture when it belongs to the device about to be destroyed.
void GSReleaseSnapshotDownloadTexture(const GSDevice* device);
