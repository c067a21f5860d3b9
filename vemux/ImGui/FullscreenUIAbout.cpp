#include "vemux/ImGui/FullscreenUIAbout.h"

#include "common/SmallString.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

using FullscreenUI::Internal::State;
using ImGuiFullscreen::Scaled;

namespace {

constexpr const char* kClipboardGlyph = "\xEF\x8C\xA8"; // U+F328
using FullscreenUI::kToastSeconds;

struct AboutLink
{
  const char* glyph;
  const char* text;
  const char* url;
};

constexpr AboutLink kLinks[] = {
  {"\xEF\x82\xAC", "Website", "https://vemux.example.invalid/"},                                // U+F0AC
  {"\xEF\x9D\x96", "Support Forums", "https://vemux.example.invalid/forums/"},                  // U+F756
  {"\xEF\x86\x88", "GitHub Repository", "https://github.com/vemux/vemux"},                      // U+F188
  {"\xEF\x87\xAA", "License", "https://github.com/vemux/vemux/blob/master/LICENSE"},            // U+F1EA
};

using FullscreenUI::Internal::Tr;

// Built on the window's first frame and kept for the life of the program.
const std::string& VersionLine()
{
  static const std::string line = fmt::format(fmt::runtime(Tr("Version: {}")), kBuildVersion);
  return line;
}

void DrawBanner()
{
  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const float height = Scaled(76.0f);
  const ImVec2 area_max(area_min.x + ImGui::GetContentRegionAvail().x, area_min.y + height);
  const ImRect fitted = ImGuiFullscreen::FitImageInRect(area_min, area_max, Scaled(500.0f, 76.0f), false);
  const ImGuiFullscreen::TextureHandle& banner = State().app_banner;
  if (banner)
    ImGui::GetWindowDrawList()->AddImage(ImGuiFullscreen::TextureRef(banner), fitted.Min, fitted.Max);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + height + Scaled(2.0f));
}

void DrawVersionLine()
{
  const std::string& line = VersionLine();
  const float width = ImGui::CalcTextSize(line.c_str()).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) * 0.5f);
  ImGui::TextUnformatted(line.c_str());
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Scaled(12.0f));
}

} // namespace

void FullscreenUI::OpenAboutWindow()
{
  State().about_window_open = true;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
}

void FullscreenUI::DrawAboutWindow()
{
  auto& state = State();
  const char* title = Tr("About VEMUX");
  ImGui::SetNextWindowSize(Scaled(1000.0f, 600.0f));
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::OpenPopup(title);

  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
  ImGui::PushFont(font.font, font.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(30.0f, 30.0f));

  if (ImGui::BeginPopupModal(title, &state.about_window_open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize))
  {
    DrawBanner();
    DrawVersionLine();

    ImGui::TextWrapped("%s",
                       Tr("VEMUX is a free and open-source PlayStation 2 (PS2) emulator. Its purpose is to emulate the "
                          "PS2's hardware, using a combination of MIPS CPU Interpreters, Recompilers and a Virtual "
                          "Machine which manages hardware states and PS2 system memory. This allows you to play PS2 "
                          "games on your PC, with many additional features and benefits."));
    ImGui::NewLine();
    ImGui::TextWrapped("%s", Tr(""));

    ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::ApplyPendingFocusReset();
    for (const AboutLink& link : kLinks)
    {
      if (ImGuiFullscreen::HighlightableButton(fmt::format("{} {}", link.glyph, Tr(link.text)).c_str(), false))
        ExitFullscreenAndOpenURL(link.url);
    }
    const bool close =
      ImGuiFullscreen::HighlightableButton(fmt::format("{} {}", kIconClose, Tr("Close")).c_str(), false);
    if (close || ImGuiFullscreen::CancelRequested())
    {
      ImGui::CloseCurrentPopup();
      state.about_window_open = false;
      ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
    }
    else
    {
      SetListHintPrompts(true);
    }
    ImGuiFullscreen::EndButtonList();
    ImGui::EndPopup();
  }

  ImGui::PopStyleVar(2);
  ImGui::PopFont();
}

void FullscreenUI::ExitFullscreenAndOpenURL(std::string_view url)
{
  Host::RunOnCPUThread([url = std::string(url)] {
    if (Host::IsFullscreen())
      Host::SetFullscreen(false);
    Host::OpenURL(url);
  });
}

void FullscreenUI::CopyToClipboardWithToast(std::string message, std::string_view text)
{
  if (Host::CopyTextToClipboard(text))
    ImGuiFullscreen::PostToast(kClipboardGlyph, std::move(message), kToastSeconds);
  else
    ImGuiFullscreen::PostToast(kIconWarning, Tr("Failed to copy text to clipboard."), kToastSeconds);
}
