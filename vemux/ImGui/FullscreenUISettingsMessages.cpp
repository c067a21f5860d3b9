#include "vemux/ImGui/FullscreenUISettingsMessages.h"

#include "vemux/ImGui/FullscreenUIIcons.h"

#include <fmt/format.h>

#include <utility>

void FullscreenUI::ShowSettingsToast(const char* icon, std::string message)
{
  ImGuiFullscreen::PostToast(icon, std::move(message), kToastSeconds);
}

void FullscreenUI::ShowSettingsYesNo(std::string title, std::string message, ImGuiFullscreen::YesNoCallback callback)
{
  ImGuiFullscreen::ShowYesNoPopup(std::move(title), std::move(message), std::move(callback),
                                  fmt::format("{} Yes", kIconCheck), fmt::format("{} No", kIconCross), true);
}
