// The renderer's side of video capture and of GS dumps: the capture's start, per-field delivery
// and restarts, the GS dump a screenshot request starts, and its fields.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <vector>

namespace {

std::string_view TranslateView(const char* text)
{
  return Host::LookupTranslationAsView("GS", text);
}

} // namespace

bool GSRenderer::IsCaptureActive()
{
  return GSCapture::IsCaptureActive();
}

bool GSRenderer::IsCapturingVideo()
{
  return GSCapture::IsCapturingVideo();
}

void GSRenderer::StopVideoCapture()
{
  GSCapture::StopCapture();
}

void GSRenderer::FlushCaptureAudio()
{
  GSCapture::FlushAudio();
}

GSRenderer::CaptureRestart GSRenderer::StopCaptureForRestart()
{
  CaptureRestart restart;
  if (!GSCapture::IsCaptureActive())
    return restart;
  restart.restart = true;
  restart.file_name = GSCapture::NextPartFileName();
  const GSCapture::Size size = GSCapture::GetCaptureSize();
  restart.size = {static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
  Logger::FormatAndWrite(3, 16, "Restarting video capture to {}.", restart.file_name);
  GSCapture::StopCapture();
  return restart;
}

void GSRenderer::RestartCapture(const CaptureRestart& restart)
{
  if (restart.restart)
    StartVideoCapture(restart.file_name, restart.size);
}

bool GSRenderer::StartVideoCapture(std::string file_name, GSSize size)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (size.width <= 0 || size.height <= 0)
    size = o.VideoCaptureAutoResolution ? m_display_size : GSSize{o.VideoCaptureWidth, o.VideoCaptureHeight};
  float aspect;
  switch (o.AspectRatio)
  {
    case AspectRatioType::R4_3: aspect = 4.0f / 3.0f; break;
    case AspectRatioType::R16_9: aspect = 16.0f / 9.0f; break;
    case AspectRatioType::R10_7: aspect = 10.0f / 7.0f; break;
    default:
      if (g_emulator_config.CurrentCustomAspectRatio > 0.0f)
        aspect = g_emulator_config.CurrentCustomAspectRatio;
      else
        aspect = DetectVideoMode() == GSDisplayMode::P480 ? 1.5f : 4.0f / 3.0f;
      break;
  }
  const GSCapture::Size capture_size{static_cast<uint32_t>(std::max(size.width, 0)),
                                     static_cast<uint32_t>(std::max(size.height, 0))};
  return GSCapture::StartCapture(FieldRateHz(), capture_size, aspect, std::move(file_name));
}

void GSRenderer::DeliverCaptureFrame()
{
  GSDevice* device = g_active_gs_device;
  const GSCapture::Size size = GSCapture::GetCaptureSize();
  const int32_t w = static_cast<int32_t>(size.width), h = static_cast<int32_t>(size.height);
  GSTexture* output = device->GetCurrentOutput();
  if (output && output->GetWidth() == w && output->GetHeight() == h)
  {
    GSCapture::DeliverVideoFrame(output);
    return;
  }
  // Without an output the field is captured black.
  GSTexture* frame = device->GetRenderTarget(w, h, GSTextureFormat::Color, !output, true);
  if (!frame)
    return;
  if (output)
  {
    device->StretchRectWholeSource(output, frame, GSRectF{0.0f, 0.0f, float(w), float(h)},
                                   GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA), true);
  }
  GSCapture::DeliverVideoFrame(frame);
  device->ReturnToPool(frame);
}

bool GSRenderer::HasActiveGSDump() const
{
  return dump != nullptr;
}

void GSRenderer::StartGSDump()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (o.UserHacks_ReadTCOnClose)
    ReadbackRendererCache();

  GSFreezeData state{0, nullptr};
  SerializeState(state, true);
  std::vector<uint8_t> block(static_cast<size_t>(state.size));
  state.data = block.data();
  SerializeState(state, false);

  uint32_t width = 0, height = 0;
  std::vector<uint32_t> preview;
  const bool have_preview = RenderSnapshotToMemory(640, 480, true, false, &width, &height, &preview);
  GSRendererLinks& links = GSLinks();
  const std::string serial = links.CurrentDiscSerial();
  const uint32_t crc = links.CurrentDiscCRC();
  const uint32_t* pixels = have_preview ? preview.data() : nullptr;
  const char* compression;
  switch (o.GSDumpCompression)
  {
    case 0:
      dump = GSDumpBase::CreateUncompressed(m_screenshot_path, serial, crc, width, height, pixels, state, *regs);
      compression = "with no compression";
      break;
    case 1:
      dump = GSDumpBase::CreateXz(m_screenshot_path, serial, crc, width, height, pixels, state, *regs);
      compression = "with LZMA compression";
      break;
    default:
      dump = GSDumpBase::CreateZst(m_screenshot_path, serial, crc, width, height, pixels, state, *regs);
      compression = "with Zstandard compression";
      break;
  }
  if (!dump)
    return;
  GSMessages::QueueIconOSDMessage(
    "GSDump", "",
    fmt::format(fmt::runtime(TranslateView("Saving {0} GS dump {1} to '{2}'")),
                TranslateView(m_dump_frames == 1 ? "single frame" : "multi-frame"), TranslateView(compression),
                Path::FileNamePart(dump->GetFileName())),
    5.0f);
}

void GSRenderer::AdvanceGSDump(uint32_t field)
{
  if (!dump)
    return;
  if (!dump->AddVsyncPacket(static_cast<uint8_t>(field), m_dump_frames == 0, regs))
  {
    if (m_dump_frames != 0)
      m_dump_frames--;
    return;
  }
  // A dump whose file could not be opened or fully written is not announced as saved.
  const bool saved = dump->Close();
  const std::string_view file = Path::FileNamePart(dump->GetFileName());
  GSMessages::QueueIconOSDMessage(
    "GSDump", "",
    fmt::format(fmt::runtime(TranslateView(saved ? "Saved GS dump to '{}'." : "Failed to save GS dump to '{}'.")), file),
    saved ? 5.0f : 15.0f);
  dump.reset();
}

void GSRenderer::PresentDumpReplayerOverlay()
{
  if (GSDumpReplayer::IsDumpLoaded())
    GSDumpReplayer::RenderOverlay();
}
