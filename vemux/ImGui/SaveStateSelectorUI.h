// The save-state selector: ten slots of the running game, chosen with hotkeys and shown as an
// on-screen message or as a centred list with preview pictures that closes itself after a few
// seconds; it loads or saves the chosen slot. The list is drawn by the overlays, last.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GSTexture;

// What the selector reaches of the virtual machine, which sits above this library and installs
// the real table when it boots. The defaults answer that no game runs and do nothing.
class SaveStateSelectorUILinks
{
public:
  virtual ~SaveStateSelectorUILinks();

  virtual std::string CurrentDiscSerial();
  virtual uint32_t CurrentDiscCRC();
  // Empty without a serial.
  virtual std::string BuildSaveStateFileName(const std::string& serial, uint32_t crc, int32_t slot, bool backup);
  virtual bool ReadScreenshot(const std::string& path, uint32_t* width, uint32_t* height,
                              std::vector<uint32_t>* pixels);
  // The hand-overs to other threads: the preview texture back to the pool on the GS thread, the
  // selector shown there, and the slot of the selected index loaded or saved on the CPU thread.
  virtual void ReturnPreviewTexture(GSTexture* texture);
  virtual void ShowSelector();
  virtual void LoadSelectedSlot(int32_t selected_index, bool backup);
  virtual void SaveSelectedSlot(int32_t selected_index);
};

namespace SaveStateSelectorUI {

// Null restores the defaults.
void SetLinks(SaveStateSelectorUILinks* links);

void Open(float open_time);
void RefreshList(const std::string& serial, uint32_t crc);
bool IsOpen();
void Close();
void Clear();
void DestroyTextures();
// The picture as a pooled RGBA8 texture; null (logged) when it exceeds the device or cannot be made.
GSTexture* UploadPreview(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
// Sets the time the list has been shown back to 0.
void ResetOpenTime();

void SelectNextSlot(bool open_selector);
void SelectPreviousSlot(bool open_selector);
// The selected list index, 0 to 9 (slot index + 1).
int32_t SelectedIndex();
void ShowSlotOSDMessage();

void LoadCurrentSlot();
void LoadCurrentBackupSlot();
void SaveCurrentSlot();

std::string FormatLegendEntry(std::string_view binding, std::string_view label);
std::string FormatSaveTime(std::time_t file_time);
// The same against a given "now".
std::string FormatSaveTimeAt(std::time_t file_time, std::time_t now);

// Draws the list while open, into the current ImGui frame.
void Draw();

// A list entry as shown, for the interface's tests and prompts.
struct EntryView
{
  std::string title;
  std::string summary;
  std::string file_name;
  GSTexture* preview = nullptr;
};
EntryView Entry(uint32_t index);
GSTexture* PlaceholderTexture();
// The five legend texts: Load, Save, Select Previous, Select Next, Close Menu.
std::vector<std::string> Legends();

} // namespace SaveStateSelectorUI
