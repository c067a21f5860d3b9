// What the achievements page and its log-in window hand their buttons to: the offers that follow a
// log-in, the log-in and log-out requests, and the notification sound rows with their pop-ups.
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"

#include "common/Error.h"
#include "common/HostPlatform.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <memory>
#include <string.h>

namespace {

constexpr const char* kIconPreview = "\xEF\x80\xA8"; // U+F028
constexpr const char* kIconReset = "\xEF\x8B\xB9"; // U+F2F9

using FullscreenUI::Internal::Tr;

// Writes an achievements switch of the base layer on, saves it and has the machine apply it.
void TurnOnBaseSetting(const char* key)
{
  Host::WriteBaseBoolSetting("Achievements", key, true);
  Host::PersistBaseSettings();
  Host::RunOnCPUThread([] { VMManager::ReapplySettings(); });
}

void HardcoreAnswer(bool confirmed)
{
  if (!confirmed)
    return;
  TurnOnBaseSetting("ChallengeMode");
  if (VMManager::IsVMLive())
  {
    FullscreenUI::ShowSettingsYesNo(
      Tr("Reset System"),
      Tr("Hardcore mode will not be enabled until the system is reset. Do you want to reset the system now?"),
      FullscreenUI::ResetSystemAnswer);
  }
}

void EnableTrackingAnswer(bool confirmed)
{
  if (!confirmed)
    return;
  TurnOnBaseSetting("Enabled");
  FullscreenUI::OpenHardcoreModePrompt();
}

// The texts a log-in request carries, on the heap so that they never move; the password is wiped
// before the block is freed, whether the request ran or was dropped.
struct LoginTexts
{
  std::array<char, 256> username{};
  std::array<char, 256> password{};
  ~LoginTexts() { explicit_bzero(password.data(), password.size()); }
};

void CopyText(std::array<char, 256>& to, const char* from)
{
  std::strncpy(to.data(), from, to.size() - 1);
}

std::string StoredOrDefault(SettingsInterface* bsi, const char* key, const std::string& default_path)
{
  std::string value;
  if (bsi->ReadStringValue("Achievements", key, &value))
    return value;
  return default_path;
}

void SoundChoice(SettingsInterface* bsi, const std::string& key, const std::string& browser_title,
                 const std::string& default_path, int32_t index)
{
  if (index == 0)
  {
    ImGuiFullscreen::ShowFileBrowser(
      browser_title, false,
      [bsi, key](const std::string& path) {
        if (!path.empty())
        {
          bsi->SetStringValue("Achievements", key.c_str(), path.c_str());
          FullscreenUI::SetSettingsChanged(bsi);
        }
        ImGuiFullscreen::HideFileBrowser();
      },
      {"*.wav"}, {});
  }
  else if (index == 1)
  {
    const std::string path = StoredOrDefault(bsi, key.c_str(), default_path);
    if (!HostPlatform::PlaySoundFile(path.c_str()))
    {
      FullscreenUI::ShowSettingsToast(
        kIconWarning,
        fmt::format(fmt::runtime(Tr("Failed to preview sound:\n{}")), path.empty() ? Tr("No file selected.") : path));
    }
  }
  else if (index == 2)
  {
    if (bsi->HasValue("Achievements", key.c_str()))
    {
      bsi->DeleteValue("Achievements", key.c_str());
      FullscreenUI::SetSettingsChanged(bsi);
      FullscreenUI::ShowSettingsToast(kIconSuccess, Tr("Sound reset to default."));
    }
    else
    {
      FullscreenUI::ShowSettingsToast(kIconInfo, Tr("Sound is already using default."));
    }
  }
  ImGuiFullscreen::HideChoicePopup();
}

} // namespace

void FullscreenUI::OpenHardcoreModePrompt()
{
  if (Host::ReadBaseBoolSetting("Achievements", "ChallengeMode", false))
    return;
  ShowSettingsYesNo(Tr("Enable Hardcore Mode"),
                    Tr("Hardcore mode is not currently enabled. Enabling hardcore mode allows you to set times, "
                       "scores, and participate in game-specific leaderboards.\n\nHowever, hardcore mode also "
                       "prevents the usage of save states, cheats and slowdown functionality.\n\nDo you want to "
                       "enable hardcore mode?"),
                    HardcoreAnswer);
}

void FullscreenUI::OpenEnableTrackingPrompt()
{
  if (Host::ReadBaseBoolSetting("Achievements", "Enabled", false))
  {
    OpenHardcoreModePrompt();
    return;
  }
  ShowSettingsYesNo(Tr("Enable Achievements"),
                    Tr("Achievement tracking is not currently enabled. Your login will have no effect until after "
                       "tracking is enabled.\n\nDo you want to enable tracking now?"),
                    EnableTrackingAnswer);
}

void FullscreenUI::ResetSystemAnswer(bool confirmed)
{
  if (confirmed && VMManager::IsVMLive())
    RequestReset();
}

void FullscreenUI::PostLoginRequest(const char* username, const char* password)
{
  auto texts = std::make_shared<LoginTexts>();
  CopyText(texts->username, username);
  CopyText(texts->password, password);
  Host::RunOnCPUThread([texts]() {
    Error error;
    const bool succeeded = Achievements::Login(texts->username.data(), texts->password.data(), &error);
    // The window's state is the GS thread's: the result goes there.
    MTGS::QueueGSThreadCall([succeeded, message = std::move(error.description)] {
      Internal::FinishLogin(succeeded, message);
    });
  });
}

void FullscreenUI::PostLogoutRequest()
{
  Host::RunOnCPUThread([] { Achievements::Logout(); });
}

void FullscreenUI::DrawSoundFileSetting(SettingsInterface* bsi, const char* title, const char* key,
                                        const char* default_file, const char* browser_title)
{
  const std::string default_path = Path::Join(EmuFolders::Resources, default_file);
  const std::string value = StoredOrDefault(bsi, key, default_path);
  if (!ImGuiFullscreen::OptionButton(title, value.c_str(), true, 50.0f, ImGuiFullscreen::TitleFont,
                                     ImGuiFullscreen::SummaryFont))
    return;
  ImGuiFullscreen::ChoicePopupOptions options = {
    {fmt::format("{} {}", kIconFile, Tr("Select File")), false},
    {fmt::format("{} {}", kIconPreview, Tr("Preview")), false},
    {fmt::format("{} {}", kIconReset, Tr("Reset to Default")), false},
  };
  ImGuiFullscreen::ShowChoicePopup(
    title, std::move(options), false,
    [bsi, key = std::string(key), browser_title = std::string(browser_title),
     default_path](int32_t index, const std::string&, bool) {
      SoundChoice(bsi, key, browser_title, default_path, index);
    });
}
