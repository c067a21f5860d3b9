#include "vemux/VM/SaveStates/SaveStateSelectorLinks.h"

#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/SaveStateSelectorTasks.h"
#include "vemux/VM/VMLifecycle.h"

namespace {

// The selector's view of the machine.
class VMSelectorUILinks final : public SaveStateSelectorUILinks
{
public:
  std::string CurrentDiscSerial() override { return VMManager::CurrentDiscSerial(); }
  uint32_t CurrentDiscCRC() override { return VMManager::CurrentDiscCRC(); }
  std::string BuildSaveStateFileName(const std::string& serial, uint32_t crc, int32_t slot, bool backup) override
  {
    return VMManager::BuildSaveStateFileName(serial, crc, slot, backup);
  }
  bool ReadScreenshot(const std::string& path, uint32_t* width, uint32_t* height,
                      std::vector<uint32_t>* pixels) override
  {
    return SaveState::ReadScreenshotFromFile(path, width, height, pixels);
  }
  void ReturnPreviewTexture(GSTexture* texture) override { SaveStateSelectorTasks::ReturnPreviewTexture(texture); }
  void ShowSelector() override { SaveStateSelectorTasks::ShowSelector(); }
  void LoadSelectedSlot(int32_t selected_index, bool backup) override
  {
    SaveStateSelectorTasks::LoadSelectedSlot(selected_index, backup);
  }
  void SaveSelectedSlot(int32_t selected_index) override { SaveStateSelectorTasks::SaveSelectedSlot(selected_index); }
};

// The tasks' view of the selector; the load and save error reports keep the archive's own.
class VMSelectorTaskLinks final : public SaveStateSelectorLinks
{
public:
  bool IsSelectorOpen() override { return SaveStateSelectorUI::IsOpen(); }
  void OpenSelector(float seconds) override { SaveStateSelectorUI::Open(seconds); }
  void ResetSelectorTime() override { SaveStateSelectorUI::ResetOpenTime(); }
};

VMSelectorUILinks s_ui_links;
VMSelectorTaskLinks s_task_links;

} // namespace

void VMManager::Internal::InstallSaveStateSelectorLinks()
{
  SaveStateSelectorUI::SetLinks(&s_ui_links);
  SaveStateSelectorTasks::SetLinks(&s_task_links);
}
