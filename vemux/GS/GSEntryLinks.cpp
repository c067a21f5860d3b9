#include "vemux/GS/GSEntryLinks.h"

#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "vemux/VM/VMManager.h"

#include "common/Threading.h"

#include <string>
#include <utility>

namespace {

GSEntryLinks s_entry_links;

// Messages without an icon are posted as keyed messages, so no blank glyph leads their text.
void PostToUi(std::string_view key, std::string_view icon, std::string_view message, float seconds)
{
  if (icon.empty())
    ImGuiManager::QueueKeyedOSDMessage(std::string(key), std::string(message), seconds);
  else
    ImGuiManager::QueueIconOSDMessage(std::string(key), std::string(icon).c_str(), message, seconds);
}

} // namespace

bool GSEntryLinks::InitializeUi()
{
  return ImGuiManager::Initialize();
}

void GSEntryLinks::TeardownUi(bool clear_state)
{
  ImGuiManager::Teardown(clear_state);
}

void GSEntryLinks::SyncUiWindowSize()
{
  ImGuiManager::SyncWindowSize();
}

void GSEntryLinks::ReloadUiFonts()
{
  ImGuiManager::ReloadFonts();
}

void GSEntryLinks::RequestUiScaleUpdate()
{
  ImGuiManager::RequestScaleUpdate();
}

void GSEntryLinks::BeginUiFrame()
{
  ImGuiManager::BeginUiFrame();
}

void GSEntryLinks::SkipUiFrame()
{
  ImGuiManager::SkipFrame();
}

void GSEntryLinks::DrawOnScreenDisplay()
{
  ImGuiManager::DrawOnScreenDisplay();
}

void GSEntryLinks::RenderFullscreenUI()
{
  ImGuiManager::RenderFullscreenUI();
}

uint8_t GSEntryLinks::InternalFrameRateSource()
{
  return static_cast<uint8_t>(PerformanceStats::InternalFrameRateSource());
}

void GSEntryLinks::UpdatePerformanceStats(bool registers_written, bool framebuffer_blitted, bool skipped_present)
{
  PerformanceStats::Update(registers_written, framebuffer_blitted, skipped_present);
}

void GSEntryLinks::AccumulateGPUTime(float milliseconds, uint64_t vertex_invocations, uint64_t fragment_invocations)
{
  PerformanceStats::AccumulateGPUTime(milliseconds, vertex_invocations, fragment_invocations);
}

std::vector<uint32_t> GSEntryLinks::SoftwareRendererProcessors()
{
  return VMManager::Internal::SoftwareRendererProcessors();
}

void GSEntryLinks::ResetGSWorkerThreads(uint32_t count)
{
  PerformanceStats::ResetGSWorkerThreads(count);
}

void GSEntryLinks::SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle)
{
  PerformanceStats::SetGSWorkerThread(index, std::move(handle));
}

void GSEntryLinks::StopTextureReplacements()
{
  GSTextureReplacements::StopAll();
}

void GSEntryLinks::ApplyTextureReplacementOptions(const VemuxConfig::GraphicsOptions& old_options)
{
  GSTextureReplacements::ApplyOptionChanges(old_options);
}

void GSEntryLinks::ReloadTextureReplacementsForGame()
{
  GSTextureReplacements::ReloadForGame();
}

void GSInstallEntryLinksUnlessInstalled()
{
  if (!GSInstalledRendererLinks())
    GSSetRendererLinks(&s_entry_links);
  if (!GSMessages::HasSink())
    GSMessages::SetSink(PostToUi);
  GSInstallEntryHotkeyLinksUnlessInstalled();
}

void GSUninstallEntryLinks()
{
  if (GSInstalledRendererLinks() == &s_entry_links)
    GSSetRendererLinks(nullptr);
  GSUninstallEntryHotkeyLinks();
}
