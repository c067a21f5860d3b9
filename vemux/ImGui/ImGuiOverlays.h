// The overlays drawn over the presented picture while a machine is live: status indicators, the
// performance lines with the frame-time graph, the settings summary, the shader-compile indicator
// and the input display. They run on the presenting thread inside an ImGui frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SmallStringBase;
enum class OsdOverlayPos : uint8_t;

namespace ImGuiOverlays {

// Draws every overlay into the current ImGui frame.
void RenderOverlays();

// The top-left corner of a w x h block at the anchor, m from the window's edges; (0, 0) for
// none or an unknown anchor.
void AnchorPosition(OsdOverlayPos anchor, float margin, float width, float height, float window_width,
                    float window_height, float* x, float* y);
// The column rule alone, with the margin's absolute value.
float AnchorX(OsdOverlayPos anchor, float margin, float width, float window_width);

// Five significant digits, with B, M or K for thousands and up.
std::string FormatShortCount(double value);

} // namespace ImGuiOverlays

// The values the performance lines show, as the performance statistics publish them.
struct OverlayPerformanceStats
{
  int32_t frame_rate_source = 0; // 0 none, 1 register writes, 2 frame-buffer blits
  float internal_frame_rate = 0.0f;
  float vsyncs_per_second = 0.0f;
  float speed_percent = 0.0f;
  float minimum_frame_time = 0.0f;
  float average_frame_time = 0.0f;
  float maximum_frame_time = 0.0f;
  double ee_load = 0.0;
  double ee_ms = 0.0;
  float gs_load = 0.0f;
  float gs_ms = 0.0f;
  float vu_load = 0.0f;
  float vu_ms = 0.0f;
  float capture_load = 0.0f;
  float capture_ms = 0.0f;
  uint32_t gs_worker_count = 0;
  float gpu_load = 0.0f;
  float gpu_ms = 0.0f;
  double vertex_shader_invocations = 0.0;
  double pixel_shader_invocations = 0.0;
};

// One bindable input of a connected controller and its value: buttons 0 to 255, axes -1 to 1
// (pads) or 0 to 1 (USB devices, buttons too).
struct OverlayInputBinding
{
  const char* name = nullptr;
  const char* icon = nullptr; // null when the binding has none
  uint8_t type = 0;           // 1 button, 2 and 3 axes
  float value = 0.0f;
};

// A connected pad (port 0 to 7) or USB device (port 0 or 1) with its bindings.
struct OverlayController
{
  bool usb = false;
  uint32_t port = 0;
  const char* icon = nullptr; // the controller type's icon, or the USB device's label; may be null
  std::vector<OverlayInputBinding> bindings;
};

// What the overlays read outside the ImGui layer: the machine's state, its statistics and speed,
// the GS and its device, the full-screen interface, texture replacements, input recording,
// patches and the controllers. The virtual machine manager installs the real one; the default
// answers that no machine exists, so nothing is drawn.
class ImGuiOverlayLinks
{
public:
  virtual ~ImGuiOverlayLinks();

  virtual bool IsVMLive();
  // 0 none, 1 starting, 2 running, 3 paused, 4 resetting, 5 stopping.
  virtual int32_t VMState();
  virtual bool AnyFullscreenWindowOpen();
  virtual float TargetSpeed();
  virtual bool IsSyncedToHostRefresh();
  virtual void ReadPerformanceStats(OverlayPerformanceStats* stats);
  virtual void GSWorkerUsage(uint32_t index, double* load, double* ms_per_frame);
  // 150 frame times (ms) and the index of the oldest.
  virtual const float* FrameTimeHistory(uint32_t* position);

  virtual void FormatGSStats(SmallStringBase& text);
  virtual void FormatGSMemoryStats(SmallStringBase& text);
  virtual int32_t QueuedFrameCount();
  virtual void InternalResolution(uint32_t* width, uint32_t* height);
  virtual const char* VideoModeName();
  virtual const char* InterlaceModeName();
  // Direct3D 12 only: used and total slots of the shader-resource, render-target and depth heaps.
  virtual bool DescriptorHeapUsage(uint32_t used[3], uint32_t capacity[3]);
  virtual bool IsCaptureActive();
  virtual std::string CaptureElapsedText();
  // Compiles of the current burst, their total time and the counter tick the last one ended.
  virtual void ShaderCompileActivity(uint32_t* count, uint64_t* total_ns, uint64_t* last_ticks);

  virtual uint32_t ReplacedTextureCount();
  virtual uint32_t DumpedTextureCount();
  // False without an active input recording; else the mode and three texts.
  virtual bool InputRecordingStatus(bool* recording, std::string texts[3]);
  virtual void ActivePatchCounts(uint32_t* database, uint32_t* game, uint32_t* cheats);
  virtual std::vector<OverlayController> ConnectedControllers();
};

namespace ImGuiOverlays {
// Null restores the default links.
void SetLinks(ImGuiOverlayLinks* links);
ImGuiOverlayLinks& Links();
} // namespace ImGuiOverlays
