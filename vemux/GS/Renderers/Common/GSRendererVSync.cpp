// The end-of-field sequence.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSPrivilegedRegsDump.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"

namespace {

constexpr char kCasWarningIcon[] = "\xef\x81\xb1"; // U+F071

// The "CASUnsupported" message is shown once per process.
bool s_cas_message_shown = false;

long long DrawNumber()
{
  return static_cast<long long>(g_gs_draw_number);
}

long long FrameNumber()
{
  return static_cast<long long>(g_gs_perf_counters.total_frames);
}

} // namespace

void GSRenderer::WriteVSyncDumps()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (o.SaveInfo)
  {
    WritePrivilegedRegsDump(*regs, MakeDumpPath("%05lld_f%05lld_vsync_gs_reg.txt", DrawNumber(), FrameNumber()).c_str());
    WriteDrawDumpText(false, false, true);
  }
  if (o.SaveTransferImages)
    DumpTransferImages();
  if (o.SaveFrameStats)
  {
    // perf[0] holds the counters as they were when the last frame statistics were written.
    const GSPerfCounters diff = g_gs_perf_counters.Difference(perf[0]);
    GSPerfCounters::WriteToFile(diff.counters,
                                MakeDumpPath("%05lld_f%05lld_frame_stats.txt", DrawNumber(), FrameNumber()).c_str(),
                                GSRendererIsHardware());
    perf[0] = g_gs_perf_counters;
  }
}

bool GSRenderer::DecideDuplicateSkip(bool registers_written, uint32_t blits)
{
  if (!g_gs_active_options.SkipDuplicateFrames || IsCapturingVideo())
    return false;
  bool duplicate = false;
  switch (GSLinks().InternalFrameRateSource())
  {
    case 1: duplicate = !registers_written; break;
    case 2: duplicate = blits == 0; break;
    default: break;
  }
  // At most three fields in a row are skipped; the fourth is presented.
  if (duplicate && m_duplicate_skips <= 2)
  {
    m_duplicate_skips++;
    return true;
  }
  m_duplicate_skips = 0;
  return false;
}

void GSRenderer::PresentField(bool ok, bool idle)
{
  GSDevice* device = g_active_gs_device;
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (!idle)
    device->AgeTexturePools();
  g_gs_perf_counters.CountFrame(idle);
  if ((g_gs_perf_counters.total_frames & 0x1F) == 0)
    g_gs_perf_counters.ComputeAverages();

  GSTexture* output = device->GetCurrentOutput();
  PresentPlacement placement{};
  const bool picture = output && ok;
  if (picture)
  {
    placement = PlaceOutput(output);
    if (o.CASMode != 0)
    {
      if (device->Features().cas_sharpening)
      {
        const WindowInfo& window = device->GetWindowInfo();
        const bool larger_than_window = output->GetWidth() > static_cast<int32_t>(window.surface_width) &&
                                        output->GetHeight() > static_cast<int32_t>(window.surface_height);
        device->SharpenOutputCAS(placement.texture, placement.crop, placement.crop_uv, placement.rect,
                                 o.CASMode == 1 || larger_than_window);
      }
      else if (!s_cas_message_shown)
      {
        s_cas_message_shown = true;
        GSMessages::QueueIconOSDMessage(
          "CASUnsupported", kCasWarningIcon,
          Host::LookupTranslationAsView(
            "GS", "CAS is not available, your graphics driver does not support the required functionality."),
          10.0f);
      }
    }
  }

  if (BeginPresentFrame(false))
  {
    if (picture)
      PresentToDisplay(placement);
    PresentTail();
    const float gpu_time = device->TakeAccumulatedGPUTime();
    const GSDevice::ShaderStats stats = device->TakeShaderStats();
    GSLinks().AccumulateGPUTime(gpu_time, stats.vertex, stats.fragment);
  }
}

void GSRenderer::OnVSync(uint32_t field, bool registers_written, bool idle)
{
  if (DumpSelected())
    WriteVSyncDumps();

  const uint32_t blits = g_gs_perf_counters.display_draws;
  g_gs_perf_counters.display_draws = 0;
  const bool skip = DecideDuplicateSkip(registers_written, blits);

  const bool ok = ComposeDisplay(field);
  m_draw_count_at_output = g_gs_draw_number;
  m_transfer_count_at_output = g_gs_transfer_number;

  if (skip || g_active_gs_device->ShouldSkipPresent())
  {
    if (BeginPresentFrame(true))
      PresentTail();
    GSLinks().UpdatePerformanceStats(registers_written, blits > 0, skip);
  }
  else
  {
    PresentField(ok, idle);
    GSLinks().UpdatePerformanceStats(registers_written, blits > 0, false);
  }

  // A pending screenshot takes the field; an active GS dump waits for the next.
  if (!m_screenshot_path.empty())
    TakeScreenshot();
  else
    AdvanceGSDump(field);

  if (IsCapturingVideo())
    DeliverCaptureFrame();

  // The draw counter may have moved with the composition.
  if (DumpSelected() && g_gs_active_options.SaveTransferImages)
    DumpTransferImages();
}
