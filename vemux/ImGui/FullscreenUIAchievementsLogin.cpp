// The achievements log-in window: a modal pop-up with the user name and password fields. The
// log-in runs on the CPU thread; its result comes back to this thread. The password lives only in
// the field's buffer, wiped after a successful log-in and whenever the window closes.
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"

#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string.h>

namespace {

using FullscreenUI::Internal::AchievementsLogin;
using FullscreenUI::Internal::State;
using ImGuiFullscreen::Scaled;

constexpr const char* kPopupName = "RetroAchievements";
constexpr const char* kIconName = "fullscreenui/icons/ra-icon.svg";

constexpr ImVec4 kBlue[] = {{0.2f, 0.5f, 0.9f, 1.0f}, {0.3f, 0.6f, 1.0f, 1.0f}, {0.1f, 0.4f, 0.8f, 1.0f}};
constexpr ImVec4 kGrey[] = {{0.3f, 0.3f, 0.3f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}};
constexpr ImVec4 kCancel[] = {{0.4f, 0.4f, 0.4f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}};

using FullscreenUI::Internal::Tr;

template <size_t N>
void Wipe(std::array<char, N>& buffer)
{
  explicit_bzero(buffer.data(), buffer.size());
}

void CloseLoginWindow()
{
  auto& login = AchievementsLogin();
  ImGui::CloseCurrentPopup();
  State().achievements_login_open = false;
  login.in_progress = false;
  login.succeeded = false;
  Wipe(login.username);
  Wipe(login.password);
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
}

void CentredText(const char* text, const ImVec4& colour, float width)
{
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - ImGui::CalcTextSize(text).x) * 0.5f));
  ImGui::TextColored(colour, "%s", text);
}

void DrawLoginHeading(float width)
{
  const float height = Scaled(24.0f);
  const ImVec2 icon_size(height * 1.8181819f, height);
  const ImGuiFullscreen::TextureHandle icon = ImGuiFullscreen::RequestSvgTextureAtSize(kIconName, icon_size, 1);
  const bool have_icon = icon && icon != ImGuiFullscreen::FallbackTexture();
  const char* title = Tr("RetroAchievements");
  ImGui::PushFont(ImGuiFullscreen::TitleFont.font, ImGuiFullscreen::TitleFont.size);
  const float title_width = ImGui::CalcTextSize(title).x;
  const float line_width = have_icon ? icon_size.x + Scaled(10.0f) + title_width : title_width;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - line_width) * 0.5f));
  if (have_icon)
  {
    ImGui::Image(ImGuiFullscreen::TextureRef(icon), icon_size);
    ImGui::SameLine();
  }
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Scaled(1.0f));
  ImGui::TextUnformatted(title);
  ImGui::PopFont();
}

void DrawFields(float width, bool locked)
{
  auto& login = AchievementsLogin();
  ImGuiFullscreen::PushTextFieldStyle(6.0f);
  ImGui::BeginDisabled(locked);
  ImGui::SetNextItemWidth(width);
  ImGui::InputTextWithHint("##username", Tr("Username"), login.username.data(), login.username.size());
  ImGui::SetNextItemWidth(width);
  ImGui::InputTextWithHint("##password", Tr("Password"), login.password.data(), login.password.size(),
                           ImGuiInputTextFlags_Password);
  ImGui::EndDisabled();
  ImGuiFullscreen::PopTextFieldStyle();
}

bool ColouredButton(const char* label, const ImVec4 (&colours)[3], const ImVec2& size, bool enabled = true)
{
  ImGui::PushStyleColor(ImGuiCol_Button, colours[0]);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colours[1]);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colours[2]);
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::Button(label, size);
  ImGui::EndDisabled();
  ImGui::PopStyleColor(3);
  return pressed;
}

void DrawButtons(float width)
{
  auto& login = AchievementsLogin();
  const ImVec2 size((width - Scaled(12.0f)) * 0.5f, std::max(28.0f, Scaled(36.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Scaled(6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Scaled(12.0f), ImGui::GetStyle().ItemSpacing.y));
  if (!login.succeeded)
  {
    const bool ready = !login.in_progress && login.username[0] != '\0' && login.password[0] != '\0';
    if (ColouredButton(Tr("Login"), ready ? kBlue : kGrey, size) && ready)
    {
      login.in_progress = true;
      login.succeeded = false;
      FullscreenUI::PostLoginRequest(login.username.data(), login.password.data());
    }
    ImGui::SameLine();
    const bool cancel = ColouredButton(Tr("Cancel"), kCancel, size) || ImGuiFullscreen::CancelRequested();
    if (cancel && !login.in_progress)
    {
      CloseLoginWindow();
    }
  }
  else
  {
    const bool dismiss = ColouredButton(Tr("Dismiss"), kBlue, size) || ImGuiFullscreen::CancelRequested();
    ImGui::SameLine();
    ColouredButton(Tr("Login"), kGrey, size, false);
    if (dismiss && !login.in_progress)
    {
      CloseLoginWindow();
      FullscreenUI::OpenEnableTrackingPrompt();
    }
  }
  ImGui::PopStyleVar(2);
}

} // namespace

FullscreenUI::Internal::AchievementsLoginState& FullscreenUI::Internal::AchievementsLogin()
{
  static AchievementsLoginState state;
  return state;
}

void FullscreenUI::Internal::FinishLogin(bool succeeded, const std::string& error)
{
  auto& login = AchievementsLogin();
  login.in_progress = false;
  if (succeeded)
  {
    Wipe(login.password);
    login.succeeded = true;
    return;
  }
  ShowSettingsToast(
    kIconWarning,
    fmt::format(fmt::runtime(Tr("Login failed.\nError: {}\n\nPlease check your username and password, and try again.")),
                error));
}

void FullscreenUI::OpenAchievementsLoginWindow()
{
  Internal::AchievementsLogin().succeeded = false;
  Internal::State().achievements_login_open = true;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
}

void FullscreenUI::DrawAchievementsLoginWindow()
{
  auto& state = State();
  auto& login = AchievementsLogin();
  if (state.achievements_login_open && !ImGui::IsPopupOpen(kPopupName))
    ImGui::OpenPopup(kPopupName);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float min_width = Scaled(420.0f);
  const float width = display.x < min_width ? display.x : std::max(min_width, 300.0f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, display.y));
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(24.0f, 24.0f));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.13f, 0.13f, 0.13f, 0.95f));
  const bool open = ImGui::BeginPopupModal(
    kPopupName, &state.achievements_login_open,
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
      ImGuiWindowFlags_AlwaysAutoResize);
  if (open)
  {
    // The window below set its own prompts this frame; the log-in window's fields take the input now.
    FullscreenUI::SetTextEntryHintPrompts();
    ImGuiFullscreen::ApplyPendingFocusReset();
    const float content_width = ImGui::GetContentRegionAvail().x;
    DrawLoginHeading(content_width);
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.8f, 0.8f, 0.8f, 1.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content_width);
    ImGui::TextUnformatted(
      Tr("Please enter the user name and password of your account on retroachievements.org.\n\nYour password "
         "will not be saved in VEMUX, an access token will be generated and used instead."));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Spacing();
    ImGui::Spacing();
    DrawFields(content_width, login.in_progress || login.succeeded);
    ImGui::Spacing();
    ImGui::Spacing();
    if (login.in_progress)
    {
      CentredText(Tr("Logging in..."), ImVec4(0.7f, 0.7f, 0.7f, 1.0f), content_width);
      ImGui::Spacing();
    }
    else if (login.succeeded)
    {
      const auto username = Host::ReadBaseSmallStringSetting("Achievements", "Username", "");
      const std::string text = fmt::format(fmt::runtime(Tr("Successfully logged in as {}.")),
                                           username.empty() ? std::string_view("Unknown") : username.as_view());
      CentredText(text.c_str(), ImVec4(0.35f, 0.9f, 0.35f, 1.0f), content_width);
      ImGui::Spacing();
    }
    DrawButtons(content_width);
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}
