#include "vemux/GS/GSUiLinks.h"

#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <string>

namespace {

GSUiLinks s_ui_links;

// Messages without an icon are posted as keyed messages, so no blank glyph leads their text.
void PostToUi(std::string_view key, std::string_view icon, std::string_view message, float seconds)
{
  if (icon.empty())
    ImGuiManager::QueueKeyedOSDMessage(std::string(key), std::string(message), seconds);
  else
    ImGuiManager::QueueIconOSDMessage(std::string(key), std::string(icon).c_str(), message, seconds);
}

} // namespace

bool GSUiLinks::InitializeUi()
{
  return ImGuiManager::Initialize();
}

void GSUiLinks::TeardownUi(bool clear_state)
{
  ImGuiManager::Teardown(clear_state);
}

void GSUiLinks::SyncUiWindowSize()
{
  ImGuiManager::SyncWindowSize();
}

void GSUiLinks::ReloadUiFonts()
{
  ImGuiManager::ReloadFonts();
}

void GSUiLinks::RequestUiScaleUpdate()
{
  ImGuiManager::RequestScaleUpdate();
}

void GSUiLinks::BeginUiFrame()
{
  ImGuiManager::BeginUiFrame();
}

void GSUiLinks::SkipUiFrame()
{
  ImGuiManager::SkipFrame();
}

void GSUiLinks::DrawOnScreenDisplay()
{
  ImGuiManager::DrawOnScreenDisplay();
}

void GSInstallUiLinksUnlessInstalled()
{
  if (!GSInstalledRendererLinks())
    GSSetRendererLinks(&s_ui_links);
  if (!GSMessages::HasSink())
    GSMessages::SetSink(PostToUi);
}

void GSUninstallUiLinks()
{
  if (GSInstalledRendererLinks() == &s_ui_links)
    GSSetRendererLinks(nullptr);
}
