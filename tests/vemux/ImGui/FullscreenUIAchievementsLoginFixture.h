// The achievements page with the interface's frame behind it (which draws the log-in window and
// the questions), over the local achievements service; the user's steps on the window and the
// questions, and what the window keeps.
#pragma once

#include "CpuThreadLoop.h"
#include "FullscreenUIAchievementsFixture.h"

#include "vemux/Config/HostSettings.h"
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <algorithm>
#include <array>
#include <string>

class AchievementsLoginTest : public AchievementsUITest
{
protected:
  static constexpr const char* kLoginWindow = "RetroAchievements";
  static constexpr const char* kWarning = "\xEF\x81\xB1";

  AchievementsLoginTest()
  {
    BaseSettings().SetStringValue("Achievements", "Host", m_server.Url().c_str());
    // The machine was paused before any menu opened: a reset leaves it so.
    FullscreenUI::Internal::State().was_paused_on_menu_open = true;
    screen = [] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 4000));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
      {
        auto lock = Host::AcquireSettingsLock();
        FullscreenUI::DrawAchievementsSettingsPage();
      }
      ImGui::End();
      FullscreenUI::Render();
    };
  }
  ~AchievementsLoginTest() override
  {
    ImGuiFullscreen::CloseMessageDialog();
    FullscreenUI::Internal::State().achievements_login_open = false;
    FullscreenUI::Internal::State().was_paused_on_menu_open = false;
    Login() = {};
  }

  static FullscreenUI::Internal::AchievementsLoginState& Login() { return FullscreenUI::Internal::AchievementsLogin(); }
  static bool Zeroed(const std::array<char, 256>& buffer)
  {
    return std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 0; });
  }

  void Press(const char* window, const std::string& label) { AcceptItem(screen, window, label.c_str()); }

  // Enter starts typing into the focused field and ends it again.
  void TypeInto(const char* field, const std::string& text)
  {
    FocusItem(screen, kLoginWindow, field);
    Key(kEnter, true);
    RunFrame(screen);
    Key(kEnter, false);
    RunFrame(screen);
    ImGuiManager::AddTextInput(text.c_str());
    RunFrame(screen);
    Key(kEnter, true);
    RunFrame(screen);
    Key(kEnter, false);
    RunFrame(screen);
  }

  // Frames until the log-in's result has come back to the window.
  bool LoginEnds()
  {
    return Eventually(
      [&] {
        RunFrame(screen);
        return !Login().in_progress;
      },
      std::chrono::seconds(30));
  }

  void Escape()
  {
    Key(kEscape, true);
    RunFrame(screen);
    Key(kEscape, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  // Whether the Login button is drawn blue (grey otherwise).
  bool LoginButtonBlue()
  {
    const ImRect rect = FocusItem(screen, kLoginWindow, "Login");
    for (const ImDrawVert& v : DrawnIn(kLoginWindow, rect))
    {
      const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(v.col);
      if (colour.z > 0.75f && colour.x < 0.4f)
        return true;
    }
    return false;
  }

  // The title of the question shown, empty when there is none.
  std::string Question()
  {
    if (!ImGuiFullscreen::MessageDialogVisible())
      return {};
    RunFrame(screen);
    RunFrame(screen);
    for (const char* title : {"Enable Achievements", "Enable Hardcore Mode", "Reset System"})
    {
      const ImGuiWindow* window = ImGui::FindWindowByName(title);
      if (window && window->WasActive)
        return title;
    }
    return "?";
  }
  void Answer(const std::string& title, bool yes) { Press(title.c_str(), yes ? "\xEF\x80\x8C Yes" : "\xEF\x80\x8D No"); }

  static std::string ToastTitle() { return ImGuiFullscreen::Internal::State().toast_title; }
  static std::string ToastMessage() { return ImGuiFullscreen::Internal::State().toast_message; }
};
