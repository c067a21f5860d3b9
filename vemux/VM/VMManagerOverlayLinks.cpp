#include "vemux/VM/VMManagerOverlayLinks.h"

#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCompileActivity.h"
#include "vemux/ImGui/ImGuiOverlays.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

namespace {

// What the machine answers the overlays: the run state, statistics and speed, the GS lines and the
// internal resolution, the EE's video mode, input recording, patches and the texture counts.
class VMOverlayLinks final : public ImGuiOverlayLinks
{
public:
  bool IsVMLive() override { return VMManager::IsVMLive(); }
  bool AnyFullscreenWindowOpen() override
  {
    const auto any_window_open = VMManager::Internal::RegisteredFullscreenUIHooks().any_window_open;
    return any_window_open && any_window_open();
  }
  void ActivePatchCounts(uint32_t* database, uint32_t* game, uint32_t* cheats) override
  {
    *database = Patch::GetActiveGameDBPatchCount();
    *game = Patch::GetActiveGamePatchCount();
    *cheats = Patch::GetActiveCheatCount();
  }
  int32_t VMState() override { return static_cast<int32_t>(VMManager::CurrentVMState()); }
  float TargetSpeed() override { return VMManager::CurrentTargetSpeed(); }
  bool IsSyncedToHostRefresh() override { return VMManager::IsSyncedToHostRefresh(); }

  void ReadPerformanceStats(OverlayPerformanceStats* stats) override
  {
    using namespace PerformanceStats;
    stats->frame_rate_source = static_cast<int32_t>(InternalFrameRateSource());
    stats->internal_frame_rate = InternalFrameRate();
    stats->vsyncs_per_second = VsyncsPerSecond();
    stats->speed_percent = SpeedPercent();
    stats->minimum_frame_time = MinimumFrameTimeMs();
    stats->average_frame_time = AverageFrameTimeMs();
    stats->maximum_frame_time = MaximumFrameTimeMs();
    stats->ee_load = EEThreadLoadPercent();
    stats->ee_ms = EEThreadMsPerFrame();
    stats->gs_load = GSThreadLoadPercent();
    stats->gs_ms = GSThreadMsPerFrame();
    stats->vu_load = VUThreadLoadPercent();
    stats->vu_ms = VUThreadMsPerFrame();
    stats->capture_load = CaptureThreadLoadPercent();
    stats->capture_ms = CaptureThreadMsPerFrame();
    stats->gs_worker_count = GSWorkerCount();
    stats->gpu_load = GPULoadPercent();
    stats->gpu_ms = GPUMsPerFrame();
    stats->vertex_shader_invocations = AverageVertexShaderInvocations();
    stats->pixel_shader_invocations = AveragePixelShaderInvocations();
  }

  void GSWorkerUsage(uint32_t index, double* load, double* ms_per_frame) override
  {
    if (index >= PerformanceStats::GSWorkerCount())
      return ImGuiOverlayLinks::GSWorkerUsage(index, load, ms_per_frame);
    *load = PerformanceStats::GSWorkerLoadPercent(index);
    *ms_per_frame = PerformanceStats::GSWorkerMsPerFrame(index);
  }

  const float* FrameTimeHistory(uint32_t* position) override
  {
    *position = PerformanceStats::FrameTimeHistoryPosition();
    return PerformanceStats::FrameTimeHistory();
  }

  void FormatGSStats(SmallStringBase& text) override { GSFormatStatsText(text); }
  void FormatGSMemoryStats(SmallStringBase& text) override { GSFormatMemoryStatsText(text); }
  // Drawn on the GS thread, which owns the renderer the resolution is read from.
  void InternalResolution(uint32_t* width, uint32_t* height) override
  {
    int32_t w = 0, h = 0;
    GSInternalResolution(&w, &h);
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
  }
  const char* VideoModeName() override { return gsVideoModeName(); }
  const char* InterlaceModeName() override { return gsScanModeName(); }
  bool IsCaptureActive() override { return GSCapture::IsCaptureActive(); }
  std::string CaptureElapsedText() override { return GSCapture::ElapsedTimeText(); }

  void ShaderCompileActivity(uint32_t* count, uint64_t* total_ns, uint64_t* last_ticks) override
  {
    *count = g_shader_compile_count.load(std::memory_order_acquire);
    *total_ns = g_shader_compile_time_ns.load(std::memory_order_acquire);
    *last_ticks = g_last_shader_compile_ticks.load(std::memory_order_acquire);
  }

  uint32_t ReplacedTextureCount() override { return static_cast<uint32_t>(GSTextureReplacements::ReplacementCount()); }
  uint32_t DumpedTextureCount() override { return static_cast<uint32_t>(GSTextureReplacements::DumpedCount()); }
  // Read on the GS thread, where the overlay texts are written.
  bool InputRecordingStatus(bool* recording, std::string texts[3]) override
  {
    if (!g_input_recording_state.RecordingActive())
      return false;
    const InputRecordingOverlayText& text = g_input_recording_overlay_text;
    *recording = text.record_mode;
    texts[0] = text.recording.as_view();
    texts[1] = text.frame.as_view();
    texts[2] = text.undo.as_view();
    return true;
  }
};

VMOverlayLinks s_links;

} // namespace

void VMManager::Internal::InstallOverlayLinks()
{
  ImGuiOverlays::SetLinks(&s_links);
}
