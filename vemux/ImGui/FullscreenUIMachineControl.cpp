#include "vemux/ImGui/FullscreenUIMachineControl.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include "common/Error.h"
#include "common/Path.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/CDVD/OpticalDrive.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <fmt/format.h>

using FullscreenUI::Internal::State;

namespace {

constexpr const char* kIconCardWarning = "\xE2\x8D\xA4"; // U+2364
using FullscreenUI::kToastSeconds;

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

void ShowHardcorePrompt(std::string action, std::function<void()> continuation, bool return_to_landing)
{
  ImGuiFullscreen::ShowYesNoPopup(
    Achievements::HardcoreConfirmTitle(), Achievements::HardcoreConfirmMessage(action),
    [continuation = std::move(continuation), return_to_landing](bool yes) mutable {
      if (yes)
        Host::RunOnCPUThread(std::move(continuation));
      else if (return_to_landing)
        FullscreenUI::ShowLandingWindow();
    },
    fmt::format("{} {}", kIconCheck, Host::LookupTranslationAsView("Achievements", "Yes")),
    fmt::format("{} {}", kIconCross, Host::LookupTranslationAsView("Achievements", "No")), true);
}

void CloseMenuAfterConfirm()
{
  FullscreenUI::ClosePauseMenu();
}

FullscreenUI::Internal::VMInitializeFunction s_vm_initialize = VMManager::InitializeAsync;

} // namespace

void FullscreenUI::DoVMInitialize(const VMBootParameters& params, bool return_to_landing)
{
  s_vm_initialize(
    params,
    [return_to_landing](std::string action, std::function<void()> continuation) {
      MTGS::QueueGSThreadCall(
        [action = std::move(action), continuation = std::move(continuation), return_to_landing]() mutable {
          ShowHardcorePrompt(std::move(action), std::move(continuation), return_to_landing);
        });
    },
    [return_to_landing](VMBootResult result, const Error& error) {
      if (result == VMBootResult::Started)
      {
        VMManager::ChangeVMState(VMState::Running);
        return;
      }
      // The notice belongs to the GS thread, as the window change does.
      MTGS::QueueGSThreadCall([message = error.description, return_to_landing]() {
        ImGuiFullscreen::ShowNoticePopup(fmt::format("{} {}", kIconWarning, Tr("Startup Error")), message, {},
                                         fmt::format("{} Close", kIconClose));
        if (return_to_landing)
          ShowLandingWindow();
      });
    });
}

void FullscreenUI::DoStartPath(const std::string& path, std::optional<int32_t> state_index,
                               std::optional<bool> fast_boot)
{
  VMBootParameters params;
  params.source_path = path;
  params.state_slot = state_index;
  params.fast_boot = fast_boot;
  Host::RunOnCPUThread([params = std::move(params)] { DoVMInitialize(params, false); });
}

void FullscreenUI::DoStartFile()
{
  ImGuiFullscreen::ShowFileBrowser(
    Titled(kIconFolderOpen, "Select Disc Image"), false,
    [](const std::string& path) {
      if (!path.empty())
        DoStartPath(path);
      ImGuiFullscreen::HideFileBrowser();
    },
    GetOpenFileFilters(), "");
}

void FullscreenUI::DoStartBIOS()
{
  if (VMManager::IsVMLive())
    return;
  DoVMInitialize(VMBootParameters(), true);
}

void FullscreenUI::DoStartDisc(const std::string& drive)
{
  Host::RunOnCPUThread([drive] {
    if (VMManager::IsVMLive())
      return;
    VMBootParameters params;
    params.source_path = drive;
    params.disc_source = 1;
    DoVMInitialize(params, true);
  });
}

void FullscreenUI::DoStartDisc()
{
  std::vector<std::string> drives = listOpticalDrives();
  if (drives.empty())
  {
    ImGuiFullscreen::PostToast(kIconDisc,
                               Tr("Could not find any CD/DVD-ROM devices. Please ensure you have a drive connected "
                                  "and sufficient permissions to access it."),
                               kToastSeconds);
    return;
  }
  if (drives.size() == 1)
  {
    DoStartDisc(drives.front());
    return;
  }
  ImGuiFullscreen::ChoicePopupOptions options;
  for (std::string& drive : drives)
    options.emplace_back(std::move(drive), false);
  ImGuiFullscreen::ShowChoicePopup(Titled(kIconDisc, "Select Disc Drive"), std::move(options), false,
                                   [](int32_t index, const std::string& title, bool) {
                                     if (index >= 0)
                                       DoStartDisc(title);
                                     ImGuiFullscreen::HideChoicePopup();
                                   });
}

void FullscreenUI::ConfirmIfMemoryCardBusy(std::function<void(bool)> callback)
{
  if (!VMManager::Internal::LifecycleLinks().IsMemoryCardBusy())
  {
    callback(true);
    return;
  }
  ImGuiFullscreen::ShowYesNoPopup(
    Titled(kIconCardWarning, "WARNING: Memory Card Busy"),
    Tr("Your memory card is still saving data.\n\nWARNING: Shutting down now can IRREVERSIBLY CORRUPT YOUR MEMORY "
       "CARD.\n\nYou are strongly advised to select 'No' and let the save finish.\n\nDo you want to shutdown "
       "anyway and IRREVERSIBLY CORRUPT YOUR MEMORY CARD?"),
    std::move(callback), fmt::format("{} Yes", kIconCheck), fmt::format("{} No", kIconCross), false);
}

void FullscreenUI::RequestShutdown(bool save_state)
{
  ConfirmIfMemoryCardBusy([save_state](bool go) {
    if (go)
      DoShutdown(save_state);
    CloseMenuAfterConfirm();
  });
}

void FullscreenUI::DoShutdown(bool save_state)
{
  // "Exit And Save State" keeps the player's progress in the game's resume state.
  Host::RunOnCPUThread([save_state] { VMManager::RequestShutdown(save_state); });
}

void FullscreenUI::RequestReset()
{
  ConfirmIfMemoryCardBusy([](bool go) {
    if (go)
      DoReset();
    CloseMenuAfterConfirm();
  });
}

void FullscreenUI::DoReset()
{
  Host::RunOnCPUThread([] {
    if (VMManager::IsVMLive())
      VMManager::ResetMachine();
  });
}

void FullscreenUI::RequestChangeDisc()
{
  ConfirmIfMemoryCardBusy([](bool go) {
    if (go)
      DoChangeDiscFromFile();
    else
      CloseMenuAfterConfirm();
  });
}

void FullscreenUI::DoChangeDiscFromFile()
{
  ImGuiFullscreen::ShowFileBrowser(
    Titled(kIconDisc, "Select Disc Image"), false,
    [](const std::string& path) {
      if (!path.empty())
      {
        if (VMManager::IsDiscImageFileName(path))
        {
          Host::RunOnCPUThread([path] { VMManager::ChangeDisc(0, path); });
        }
        else
        {
          ImGuiFullscreen::PostToast(
            kIconWarning, fmt::format(fmt::runtime(Tr("{} is not a valid disc image.")), Path::FileNamePart(path)),
            kToastSeconds);
        }
      }
      ImGuiFullscreen::HideFileBrowser();
      LeaveSubWindow();
      ClosePauseMenu();
    },
    GetDiscImageFilters(), Path::DirectoryPart(State().current_game_path));
}

void FullscreenUI::DoToggleFrameLimit()
{
  Host::RunOnCPUThread([] {
    if (!VMManager::IsVMLive())
      return;
    VMManager::ChangeLimiterMode(VMManager::CurrentLimiterMode() == LimiterMode::Unlimited ? LimiterMode::Nominal
                                                                                          : LimiterMode::Unlimited);
  });
}

void FullscreenUI::DoToggleSoftwareRenderer()
{
  Host::RunOnCPUThread([] {
    if (VMManager::IsVMLive())
      MTGS::FlipSoftwareRendering();
  });
}

void FullscreenUI::DoRequestExit()
{
  Host::RunOnCPUThread([] { Host::RequestExitApplication(true); });
}

void FullscreenUI::DoDesktopMode()
{
  Host::RunOnCPUThread([] { Host::RequestExitBigPicture(); });
}

void FullscreenUI::DoToggleFullscreen()
{
  Host::RunOnCPUThread([] { Host::SetFullscreen(!Host::IsFullscreen()); });
}

void FullscreenUI::Internal::SetVMInitializeForTests(VMInitializeFunction initialize)
{
  s_vm_initialize = initialize ? initialize : VMManager::InitializeAsync;
}

std::vector<std::string> FullscreenUI::GetOpenFileFilters()
{
  return {"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso", "*.zso",
          "*.gz",  "*.elf", "*.irx", "*.gs",  "*.gs.xz", "*.gs.zst", "*.dump"};
}

std::vector<std::string> FullscreenUI::GetDiscImageFilters()
{
  return {"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso", "*.zso", "*.gz"};
}

std::vector<std::string> FullscreenUI::GetAudioFileFilters()
{
  return {"*.wav"};
}

std::vector<std::string> FullscreenUI::GetImageFileFilters()
{
  return {"*.png", "*.jpg", "*.jpeg", "*.bmp"};
}
