#include "vemux/ImGui/FullscreenUISettingsMessages.h"

#include <fmt/format.h>

#include <utility>

namespace {

constexpr float kToastSeconds = 10.0f;
constexpr const char* kIconCheck = "\xEF\x80\x8C"; // U+F00C
constexpr const char* kIconCross = "\xEF\x80\x8D"; // U+F00D

} // namespace

void FullscreenUI::ShowSettingsToast(const char* icon, std::string message)
{
  ImGuiFullscreen::PostToast(icon, std::move(message), kToastSeconds);
}

void FullscreenUI::ShowSettingsYesNo(std::string title, std::string message, ImGuiFullscreen::YesNoCallback callback)
{
  ImGuiFullscreen::ShowYesNoPopup(std::move(title), std::move(message), std::move(callback),
                                  fmt::format("{} Yes", kIconCheck), fmt::format("{} No", kIconCross), true);
}
