#include "vemux-gsrunner/BridgeOSDMessages.h"

#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <string>

namespace {

void PostToUILayer(std::string_view key, std::string_view text, float seconds)
{
  ImGuiManager::QueueKeyedOSDMessage(std::string(key), std::string(text), seconds);
}

} // namespace

void InstallBridgeOSDMessagePoster()
{
  GSDeviceVK::SetOSDMessagePoster(PostToUILayer);
}
