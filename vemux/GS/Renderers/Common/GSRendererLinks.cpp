#include "vemux/GS/Renderers/Common/GSRendererLinks.h"

#include "common/Threading.h"

namespace {

GSRendererLinks s_default_links;
GSRendererLinks* s_renderer_links = &s_default_links;

} // namespace

GSRendererLinks::~GSRendererLinks() = default;

bool GSRendererLinks::InitializeUi()
{
  return true;
}

void GSRendererLinks::TeardownUi(bool /*clear_state*/)
{
}

void GSRendererLinks::SyncUiWindowSize()
{
}

void GSRendererLinks::ReloadUiFonts()
{
}

void GSRendererLinks::RequestUiScaleUpdate()
{
}

void GSRendererLinks::BeginUiFrame()
{
}

void GSRendererLinks::SkipUiFrame()
{
}

void GSRendererLinks::DrawOnScreenDisplay()
{
}

void GSRendererLinks::RenderFullscreenUI()
{
}

uint8_t GSRendererLinks::InternalFrameRateSource()
{
  return 0;
}

void GSRendererLinks::UpdatePerformanceStats(bool /*registers_written*/, bool /*framebuffer_blitted*/,
                                             bool /*skipped_present*/)
{
}

void GSRendererLinks::AccumulateGPUTime(float /*milliseconds*/, uint64_t /*vertex_invocations*/,
                                        uint64_t /*fragment_invocations*/)
{
}

std::string GSRendererLinks::CurrentTitle(bool /*prefer_english*/)
{
  return {};
}

std::string GSRendererLinks::CurrentDiscSerial()
{
  return {};
}

uint32_t GSRendererLinks::CurrentDiscCRC()
{
  return 0;
}

std::vector<uint32_t> GSRendererLinks::SoftwareRendererProcessors()
{
  return {};
}

void GSRendererLinks::ResetGSWorkerThreads(uint32_t /*count*/)
{
}

void GSRendererLinks::SetGSWorkerThread(uint32_t /*index*/, Threading::OSThreadHandle /*handle*/)
{
}

void GSRendererLinks::StopTextureReplacements()
{
}

void GSRendererLinks::ApplyTextureReplacementOptions(const VemuxConfig::GraphicsOptions& /*old_options*/)
{
}

void GSRendererLinks::ReloadTextureReplacementsForGame()
{
}

GSRendererLinks& GSLinks()
{
  return *s_renderer_links;
}

void GSSetRendererLinks(GSRendererLinks* links)
{
  s_renderer_links = links ? links : &s_default_links;
}

GSRendererLinks* GSInstalledRendererLinks()
{
  return s_renderer_links == &s_default_links ? nullptr : s_renderer_links;
}
