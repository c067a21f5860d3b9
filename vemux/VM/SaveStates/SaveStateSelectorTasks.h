// The work the save-state selector hands over and forgets: recycling its preview textures and
// showing it again on the GS thread, loading and saving the selected slot on the CPU thread. The
// selector itself and the full-screen UI's error reports are reached through the links.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class GSTexture;

// What the tasks reach of the selector, the UI and the two threads. The defaults: the GS thread's
// call queue and the host's CPU-thread queue, no selector to open, and the save-state archive's
// own on-screen reports for failures.
class SaveStateSelectorLinks
{
public:
  virtual ~SaveStateSelectorLinks();

  virtual void QueueOnGSThread(std::function<void()> task);
  virtual void QueueOnCPUThread(std::function<void()> task);
  virtual bool IsSelectorOpen();
  virtual void OpenSelector(float seconds);
  // Sets the time the selector has been shown back to 0.
  virtual void ResetSelectorTime();
  virtual void ReportStateLoadError(const std::string& message, int32_t slot, bool backup);
  virtual void ReportStateSaveError(const std::string& message, int32_t slot);
};

namespace SaveStateSelectorTasks {

// Null restores the defaults.
void SetLinks(SaveStateSelectorLinks* links);

// Gives a list entry's preview texture back to the GS device's pool on the GS thread.
void ReturnPreviewTexture(GSTexture* texture);
// Opens the selector for 5 seconds when it is closed and restarts its time (next or previous slot).
void ShowSelector();
// Loads, or saves, the slot of the selected list index (the slot is index + 1) on the CPU thread.
void LoadSelectedSlot(int32_t selected_index, bool backup);
void SaveSelectedSlot(int32_t selected_index);

} // namespace SaveStateSelectorTasks
