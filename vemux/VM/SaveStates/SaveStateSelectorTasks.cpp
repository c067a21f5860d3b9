#include "vemux/VM/SaveStates/SaveStateSelectorTasks.h"

#include "common/Error.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"

#include <atomic>

namespace {

constexpr float kSelectorSeconds = 5.0f;

SaveStateSelectorLinks s_default_selector_links;
std::atomic<SaveStateSelectorLinks*> s_selector_links{&s_default_selector_links};

SaveStateSelectorLinks& Links()
{
  return *s_selector_links.load(std::memory_order_acquire);
}

} // namespace

SaveStateSelectorLinks::~SaveStateSelectorLinks() = default;

void SaveStateSelectorLinks::QueueOnGSThread(std::function<void()> task)
{
  MTGS::QueueGSThreadCall(std::move(task));
}

void SaveStateSelectorLinks::QueueOnCPUThread(std::function<void()> task)
{
  Host::RunOnCPUThread(std::move(task), false);
}

bool SaveStateSelectorLinks::IsSelectorOpen()
{
  return false;
}

void SaveStateSelectorLinks::OpenSelector(float) {}
void SaveStateSelectorLinks::ResetSelectorTime() {}

// The full-screen interface reports failures while it is set up; otherwise the archive does.
void SaveStateSelectorLinks::ReportStateLoadError(const std::string& message, int32_t slot, bool backup)
{
  if (const auto report = VMManager::Internal::RegisteredFullscreenUIHooks().report_state_load_error)
    report(message, slot, backup);
  else
    SaveState::ReportLoadErrorOnScreen(message, slot, backup);
}

void SaveStateSelectorLinks::ReportStateSaveError(const std::string& message, int32_t slot)
{
  if (const auto report = VMManager::Internal::RegisteredFullscreenUIHooks().report_state_save_error)
    report(message, slot);
  else
    SaveState::ReportSaveErrorOnScreen(message, slot);
}

void SaveStateSelectorTasks::SetLinks(SaveStateSelectorLinks* links)
{
  s_selector_links.store(links ? links : &s_default_selector_links, std::memory_order_release);
}

void SaveStateSelectorTasks::ReturnPreviewTexture(GSTexture* texture)
{
  Links().QueueOnGSThread([texture] {
    if (g_active_gs_device)
      g_active_gs_device->ReturnToPool(texture);
  });
}

void SaveStateSelectorTasks::ShowSelector()
{
  Links().QueueOnGSThread([] {
    SaveStateSelectorLinks& links = Links();
    if (!links.IsSelectorOpen())
      links.OpenSelector(kSelectorSeconds);
    links.ResetSelectorTime();
  });
}

void SaveStateSelectorTasks::LoadSelectedSlot(int32_t selected_index, bool backup)
{
  const int32_t slot = selected_index + 1;
  Links().QueueOnCPUThread([slot, backup] {
    Error error;
    if (!VMManager::RestoreStateFromSlot(slot, backup, &error))
      Links().ReportStateLoadError(error.description, slot, backup);
  });
}

void SaveStateSelectorTasks::SaveSelectedSlot(int32_t selected_index)
{
  const int32_t slot = selected_index + 1;
  Links().QueueOnCPUThread([slot] {
    VMManager::SaveStateToSlot(slot, true,
                               [slot](const std::string& message) { Links().ReportStateSaveError(message, slot); });
  });
}
