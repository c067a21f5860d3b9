#include "vemux/ImGui/FullscreenUISaveStateReports.h"

#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace {

// The translated title, with the slot number filled in when there is one.
std::string TrWithSlot(const char* text, std::optional<int> slot)
{
  const char* translated = Host::LookupTranslationAsCString("FullscreenUI", text);
  return slot ? fmt::format(fmt::runtime(translated), *slot) : std::string(translated);
}

// False when the report goes to the on-screen message instead of a notice.
bool NoticeWanted()
{
  return Host::ReadBaseBoolSetting("UI", "PromptOnStateLoadSaveFailure", true) && ImGuiManager::EnableFullscreenUI();
}

// CPU thread: pauses a running machine and notes it. A machine whose reset is pending (a failed
// load resets it) has the reset done first, as the loop would do next; pausing it before would
// drop the reset.
void PauseWhenRunning(std::atomic<bool>& paused)
{
  if (VMManager::CurrentVMState() == VMRunState::Resetting)
    VMManager::ResetMachine();
  if (VMManager::CurrentVMState() != VMRunState::Running)
    return;
  VMManager::PauseOrResume(true);
  paused.store(true);
}

// Shows the notice; a running machine is paused until it is closed.
void ShowReport(const std::string& title, std::string message)
{
  ImGuiFullscreen::NoticeCallback on_close;
  const VMRunState state = VMManager::CurrentVMState();
  if (state == VMRunState::Running || state == VMRunState::Resetting)
  {
    auto paused = std::make_shared<std::atomic<bool>>(false);
    Host::RunOnCPUThread([paused] { PauseWhenRunning(*paused); });
    on_close = [paused] {
      Host::RunOnCPUThread([paused] {
        if (paused->load())
          VMManager::PauseOrResume(false);
      });
    };
  }
  ImGuiFullscreen::ShowNoticePopup(fmt::format("\xEF\x81\xB1 {}", title), std::move(message), std::move(on_close),
                                   "\xEF\x8B\x93 Close");
}

} // namespace

void FullscreenUI::ReportStateLoadError(const std::string& message, std::optional<int> slot, bool backup)
{
  MTGS::QueueGSThreadCall([message, slot, backup] {
    if (!NoticeWanted())
    {
      SaveState::ReportLoadErrorOnScreen(message, slot, backup);
      return;
    }
    const char* title = !slot ? "Failed to Load State"
                        : backup ? "Failed to Load State From Backup Slot {}"
                                 : "Failed to Load State From Slot {}";
    ShowReport(TrWithSlot(title, slot), message);
  });
}

void FullscreenUI::ReportStateSaveError(const std::string& message, std::optional<int> slot)
{
  MTGS::QueueGSThreadCall([message, slot] {
    if (!NoticeWanted())
    {
      SaveState::ReportSaveErrorOnScreen(message, slot);
      return;
    }
    ShowReport(TrWithSlot(slot ? "Failed to Save State To Slot {}" : "Failed to Save State", slot), message);
  });
}
